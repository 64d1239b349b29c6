// libFuzzer target for the readers of the containers of a collection in
// columns: the input is read as an .npz and as JSON Lines (and, built with
// VIRKO_FUZZ_HDF5, as HDF5). What a reader takes must be a collection that can
// be written: encoded again it reads back to the same columns. HDF5 is read in
// this process, not in the child the program uses, so that the library's
// faults are the fuzzer's to see.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collection/InkContainers.h"

using namespace virko;

namespace {

bool Same(const InkArrays& a, const InkArrays& b) {
    return a.x == b.x && a.y == b.y && a.strokeOffsets == b.strokeOffsets && a.wordStrokeOffsets == b.wordStrokeOffsets &&
           a.text == b.text && a.gbk == b.gbk && a.osw == b.osw && a.idx == b.idx && a.state == b.state &&
           a.pointCount == b.pointCount && a.markOffsets == b.markOffsets && a.markPoint == b.markPoint &&
           a.markDelay == b.markDelay && a.segmented == b.segmented && a.sdxReserved == b.sdxReserved &&
           a.sdxOsw == b.sdxOsw && a.charOffsets == b.charOffsets && a.charText == b.charText &&
           a.charIndex == b.charIndex && a.charBox == b.charBox && a.charStrokeOffsets == b.charStrokeOffsets &&
           a.charStrokes == b.charStrokes && a.collection == b.collection;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exact size, so that a sanitizer sees any read past the end.
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::vector<InkFormat> formats{InkFormat::Npz, InkFormat::Jsonl};
#ifdef VIRKO_FUZZ_HDF5
    formats.push_back(InkFormat::Hdf5);
#endif
    for (InkFormat format : formats) {
        InkArrays ink;
        if (DecodeInkInThisProcess(bytes.data(), bytes.size(), format, ink)) continue;
        if (Validate(ink)) __builtin_trap();  // taken, yet not a collection
        // The times are derived and not read back by an import: any will do,
        // and those of a damaged container may be beyond what JSON Lines takes.
        ink.t.assign(ink.x.size(), 0);
        for (InkFormat again : formats) {
            std::string out;
            if (EncodeInk(ink, again, {}, out)) __builtin_trap();
            InkArrays back;
            if (DecodeInkInThisProcess(reinterpret_cast<const std::uint8_t*>(out.data()), out.size(), again, back) || !Same(ink, back))
                __builtin_trap();
        }
    }
    return 0;
}
