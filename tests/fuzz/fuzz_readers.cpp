// libFuzzer target for the file readers: the input is cut into an index, a
// data file and a segmentation block, and every reader walks them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "document/CWordSegArea.h"
#include "formats/DatFile.h"
#include "formats/IdxFile.h"
#include "formats/SampleWordsFile.h"
#include "formats/SgmFile.h"

using namespace virko;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t cut1 = data[0] * size / 256;
    const std::size_t cut2 = cut1 + (size - cut1) * data[1] / 256;
    // Copies of exact size, so that a sanitizer sees any read past the end.
    std::vector<std::uint8_t> idx(data + 2 + 0, data + std::max<std::size_t>(2, cut1));
    std::vector<std::uint8_t> dat(data + std::max<std::size_t>(2, cut1), data + std::max<std::size_t>(2, cut2));
    std::vector<std::uint8_t> sgm(data + std::max<std::size_t>(2, cut2), data + size);

    static auto word = std::make_unique<CurrentWord>();
    // Decoded into over and over, and laid out, as the readers of whole
    // collections do: always what a decode into a zeroed word gives.
    static auto reused = std::make_unique<CurrentWord>();
    static auto layout = std::make_unique<RecordLayout>();
    static SgmBlock block;
    std::int32_t count = 0;
    if (IdxFile::Validate(idx.data(), idx.size(), &count) == IdxFile::Check::Ok) {
        for (std::int32_t i = 0; i < count && i < 64; ++i) {
            IdxStruct e;
            if (!IdxFile::ReadEntry(idx.data(), idx.size(), i, e)) __builtin_trap();
            const DatFile::Decode decoded = DatFile::DecodeRecord(dat.data(), dat.size(), e.datOffset, *word);
            if (DatFile::DecodeRecordReusing(dat.data(), dat.size(), e.datOffset, *reused) != decoded ||
                std::memcmp(reused.get(), word.get(), sizeof(CurrentWord)) != 0)
                __builtin_trap();
            if (DatFile::LayOut(dat.data(), dat.size(), e.datOffset, *layout) != decoded ||
                layout->strokeCount != word->strokeCount || layout->markCount != word->markCount)
                __builtin_trap();
            SgmFile::ParseBlockInto(sgm.data(), sgm.size(), i, block);
            const SgmBlock alone = SgmFile::ParseBlock(sgm.data(), sgm.size(), i);
            if (block.end != alone.end || block.characters.size() != alone.characters.size() ||
                block.faultAt != alone.faultAt || block.endAt != alone.endAt)
                __builtin_trap();
            if (decoded != DatFile::Decode::Ok) continue;
            const int chars = word->contentLength <= 1 ? 1 : word->contentLength / 2;
            SgmWord w;
            SgmFile::ReadWord(sgm.data(), sgm.size(), 0, chars, word->strokeCount, w);
            for (const SgmCharacter& c : w.characters) {
                CWordSegArea box;
                box.Init(word.get());
                box.SetBox({c.left, c.top, c.right, c.bottom});
                box.SetStrokes(c.strokes.data(), static_cast<std::int32_t>(c.strokes.size()));
                box.AddTouchingStrokes(word.get());
                box.RemoveStrokesOutside(word.get());
                box.FitToStrokes(word.get());
                box.SortStrokes();
            }
        }
    }
    SampleWordsFile words;
    words.Assign(sgm);
    for (std::int32_t k = -1; k <= words.LineCount() && k < 16; ++k) words.TextOf(k);
    return 0;
}
