// libFuzzer target for the readers of the interchange formats: the input is
// read as an InkML document (the trace grammar, the formats, the labels and
// groups, each way of placing and of finding words) and as a .pot file in
// both tag orders.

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
    using Scale = InkmlReadOptions::Scale;
    using From = InkmlReadOptions::WordsFrom;
    // The last byte chooses the options, so that every way is reached.
    const unsigned pick = size ? data[size - 1] : 0;
    InkmlReadOptions options;
    options.scale = static_cast<Scale>(pick % 3);
    options.wordsFrom = static_cast<From>(pick / 3 % 3);
    if (pick & 0x80) options.textAnnotation = "text";
    const auto inkml = ReadInkml(in, "f", out, options);
    if (inkml ? !out.empty() : out.empty()) __builtin_trap();  // words, or a message and nothing
    for (const ImportedWord& w : out)
        for (const auto& stroke : w.record.strokes)
            for (const Point16& p : stroke)
                if (w.scaled && (p.x >= kInkmlPadWidth || p.y >= kInkmlPadHeight)) __builtin_trap();  // fitted: in the pad
    std::string why;
    ChoosePotTagOrder(in, nullptr, why);
    for (PotTagOrder order : {PotTagOrder::TrailFirst, PotTagOrder::LeadFirst}) {
        out.clear();
        if (ReadPot(in, "f", order, out) && !out.empty()) __builtin_trap();
    }
    return 0;
}
