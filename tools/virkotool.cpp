// virkotool: reads a collection without a display and prints what the
// application would show, as JSON. It never creates or writes a file.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/ByteReader.h"
#include "document/CReadQTMData_V02Doc.h"
#include "document/GbkCodec.h"
#include "document/IdxFile.h"
#include "document/SdxFile.h"

using namespace virko;

namespace {

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

int Usage() {
    std::fprintf(stderr,
                 "usage: virkotool info INDEXFILE\n"
                 "       virkotool dump INDEXFILE N\n");
    return 2;
}

int Error(const std::string& message) {
    std::printf("{\"error\": %s}\n", JsonString(message).c_str());
    return 1;
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& out) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    out.clear();
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.insert(out.end(), buf, buf + n);
    return !std::ferror(f.get());
}

long long FileSize(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return -1;
    return std::ftell(f.get());
}

// The state a set would be opened in, found without creating anything.
struct SegmentationProbe {
    const char* state = "none";
    std::int32_t sdxCount = 0;
};

SegmentationProbe ProbeSegmentation(const FileSet& set) {
    SegmentationProbe p;
    if (!set.hasSegmentation) return p;
    FilePtr sdx(std::fopen(set.sdxPath.c_str(), "rb"));
    if (!sdx) {
        p.state = "recording";  // the program offers to create it, then records
        return p;
    }
    std::int32_t count = 0;
    if (!SdxFile::ReadCount(sdx.get(), count)) return p;
    p.sdxCount = count;
    if (count == kSegmentationComplete) p.state = "complete";
    else if (SdxFile::Consistent(SdxFile::SizeOf(sdx.get()), count)) p.state = "recording";
    return p;
}

int Info(const std::string& indexPath) {
    const FileSet set = DeriveFileSet(indexPath);
    std::vector<std::uint8_t> idx;
    const long long datSize = FileSize(set.datPath);
    if (!ReadFileBytes(indexPath, idx) || datSize < 0) return Error("打开IDX和DAT文件错误！");
    std::int32_t count = 0;
    if (IdxFile::Validate(idx.data(), idx.size(), &count) != IdxFile::Check::Ok) {
        CSilentUi ui;
        auto doc = std::make_unique<CReadQTMData_V02Doc>(ui);
        doc->OpenIndexPathReadOnly(indexPath);
        return Error(ui.messages.empty() ? "IDX文件已损坏！" : ui.messages.front().text);
    }
    std::int32_t deleted = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        IdxStruct e;
        if (IdxFile::ReadEntry(idx.data(), idx.size(), i, e) && (e.state & kStateDeleted)) ++deleted;
    }
    const SegmentationProbe seg = ProbeSegmentation(set);
    std::printf(
        "{\"index\": %s, \"data\": %s, \"entryCount\": %d, \"idxSize\": %zu, \"datSize\": %lld, \"deleted\": %d, "
        "\"segmentation\": \"%s\", \"sdxCount\": %d}\n",
        JsonString(indexPath).c_str(), JsonString(set.datPath).c_str(), count, idx.size(), datSize, deleted,
        seg.state, seg.sdxCount);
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
    CSilentUi ui;
    auto doc = std::make_unique<CReadQTMData_V02Doc>(ui);
    if (!doc->OpenIndexPathReadOnly(indexPath))
        return Error(ui.messages.empty() ? "打开IDX和DAT文件错误！" : ui.messages.back().text);
    if (n < 0 || n >= doc->m_nEntryCount)
        return Error("第" + std::to_string(n) + "个词组不存在：这个IDX文件有" + std::to_string(doc->m_nEntryCount) +
                     "个条目！");

    // Messages about the first word, shown while the set was opened, are not this entry's.
    ui.messages.clear();
    const auto i = static_cast<std::int32_t>(n);
    doc->m_nCurrentIndex = i;
    if (!doc->SelectEntry(i)) return Error("读不出第" + std::to_string(n) + "个条目！");
    doc->DecodeCurrentWord(&doc->m_currentEntry);
    if (doc->m_bWordRefused) return Error(ui.messages.empty() ? "无法显示这个词组！" : ui.messages.front().text);

    const CurrentEntry& e = doc->m_currentEntry;
    const CurrentWord& w = doc->m_currentWord;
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
    for (std::int32_t k = 0; k < doc->m_nCharCount; ++k) {
        const CWordSegArea& b = doc->m_pSegAreas[k];
        std::snprintf(buf, sizeof buf,
                      "%s{\"charIndex\": %d, \"charCode\": %d, \"left\": %d, \"top\": %d, \"right\": %d, "
                      "\"bottom\": %d, \"strokes\": [",
                      k ? ", " : "", b.m_nCharIndex, b.m_wCharCode, b.left, b.top, b.right, b.bottom);
        out += buf;
        for (std::int32_t j = 0; j < b.m_nStrokeCount; ++j) {
            std::snprintf(buf, sizeof buf, "%s%d", j ? ", " : "", b.m_pStrokeList[j]);
            out += buf;
        }
        out += "]}";
    }
    out += "]";
    if (!ui.messages.empty()) out += ", \"warning\": " + JsonString(ui.messages.front().text);
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    if (cmd == "info" && argc == 3) return Info(argv[2]);
    if (cmd == "dump" && argc == 4) {
        long n = 0;
        if (!ParseEntryNumber(argv[3], n)) return Usage();
        return Dump(argv[2], n);
    }
    return Usage();
}
