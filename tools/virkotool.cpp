// virkotool: reads collections without a display. info, dump and find print
// what the application would show, as JSON, and write nothing; validate
// checks whole collections; export writes their samples into a folder of
// its own.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "ToolSupport.h"
#include "document/CReadQTMData_V02Doc.h"
#include "formats/GbkCodec.h"
#include "formats/IdxFile.h"
#include "collection/Search.h"

using namespace virko;
using virko::tool::DocumentPath;
using virko::tool::JsonString;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: virkotool info INDEXFILE\n"
                 "       virkotool dump INDEXFILE N\n"
                 "       virkotool find INDEXFILE --text TEXT | --osw N | --idx N\n"
                 "       virkotool validate [--json] [--words OSWFILE] [--recognize] [--jobs N] PATH...\n"
                 "       virkotool export --format inkml|pot|svg --out DIR [--include-deleted] [--force] PATH...\n"
                 "       virkotool segment --out DIR [--jobs N] [--model FILE] PATH...\n");
    return 2;
}

int Error(const std::string& message) {
    std::printf("{\"error\": %s}\n", JsonString(message).c_str());
    return 1;
}

const char* StateName(SegmentationState s) {
    switch (s) {
        case SegmentationState::Recording: return "recording";
        case SegmentationState::Complete: return "complete";
        default: return "none";
    }
}

// A document that opens sets as the application does, but read-only: it
// creates and writes nothing, and asks nothing.
struct ReadOnlySet {
    CSilentUi ui;
    CReadQTMData_V02Doc doc{ui};
    std::optional<DocError> Open(const std::string& path) {
        return doc.OpenIndexPath(DocumentPath(path), OpenMode::ReadOnly);
    }
};

// ", \"warnings\": [...]" for what the open had to say, or nothing.
std::string Warnings(const CReadQTMData_V02Doc& doc) {
    if (doc.OpenWarnings().empty()) return {};
    std::string out = ", \"warnings\": [";
    for (std::size_t k = 0; k < doc.OpenWarnings().size(); ++k)
        out += (k ? ", " : "") + JsonString(doc.OpenWarnings()[k].text);
    return out + "]";
}

int Info(const std::string& indexPath) {
    ReadOnlySet set;
    if (auto error = set.Open(indexPath)) return Error(error->text);
    const Collection& c = set.doc.GetCollection();
    std::int32_t deleted = 0;
    for (std::int32_t i = 0; i < c.EntryCount(); ++i) deleted += c.IsDeleted(i);
    std::printf(
        "{\"index\": %s, \"data\": %s, \"entryCount\": %d, \"idxSize\": %d, \"datSize\": %d, \"deleted\": %d, "
        "\"segmentation\": \"%s\", \"sdxCount\": %d%s}\n",
        JsonString(c.IdxPath()).c_str(), JsonString(c.DatPath()).c_str(), c.EntryCount(), c.IdxSize(), c.DatSize(),
        deleted, StateName(c.Segmentation()), c.SdxCount(), Warnings(set.doc).c_str());
    return 0;
}

bool ParseEntryNumber(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtol(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

int Dump(const std::string& indexPath, long n) {
    ReadOnlySet set;
    if (auto error = set.Open(indexPath)) return Error(error->text);
    CReadQTMData_V02Doc& doc = set.doc;
    const std::int32_t entries = doc.GetCollection().EntryCount();
    if (n < 0 || n >= entries) return Error(NoSuchEntryError(n, entries).text);
    if (!doc.GoToEntry(static_cast<std::int32_t>(n))) return Error(NoSuchEntryError(n, entries).text);
    if (doc.m_bWordRefused) return Error(doc.WordError()->text);

    const CurrentEntry& e = doc.m_currentEntry;
    const CurrentWord& w = doc.m_currentWord;
    std::string out;
    char buf[256];
    std::snprintf(buf, sizeof buf, "{\"entry\": {\"state\": %d, \"oswNumber\": %d, \"idxNumber\": %d, \"datOffset\": %d}, ",
                  e.state, e.oswNumber, e.idxNumber, e.datOffset);
    out += buf;

    std::string hex;
    for (int k = 0; k < w.contentLength; ++k) {
        std::snprintf(buf, sizeof buf, "%02X", w.content[k]);
        hex += buf;
    }
    const std::string text = GbkCodec::ToUtf8(w.content, w.contentLength).utf8;
    std::snprintf(buf, sizeof buf, "\"word\": {\"contentLength\": %d, \"content\": \"%s\", ", w.contentLength,
                  hex.c_str());
    out += buf;
    out += "\"text\": " + JsonString(text) + ", ";
    std::snprintf(buf, sizeof buf, "\"pointCount\": %d, \"strokeCount\": %d, \"markCount\": %d, \"marks\": [",
                  w.pointCount, w.strokeCount, w.markCount);
    out += buf;
    for (int k = 0; k < w.markCount; ++k) {
        std::snprintf(buf, sizeof buf, "%s[%d, %u]", k ? ", " : "", w.markPointIndex[k], w.markDelayMs[k]);
        out += buf;
    }
    out += "], \"strokes\": [";
    for (int s = 0; s < w.strokeCount; ++s) {
        out += s ? ", [" : "[";
        const Stroke& st = w.strokes[s];
        for (int p = 0; p < st.pointCount; ++p) {
            std::snprintf(buf, sizeof buf, "%s[%d, %d]", p ? ", " : "", st.points[p].x, st.points[p].y);
            out += buf;
        }
        out += "]";
    }
    out += "]}, \"boxes\": [";
    for (std::int32_t k = 0; k < doc.m_nCharCount; ++k) {
        const CWordSegArea& b = doc.m_pSegAreas[k];
        std::snprintf(buf, sizeof buf,
                      "%s{\"charIndex\": %d, \"charCode\": %d, \"left\": %d, \"top\": %d, \"right\": %d, "
                      "\"bottom\": %d, \"strokes\": [",
                      k ? ", " : "", b.m_nCharIndex, b.m_wCharCode, b.left, b.top, b.right, b.bottom);
        out += buf;
        for (std::int32_t j = 0; j < b.UsedStrokes(); ++j) {
            std::snprintf(buf, sizeof buf, "%s%d", j ? ", " : "", b.m_pStrokeList[j]);
            out += buf;
        }
        out += "]}";
    }
    out += "]";
    if (doc.WordError()) out += ", \"warning\": " + JsonString(doc.WordError()->text);
    out += Warnings(doc);
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// The search page's searches, with its matching and its refusals.
int Find(const std::string& indexPath, const std::string& option, const std::string& value) {
    ReadOnlySet set;
    if (auto error = set.Open(indexPath)) return Error(error->text);
    const Collection& doc = set.doc.GetCollection();
    if (value.empty()) return Error(MakeError(ErrorCode::SearchTextEmpty).text);
    std::vector<std::int32_t> hits;
    const char* method = "text";
    if (option == "--text") {
        // Arrives as UTF-8; a text GBK cannot hold is in no word.
        std::string gbk;
        if (GbkCodec::FromUtf8(value, gbk)) hits = FindByContent(doc, gbk);
    } else if (option == "--osw") {
        method = "osw";
        hits = FindByOsw(doc, LeadingNumber(value));
    } else {
        method = "idx";
        const std::int32_t n = LeadingNumber(value);
        if (auto refusal = CheckIdxNumber(doc, n)) return Error(refusal->text);
        hits.push_back(doc.Entry(n).value_or(IdxStruct{}).idxNumber);
    }
    std::string out = "{\"method\": \"" + std::string(method) + "\", \"hits\": [";
    for (std::size_t k = 0; k < hits.size(); ++k) out += (k ? ", " : "") + std::to_string(hits[k]);
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    const std::vector<std::string> rest(argv + 2, argv + argc);
    if (cmd == "validate") return virko::tool::Validate(rest);
    if (cmd == "export") return virko::tool::Export(rest);
    if (cmd == "segment") return virko::tool::Segment(rest);
    if (cmd == "info" && argc == 3) return Info(argv[2]);
    if (cmd == "dump" && argc == 4) {
        long n = 0;
        if (!ParseEntryNumber(argv[3], n)) return Usage();
        return Dump(argv[2], n);
    }
    if (cmd == "find" && argc == 5) {
        const std::string option = argv[3];
        if (option == "--text" || option == "--osw" || option == "--idx") return Find(argv[2], option, argv[4]);
    }
    return Usage();
}
