// libFuzzer target for the readers of the interchange formats: the input is
// read as an InkML document and as a .pot file in both tag orders.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/interchange/InkmlReader.h"
#include "formats/interchange/PotReader.h"

using namespace virko;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exact size, so that a sanitizer sees any read past the end.
    const std::vector<char> bytes(data, data + size);
    const std::string_view in(bytes.data(), bytes.size());
    std::vector<ImportedWord> out;
    const auto inkml = ReadInkml(in, "f", out);
    if (inkml ? !out.empty() : out.size() != 1) __builtin_trap();  // a word, or a message and nothing
    std::string why;
    ChoosePotTagOrder(in, nullptr, why);
    for (PotTagOrder order : {PotTagOrder::TrailFirst, PotTagOrder::LeadFirst}) {
        out.clear();
        if (ReadPot(in, "f", order, out) && !out.empty()) __builtin_trap();
    }
    return 0;
}
