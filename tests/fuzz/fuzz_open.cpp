// libFuzzer target for the whole open path: the input is cut into the files
// of one collection (index, data, segmentation index and data) and a
// sample-words list, written to a folder of their own, and opened the way the
// application opens them, interactively or read-only (after every check of
// the validator has been made of them); then every word is
// shown with its stored boxes, boxes are drawn and recorded, and the texts go
// through the GBK codec.
//
// Input: one flag byte, four little-endian 32-bit lengths (IDX, DAT, SDX,
// SGM, each cut to what is left), the four files, and the rest as the list.
// Flags: 1 the set has segmentation files ("...Word.IDX"), 2 interactive,
// 4 no SDX file, 8 no SGM file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <string>

#include "document/CReadQTMData_V02Doc.h"
#include "formats/GbkCodec.h"
#include "formats/SampleWordsFile.h"
#include "collection/Validation.h"

using namespace virko;

namespace {

// A folder of this process's own, removed when it ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
        path = (base / ("virko-fuzz-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& Folder() {
    static const ScratchFolder folder;
    return folder.path;
}

void Put(const std::string& path, const std::uint8_t* data, std::size_t n, bool present) {
    std::remove(path.c_str());
    if (!present) return;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (n) std::fwrite(data, 1, n, f);
    std::fclose(f);
}

std::uint32_t Length(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 17) return 0;
    const std::uint8_t flags = data[0];
    std::size_t at = 17;
    const std::uint8_t* part[4];
    std::size_t length[4];
    for (int k = 0; k < 4; ++k) {
        length[k] = std::min<std::size_t>(Length(data + 1 + 4 * k), size - at);
        part[k] = data + at;
        at += length[k];
    }

    const std::string base = Folder() + (flags & 1 ? "/FuzzWord" : "/Fuzz00001");
    Put(base + ".IDX", part[0], length[0], true);
    Put(base + ".DAT", part[1], length[1], true);
    Put(base + ".SDX", part[2], length[2], !(flags & 4));
    Put(base + ".SGM", part[3], length[3], !(flags & 8));
    const std::string words = Folder() + "/VIRKO2008-SampleWords.OSW";
    Put(words, data + at, size - at, true);

    // Every check of the files as they are, before an open may change them.
    SampleWordsFile list;
    list.Load(words);
    ValidationOptions checks;
    checks.words = &list;
    std::size_t seen = 0;
    checks.checkWord = [&](const CheckedWord& w, const FindingSink&) {
        if (w.groups)
            for (const auto& g : *w.groups) seen += g.size();
    };
    ValidateCollection(base + ".IDX", checks, [&](const Finding& f) { seen += f.message.size(); });

    CSilentUi ui;  // answers every question with OK
    CReadQTMData_V02Doc doc(ui);
    doc.LoadSampleWords(words);
    const bool interactive = flags & 2;
    if (doc.OpenIndexPath(base + ".IDX", interactive ? OpenMode::Interactive : OpenMode::ReadOnly)) return 0;

    for (std::int32_t i = 0; i < doc.GetCollection().EntryCount() && i < 48; ++i) {
        doc.GoToEntry(i);
        const CurrentWord& w = doc.m_currentWord;
        const PageContents pages = doc.CurrentPages();
        const std::string text = GbkCodec::ToUtf8(pages.contentGbk).utf8;
        std::string back;
        GbkCodec::FromUtf8(text, back);
        doc.m_sampleWords.NumberOf(pages.contentGbk);
        doc.m_sampleWords.TextOf(doc.m_currentEntry.oswNumber);
        // Boxes over the word's first point and beyond, then adjusted and confirmed.
        const int x = w.strokeCount ? w.strokes[0].points[0].x : 0;
        const int y = w.strokeCount ? w.strokes[0].points[0].y : 0;
        for (std::int32_t k = 0; k < doc.Boxes().m_nCharCount; ++k) {
            doc.DrawNextBox(x - 5 + 40 * k, y - 5, x + 40 + 40 * k, y + 60);
            doc.MoveLastBoxEdge(x + 3, y + 2);
            doc.ConfirmLastBox(x + 3, y + 3);
        }
    }
    if (interactive) {
        // Recording where the set records: back to the first word and on from there.
        doc.GoToEntry(0);
        doc.OnSegmentationState();
        for (std::int32_t i = 0; i < doc.GetCollection().EntryCount() && i < 8; ++i) {
            for (std::int32_t k = 0; k < doc.Boxes().m_nCharCount; ++k) doc.DrawNextBox(0, 0, 480, 640);
            doc.OnNextWord();
        }
        doc.RebuildBoxes();
    }
    doc.OpenNeighbourCollection(+1);  // there is none: the set is loaded again
    return 0;
}
