// What "writing the same bytes" costs, for bench/containers.py: a process
// that holds SIZE bytes in memory and writes them to PATH the way an export
// writes its file (NewFile: a temporary name beside it, put at PATH by a
// rename, replacing what is there; no sync, as export does not sync).
//
//     virko_write_bytes SIZE PATH

#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/FileIo.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: virko_write_bytes SIZE PATH\n");
        return 2;
    }
    const std::size_t size = std::strtoull(argv[1], nullptr, 10);
    // Bytes that are not all zeros, every page touched, as a container's are.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 64) bytes[i] = static_cast<char>(i >> 6);
    if (auto error = virko::WriteNewFile(argv[2], bytes.data(), bytes.size(), virko::NewFile::Existing::Replace)) {
        std::fprintf(stderr, "virko_write_bytes: %s\n", error->text.c_str());
        return 1;
    }
    return 0;
}
