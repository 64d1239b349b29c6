#include "Validation.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "formats/ByteReader.h"
#include "formats/CRect.h"
#include "formats/CurrentWord.h"
#include "formats/DatFile.h"
#include "formats/FileIo.h"
#include "FileSet.h"
#include "formats/GbkCodec.h"
#include "formats/IdxFile.h"
#include "Messages.h"
#include "formats/SampleWordsFile.h"
#include "formats/SdxFile.h"
#include "formats/SgmFile.h"

namespace virko {

namespace {


// The most bytes a record within the capacities can take.
constexpr std::size_t kMaxRecordBytes = 1 + kMaxContentBytes + 6 + 6 * kMaxMarks + kMaxStrokes * (2 + 4 * kMaxStrokePoints);
// Bytes of a record read at first.
constexpr std::size_t kFirstRead = 16 * 1024;
// Index entries are read this many at a time.
constexpr std::int64_t kEntryChunk = 4096;

// What of a record lies beyond the capacities, for the message.
std::string CapacityExceeded(const CapacityFault& f) {
    switch (f.field) {
        case CapacityFault::Field::Content: return FormatText("内容有%d个字节（最多21个）", f.value);
        case CapacityFault::Field::Strokes: return FormatText("有%d笔（最多200笔）", f.value);
        case CapacityFault::Field::Marks: return FormatText("有%d个时间标记（最多5000个）", f.value);
        case CapacityFault::Field::StrokePoints:
            return FormatText("第%d笔有%d个点（每笔最多200个）", f.stroke + 1, f.value);
        default: return {};
    }
}

}  // namespace

// What Begin learns of the collection, read by every slice.
struct CCollectionCheck::State {
    FileSet set;
    ValidationOptions options;  // a copy: the caller's may be gone
    bool datOpen = false;
    bool sdxOpen = false;
    bool sgmOpen = false;
    std::int64_t idxSize = 0, datSize = 0, sgmSize = 0;
    std::int64_t entries = 0;
    std::int64_t sdxRecords = 0;  // records of the SDX that are there and counted
};

namespace {

using State = CCollectionCheck::State;

void Report(const FindingSink& report, std::int64_t entry, const char* file, std::int64_t offset, Severity s,
            const char* check, std::string message) {
    report(Finding{entry, file, offset, s, check, std::move(message)});
}

// Checks a slice of the entries, with file handles of its own.
class CSliceChecker {
public:
    CSliceChecker(const State& state, const FindingSink& report, const WordHook& hook)
        : m_s(state), m_report(report), m_hook(hook) {}
    std::int64_t Run(std::int64_t first, std::int64_t last);

private:
    void Report(std::int64_t entry, const char* file, std::int64_t offset, Severity s, const char* check,
                std::string message) {
        virko::Report(m_report, entry, file, offset, s, check, std::move(message));
    }
    bool Entry(std::int64_t i, IdxStruct& e);
    void CheckRecord(std::int64_t i, const IdxStruct& e);
    // The stroke lists of the entry's SGM block, after checking it; false
    // when the word is not segmented or its block cannot be read through.
    bool CheckBoxes(std::int64_t i, const IdxStruct& e, const CurrentWord* r,
                    std::vector<std::vector<std::int32_t>>& groups);

    const State& m_s;
    const FindingSink& m_report;
    const WordHook& m_hook;
    CFile m_idx, m_dat, m_sdx, m_sgm;
    std::int64_t m_sgmEnd = 0;  // where the furthest block read ends
    std::vector<std::uint8_t> m_chunk;
    std::int64_t m_chunkFirst = -1;
    std::int64_t m_chunkLast = -1;
    std::vector<std::uint8_t> m_record;
    std::vector<std::uint8_t> m_block;
    std::unique_ptr<CurrentWord> m_word;
};

bool CSliceChecker::Entry(std::int64_t i, IdxStruct& e) {
    if (m_chunkFirst < 0 || i < m_chunkFirst || i >= m_chunkFirst + kEntryChunk) {
        m_chunkFirst = i;
        const std::int64_t count = std::min(kEntryChunk, m_chunkLast - m_chunkFirst);
        m_chunk.resize(static_cast<std::size_t>(count * kIdxEntrySize));
        if (!m_idx.ReadAt(kIdxHeaderSize + m_chunkFirst * kIdxEntrySize, m_chunk.data(), m_chunk.size())) {
            m_chunkFirst = -1;
            return false;
        }
    }
    const auto at = static_cast<std::size_t>((i - m_chunkFirst) * kIdxEntrySize);
    ByteReader r(m_chunk.data(), m_chunk.size(), at);
    return r.u8(e.state) && r.i32(e.oswNumber) && r.i32(e.idxNumber) && r.i32(e.datOffset);
}

std::int64_t CSliceChecker::Run(std::int64_t first, std::int64_t last) {
    last = std::min(last, m_s.entries);
    if (first >= last) return 0;
    m_chunkLast = last;
    if (CFile::Open(m_s.set.idxPath, CFile::Mode::ReadOnly, m_idx)) {
        Report(first, "IDX", 4 + 13 * first, Severity::Error, "idx.read", "读不出这个条目。");
        return 0;
    }
    if (m_s.datOpen) CFile::Open(m_s.set.datPath, CFile::Mode::ReadOnly, m_dat);
    if (m_s.sdxOpen) CFile::Open(m_s.set.sdxPath, CFile::Mode::ReadOnly, m_sdx);
    if (m_s.sgmOpen) CFile::Open(m_s.set.sgmPath, CFile::Mode::ReadOnly, m_sgm);
    std::vector<std::vector<std::int32_t>> groups;
    for (std::int64_t i = first; i < last; ++i) {
        IdxStruct e;
        const std::int64_t at = 4 + 13 * i;
        if (!Entry(i, e)) {
            Report(i, "IDX", at, Severity::Error, "idx.read", "读不出这个条目。");
            break;
        }
        if (e.idxNumber != i)
            Report(i, "IDX", at + 5, Severity::Error, "idx.number",
                   FormatText("IDX号是%d，而条目在第%lld个位置（从0数起）。", e.idxNumber, static_cast<long long>(i)));
        if (e.state & 0xF0)
            Report(i, "IDX", at, Severity::Error, "idx.state",
                   FormatText("状态字节0x%02X的第4到7位不是0。", static_cast<unsigned>(e.state)));
        if (!m_dat) continue;
        if (e.datOffset < 0 || e.datOffset >= m_s.datSize) {
            Report(i, "IDX", at + 9, Severity::Error, "idx.offset",
                   FormatText("数据位置%d在DAT文件（%lld字节）之外。", e.datOffset, static_cast<long long>(m_s.datSize)));
            CheckBoxes(i, e, nullptr, groups);
            continue;
        }
        CheckRecord(i, e);
    }
    return m_sgmEnd;
}

}  // namespace

CCollectionCheck::CCollectionCheck(std::string indexPath, const ValidationOptions& options)
    : m_state(new State{DeriveFileSet(indexPath), options}) {}

CCollectionCheck::~CCollectionCheck() = default;

std::int64_t CCollectionCheck::Begin(const FindingSink& report) {
    State& s = *m_state;
    auto say = [&](std::int64_t entry, const char* file, std::int64_t offset, Severity sev, const char* check,
                   std::string message) { Report(report, entry, file, offset, sev, check, std::move(message)); };
    CFile idx, dat;
    if (CFile::Open(s.set.idxPath, CFile::Mode::ReadOnly, idx)) {
        say(-1, "IDX", -1, Severity::Error, "idx.open", FormatText("无法打开IDX文件“%s”。", s.set.idxPath.c_str()));
        return -1;
    }
    if (CFile::Open(s.set.datPath, CFile::Mode::ReadOnly, dat))
        say(-1, "DAT", -1, Severity::Error, "dat.open", FormatText("无法打开DAT文件“%s”。", s.set.datPath.c_str()));
    s.datOpen = static_cast<bool>(dat);
    s.idxSize = idx.Size();
    s.datSize = dat ? dat.Size() : 0;

    std::int32_t count = 0;
    std::uint8_t head[4];
    if (s.idxSize < 4 || !idx.ReadAt(0, head, 4)) {
        say(-1, "IDX", 0, Severity::Error, "idx.header",
            FormatText("IDX文件只有%lld字节，读不出条目数。", static_cast<long long>(s.idxSize)));
        return 0;
    }
    ByteReader(head, 4).i32(count);
    const std::int64_t fits = (s.idxSize - 4) / 13;
    if (count < 0) {
        say(-1, "IDX", 0, Severity::Error, "idx.count",
            FormatText("文件头的条目数是负数（%d）；文件中有%lld个完整的条目。", count, static_cast<long long>(fits)));
        s.entries = fits;
    } else if (count > fits) {
        say(-1, "IDX", 0, Severity::Error, "idx.count",
            FormatText("文件头的条目数（%d）多于文件中完整的条目数（%lld）。", count, static_cast<long long>(fits)));
        s.entries = fits;
    } else {
        s.entries = count;
        if (s.idxSize != 4 + 13 * static_cast<std::int64_t>(count))
            say(-1, "IDX", 4 + 13 * static_cast<std::int64_t>(count), Severity::Warning, "idx.tail",
                FormatText("%d个条目之后还有%lld个多余的字节。", count,
                       static_cast<long long>(s.idxSize - 4 - 13 * static_cast<std::int64_t>(count))));
    }
    if (!s.set.hasSegmentation) return s.entries;

    CFile sdx, sgm;
    if (CFile::Open(s.set.sdxPath, CFile::Mode::ReadOnly, sdx)) return s.entries;  // not recorded yet
    const std::int64_t size = sdx.Size();
    std::int32_t records = 0;
    if (size < 4 || !SdxFile::ReadCount(sdx, records)) {
        if (size != 0)
            say(-1, "SDX", 0, Severity::Error, "sdx.header",
                FormatText("SDX文件只有%lld字节，读不出记录数。", static_cast<long long>(size)));
        return s.entries;
    }
    const std::int64_t present = (size - 4) / 16;
    if (records < 0 || records > present) {
        say(-1, "SDX", 0, Severity::Error, "sdx.size",
            FormatText("记录数（%d）与文件长度（%lld字节，%lld个完整的记录）不符。", records, static_cast<long long>(size),
                   static_cast<long long>(present)));
    } else if (size != 4 + 16 * static_cast<std::int64_t>(records)) {
        say(-1, "SDX", 4 + 16 * static_cast<std::int64_t>(records), Severity::Warning, "sdx.tail",
            FormatText("%d个记录之后还有%lld个字节（一次没有保存完的切分）。", records,
                   static_cast<long long>(size - 4 - 16 * static_cast<std::int64_t>(records))));
    }
    s.sdxOpen = true;
    s.sdxRecords = std::clamp<std::int64_t>(records, 0, present);
    if (s.sdxRecords > 0 && CFile::Open(s.set.sgmPath, CFile::Mode::ReadOnly, sgm))
        say(-1, "SGM", -1, Severity::Error, "sgm.open", FormatText("无法打开SGM文件“%s”。", s.set.sgmPath.c_str()));
    s.sgmOpen = static_cast<bool>(sgm);
    s.sgmSize = sgm ? sgm.Size() : 0;
    return s.entries;
}

std::int64_t CCollectionCheck::CheckEntries(std::int64_t first, std::int64_t last, const FindingSink& report,
                                           const WordHook* hook) const {
    return CSliceChecker(*m_state, report, hook ? *hook : m_state->options.checkWord).Run(first, last);
}

void CCollectionCheck::End(std::int64_t sgmEnd, const FindingSink& report) const {
    const State& s = *m_state;
    if (s.sgmOpen && sgmEnd > 0 && s.sgmSize > sgmEnd && s.sdxRecords > 0)
        Report(report, -1, "SGM", sgmEnd, Severity::Warning, "sgm.tail",
               FormatText("最后一个切分块之后还有%lld个字节（一次没有保存完的切分）。",
                      static_cast<long long>(s.sgmSize - sgmEnd)));
}

namespace {

void CSliceChecker::CheckRecord(std::int64_t i, const IdxStruct& e) {
    std::vector<std::vector<std::int32_t>> groups;
    // Most records are a few kilobytes: read that much first, and all a
    // record can take only when it runs on.
    const auto most = static_cast<std::size_t>(std::min<std::int64_t>(kMaxRecordBytes, m_s.datSize - e.datOffset));
    // The application's own decoder: what it refuses is refused here.
    if (!m_word) m_word = std::make_unique<CurrentWord>();
    const CurrentWord& r = *m_word;
    DatFile::Decode decoded = DatFile::Decode::Truncated;
    std::size_t want = std::min<std::size_t>(most, kFirstRead);
    for (;; want = most) {
        m_record.resize(want);
        if (!m_dat.ReadAt(e.datOffset, m_record.data(), want)) {
            Report(i, "DAT", e.datOffset, Severity::Error, "dat.read", "读不出这个词组的数据。");
            return;
        }
        decoded = DatFile::DecodeRecord(m_record.data(), want, 0, *m_word);
        if (decoded != DatFile::Decode::Truncated || want == most) break;
    }
    if (decoded == DatFile::Decode::Truncated) {
        Report(i, "DAT", e.datOffset, Severity::Error, "dat.incomplete", "数据不完整：超出了DAT文件的末尾。");
        CheckBoxes(i, e, nullptr, groups);
        return;
    }
    if (decoded != DatFile::Decode::Ok) {
        CapacityFault fault;
        DatFile::CheckRecord(m_record.data(), want, 0, nullptr, &fault);
        Report(i, "DAT", e.datOffset, Severity::Error, "dat.capacity",
               "超出了程序的容量：" + CapacityExceeded(fault) + "。");
        CheckBoxes(i, e, nullptr, groups);
        return;
    }
    const std::string content(reinterpret_cast<const char*>(r.content), r.contentLength);
    if (!GbkCodec::ToUtf8(content).valid)
        Report(i, "DAT", e.datOffset + 1, Severity::Error, "dat.gbk", "内容不是有效的GBK文字。");
    std::int64_t total = 0;
    for (int s = 0; s < r.strokeCount; ++s) total += r.strokes[s].pointCount;
    if (r.pointCount != total)
        Report(i, "DAT", e.datOffset + 1 + static_cast<std::int64_t>(content.size()), Severity::Warning, "dat.points",
               FormatText("点数（%d）与各笔的点数之和（%lld）不同。", r.pointCount, static_cast<long long>(total)));
    const std::int64_t marksAt = e.datOffset + 7 + static_cast<std::int64_t>(content.size());
    for (std::size_t k = 0; k < r.markCount; ++k) {
        if (k > 0 && r.markPointIndex[k] <= r.markPointIndex[k - 1]) {
            Report(i, "DAT", marksAt + 2 * static_cast<std::int64_t>(k), Severity::Error, "dat.marks.order",
                   FormatText("第%zu个时间标记的点序号（%d）不大于前一个（%d）。", k + 1, r.markPointIndex[k],
                          r.markPointIndex[k - 1]));
            break;
        }
    }
    for (std::size_t k = 0; k < r.markCount; ++k) {
        if (r.markPointIndex[k] >= total) {
            Report(i, "DAT", marksAt + 2 * static_cast<std::int64_t>(k), Severity::Error, "dat.marks.range",
                   FormatText("第%zu个时间标记的点序号（%d）不小于点的总数（%lld）。", k + 1, r.markPointIndex[k],
                          static_cast<long long>(total)));
            break;
        }
    }
    if (m_s.options.words) {
        const std::string text = content.substr(0, content.find('\0'));
        const auto line = m_s.options.words->TextOf(e.oswNumber);
        if (!line)
            Report(i, "DAT", e.datOffset + 1, Severity::Warning, "dat.words",
                   FormatText("OSW号%d不是素材列表中的一行。", e.oswNumber));
        else if (*line != text)
            Report(i, "DAT", e.datOffset + 1, Severity::Warning, "dat.words",
                   "内容“" + GbkCodec::ToUtf8(text).utf8 + "”与素材列表第" + std::to_string(e.oswNumber) + "行的“" +
                       GbkCodec::ToUtf8(*line).utf8 + "”不同。");
    }
    const bool segmented = CheckBoxes(i, e, &r, groups);
    if (m_hook) m_hook(CheckedWord{i, e, r, segmented ? &groups : nullptr}, m_report);
}

bool CSliceChecker::CheckBoxes(std::int64_t i, const IdxStruct& e, const CurrentWord* r,
                               std::vector<std::vector<std::int32_t>>& groups) {
    groups.clear();
    if (m_sdx && i < m_s.sdxRecords) {
        SdxRecord rec;
        const std::int64_t at = 4 + 16 * i;
        if (!SdxFile::ReadRecord(m_sdx, static_cast<std::int32_t>(i), rec)) {
            Report(i, "SDX", at, Severity::Error, "sdx.read", "读不出这个词组的切分记录。");
            return false;
        }
        if (rec.reserved != 0)
            Report(i, "SDX", at, Severity::Error, "sdx.reserved", FormatText("保留字段是%d，不是0。", rec.reserved));
        if (rec.ordinal != i)
            Report(i, "SDX", at + 8, Severity::Error, "sdx.ordinal",
                   FormatText("记录的序号是%d，而它在第%lld个位置。", rec.ordinal, static_cast<long long>(i)));
        if (rec.oswNumber != e.oswNumber)
            Report(i, "SDX", at + 4, Severity::Warning, "sdx.osw",
                   FormatText("记录的OSW号（%d）与条目的OSW号（%d）不同。", rec.oswNumber, e.oswNumber));
        if (!m_sgm) return false;
        if (rec.sgmOffset < 0 || rec.sgmOffset >= m_s.sgmSize) {
            Report(i, "SDX", at + 12, Severity::Error, "sgm.offset",
                   FormatText("SGM位置%d在SGM文件（%lld字节）之外。", rec.sgmOffset, static_cast<long long>(m_s.sgmSize)));
            return false;
        }
        if (!r) return false;  // the word itself is refused: its boxes say nothing more
        const std::int32_t chars = CharCountOf(*r);
        const std::int32_t strokes = r->strokeCount;
        // The block at once: as much as the largest block within the capacities takes.
        const auto have =
            static_cast<std::size_t>(std::min<std::int64_t>(kMaxSgmBlockBytes, m_s.sgmSize - rec.sgmOffset));
        m_block.resize(have);
        if (!m_sgm.ReadAt(rec.sgmOffset, m_block.data(), have)) {
            Report(i, "SGM", rec.sgmOffset, Severity::Error, "sgm.read", "读不出这个词组的切分块。");
            return false;
        }
        const SgmBlock block = SgmFile::ParseBlock(m_block.data(), have, 0);
        const std::int64_t base = rec.sgmOffset;
        if (!block.countRead) {
            Report(i, "SGM", base, Severity::Error, "sgm.truncated", "切分块不完整：超出了SGM文件的末尾。");
            m_sgmEnd = m_s.sgmSize;  // it runs to the end: there is no tail after it
            return false;
        }
        if (block.count != chars)
            Report(i, "SGM", base, Severity::Error, "sgm.chars",
                   FormatText("切分块有%d个字，而词组有%d个字。", block.count, chars));
        if (block.end == SgmBlock::End::BadCount) {  // not a block to read on, nor to tell the end of
            m_sgmEnd = m_s.sgmSize;
            return false;
        }
        auto indexFinding = [&](std::int32_t k, std::int32_t index, std::int64_t at) {
            if (index != k)
                Report(i, "SGM", base + at, Severity::Error, "sgm.index", FormatText("第%d个字的序号是%d。", k + 1, index));
        };
        for (std::size_t k = 0; k < block.characters.size(); ++k) {
            const SgmCharacter& c = block.characters[k];
            const std::int64_t charAt = base + block.characterAt[k];
            indexFinding(static_cast<std::int32_t>(k), c.index, block.characterAt[k]);
            const CRect box{c.left, c.top, c.right, c.bottom};
            bool ordered = true, inside = true;
            for (std::size_t j = 0; j < c.strokes.size(); ++j) {
                const std::int32_t s = c.strokes[j];
                if (s < 0 || s >= strokes) {
                    inside = false;
                    continue;
                }
                if (j > 0 && s <= c.strokes[j - 1]) ordered = false;
                const Stroke& st = r->strokes[s];
                if (!std::any_of(st.points, st.points + st.pointCount, [&](Point16 p) { return PtInRect(box, p.x, p.y); }))
                    Report(i, "SGM", charAt, Severity::Error, "sgm.box",
                           FormatText("第%d个字的框（%d, %d, %d, %d）里没有第%d笔的点。", static_cast<int>(k) + 1, c.left,
                                      c.top, c.right, c.bottom, s + 1));
            }
            if (!inside)
                Report(i, "SGM", charAt + kSgmCharacterHeaderSize, Severity::Error, "sgm.stroke.range",
                       FormatText("第%d个字列出了词组没有的笔（词组有%d笔）。", static_cast<int>(k) + 1, strokes));
            if (!ordered)
                Report(i, "SGM", charAt + kSgmCharacterHeaderSize, Severity::Error, "sgm.stroke.order",
                       FormatText("第%d个字的笔序号不是从小到大、互不相同的。", static_cast<int>(k) + 1));
            groups.push_back(c.strokes);
        }
        if (block.end != SgmBlock::End::Complete) {
            const auto k = static_cast<std::int32_t>(block.characters.size());
            if (block.faultIndex) indexFinding(k, *block.faultIndex, block.faultAt);
            if (block.end == SgmBlock::End::Truncated)
                Report(i, "SGM", base + block.faultAt, Severity::Error, "sgm.truncated",
                       "切分块不完整：超出了SGM文件的末尾。");
            else
                Report(i, "SGM", base + block.faultAt + kSgmStrokeCountAt, Severity::Error, "sgm.truncated",
                       FormatText("第%d个字的笔数（%d）超出了SGM文件的末尾或程序的容量。", k + 1, block.faultStrokes));
            m_sgmEnd = m_s.sgmSize;
            return false;
        }
        m_sgmEnd = std::max(m_sgmEnd, base + block.endAt);
        return true;
    }
    return false;
}

}  // namespace

std::int64_t ValidateCollection(const std::string& indexPath, const ValidationOptions& options,
                                const FindingSink& report) {
    CCollectionCheck check(indexPath, options);
    const std::int64_t n = check.Begin(report);
    if (n < 0) return n;
    check.End(check.CheckEntries(0, n, report), report);
    return n;
}

}  // namespace virko
