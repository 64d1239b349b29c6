#include "CollectionBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include "document/ByteReader.h"
#include "document/GbkCodec.h"
#include "document/IdxFile.h"

namespace virko::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    std::random_device rd;
    for (;;) {
        auto p = base / ("virko-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                         std::to_string(rd() % 100000));
        if (std::filesystem::create_directory(p)) {
            m_path = p;
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes LE16(std::uint16_t v) {
    Bytes b;
    PutU16(b, v);
    return b;
}

Bytes LE32(std::uint32_t v) {
    Bytes b;
    PutU32(b, v);
    return b;
}

WordRecord MakeWord(const std::string& contentGbk, const std::vector<std::vector<Point16>>& strokes,
                    std::uint32_t delay) {
    WordRecord w;
    w.content.assign(contentGbk.begin(), contentGbk.end());
    w.strokes = strokes;
    w.pointCount = w.CountPoints();
    for (std::uint16_t k = 0; k < w.pointCount; ++k) {
        w.markPointIndex.push_back(k);
        w.markDelayMs.push_back(k == 0 ? 0 : delay);
    }
    return w;
}

Collection BuildCollection(const std::vector<WordRecord>& words, const std::vector<std::int32_t>& osw) {
    Collection c;
    for (std::size_t i = 0; i < words.size(); ++i) {
        IdxStruct e;
        e.oswNumber = i < osw.size() ? osw[i] : static_cast<std::int32_t>(i);
        e.idxNumber = static_cast<std::int32_t>(i);
        e.datOffset = static_cast<std::int32_t>(c.dat.size());
        c.entries.push_back(e);
        Bytes rec = words[i].Encode();
        c.dat.insert(c.dat.end(), rec.begin(), rec.end());
    }
    c.idx = IdxFile::Serialize(c.entries);
    return c;
}

void WriteCollection(const Collection& c, const std::string& idxPath, const std::string& datPath) {
    WriteFile(idxPath, c.idx);
    WriteFile(datPath, c.dat);
}

Bytes SgmWordBytes(const std::vector<SgmBox>& boxes) {
    Bytes b;
    PutI32(b, static_cast<std::int32_t>(boxes.size()));
    for (const SgmBox& x : boxes) {
        PutI32(b, x.index);
        PutI32(b, x.top);
        PutI32(b, x.bottom);
        PutI32(b, x.left);
        PutI32(b, x.right);
        PutI32(b, static_cast<std::int32_t>(x.strokes.size()));
        for (std::int32_t s : x.strokes) PutI32(b, s);
    }
    return b;
}

Bytes SdxBytes(const std::vector<std::int32_t>& sgmOffsets, const std::vector<std::int32_t>& osw,
               std::int32_t countOverride) {
    Bytes b;
    PutI32(b, countOverride >= 0 ? countOverride : static_cast<std::int32_t>(sgmOffsets.size()));
    for (std::size_t k = 0; k < sgmOffsets.size(); ++k) {
        PutI32(b, 0);
        PutI32(b, k < osw.size() ? osw[k] : static_cast<std::int32_t>(k));
        PutI32(b, static_cast<std::int32_t>(k));
        PutI32(b, sgmOffsets[k]);
    }
    return b;
}

std::string Gbk(const std::string& utf8) {
    std::string out;
    if (!GbkCodec::FromUtf8(utf8, out)) throw std::runtime_error("not GBK: " + utf8);
    return out;
}

}  // namespace virko::test
