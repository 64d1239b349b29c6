/*
 * Checks a collection's files from the outside in and hands each finding to a sink the moment it
 * arises. CheckShape judges the files as wholes and yields how many entries to read. CheckEntries
 * then runs a reader over a range of them, and CEntryChecker follows each entry from its index
 * fields to its DAT record, its SDX record and its SGM block, going no further than what could be
 * read. The one thing carried from entry to entry is the furthest SGM end, which CheckSgmTail
 * needs, so the tail is judged last. ValidateCollection runs the stages in that order on one
 * thread.
 */
#include "Validation.h"

#include <algorithm>
#include <string>
#include <vector>

#include "collection/Messages.h"
#include "collection/Texts.h"
#include "formats/CRect.h"
#include "formats/GbkCodec.h"
#include "formats/SampleWordsFile.h"

namespace virko {

namespace {

// `file` and `check` go into the Finding as bare pointers; the callers here pass string literals,
// which outlive any sink that keeps a finding.
void Report(const FindingSink& report, std::int64_t entry, const char* file, std::int64_t offset, Severity s,
            const char* check, std::string message) {
    report(Finding{entry, file, offset, s, check, std::move(message)});
}

// What of a record lies beyond the capacities, for the message.
std::string CapacityExceeded(const CapacityFault& f) {
    // A field not listed gives an empty string, so the caller's message is still formed, just
    // without the detail.
    switch (f.field) {
        case CapacityFault::Field::Content: return FormatText(QT_TRANSLATE_NOOP("Messages", "内容有%d个字节（最多21个）"), f.value);
        case CapacityFault::Field::Strokes: return FormatText(QT_TRANSLATE_NOOP("Messages", "有%d笔（最多200笔）"), f.value);
        case CapacityFault::Field::Marks: return FormatText(QT_TRANSLATE_NOOP("Messages", "有%d个时间标记（最多5000个）"), f.value);
        // Strokes are stored from 0 and shown from 1: a fault in stroke 0 with 250 points reads as
        // stroke 1 having 250.
        case CapacityFault::Field::StrokePoints:
            return FormatText(QT_TRANSLATE_NOOP("Messages", "第%d笔有%d个点（每笔最多200个）"), f.stroke + 1, f.value);
        default: return {};
    }
}

// Whether a point of stroke s lies in `box`.
bool StrokeTouches(const RecordLayout& word, int s, const CRect& box) {
    // Stops at the first point inside. A stroke with no points touches nothing and gives false.
    // `s` indexes the strokes directly, so the caller must have checked its range.
    for (int p = 0; p < word.strokes[s].pointCount; ++p) {
        const Point16 at = word.PointOf(s, p);
        if (PtInRect(box, at.x, at.y)) return true;
    }
    return false;
}

// Judges the entries of one slice as the reader reads them.
class CEntryChecker {
public:
    // Keeps references, not copies: the shape, the options and the sink must outlive the checker.
    CEntryChecker(const CollectionShape& shape, const ValidationOptions& options, const FindingSink& report)
        : m_s(shape), m_options(options), m_report(report) {}
    void Check(const EntryRead& r);
    std::int64_t SgmEnd() const { return m_sgmEnd; }

private:
    void Report(std::int64_t entry, const char* file, std::int64_t offset, Severity s, const char* check,
                std::string message) {
        // The qualification is needed: inside the class the plain name finds this method, which
        // hides the free function.
        virko::Report(m_report, entry, file, offset, s, check, std::move(message));
    }
    void CheckRecord(const EntryRead& r);
    // The checks of the entry's segmentation; true when its block reads through.
    bool CheckBoxes(const EntryRead& r);
    bool CheckBlock(const EntryRead& r);

    const CollectionShape& m_s;
    const ValidationOptions& m_options;
    const FindingSink& m_report;
    // An absolute offset in the SGM file. 0 means no block was judged. Where a block's end cannot
    // be told it becomes the file's size, so that no tail is reported on a guess.
    std::int64_t m_sgmEnd = 0;  // where the furthest block read ends
};

// The index fields are judged whatever became of the record. Where the DAT data lies outside, is
// cut short or exceeds the capacities, the segmentation is still looked at, because the SDX record
// can be judged without the word; the result of CheckBoxes is dropped there, as there is no word
// for the hook.
void CEntryChecker::Check(const EntryRead& r) {
    using R = EntryRead::Record;
    const std::int64_t i = r.entry;
    const IdxStruct& e = r.index;
    if (e.idxNumber != i)
        Report(i, "IDX", IdxNumberAt(i), Severity::Error, "idx.number",
               FormatText(QT_TRANSLATE_NOOP("Messages", "IDX号是%d，而条目在第%lld个位置（从0数起）。"), e.idxNumber, static_cast<long long>(i)));
    // The mask keeps the upper four bits: 0x13 leaves 0x10 and is reported, 0x03 leaves 0 and
    // passes.
    if (e.state & 0xF0)
        Report(i, "IDX", IdxStateAt(i), Severity::Error, "idx.state",
               FormatText(QT_TRANSLATE_NOOP("Messages", "状态字节0x%02X的第4到7位不是0。"), static_cast<unsigned>(e.state)));
    switch (r.record) {
        case R::NotRead: return;
        case R::Outside:
            Report(i, "IDX", IdxDatOffsetAt(i), Severity::Error, "idx.offset",
                   FormatText(QT_TRANSLATE_NOOP("Messages", "数据位置%d在DAT文件（%lld字节）之外。"), e.datOffset, static_cast<long long>(m_s.datSize)));
            CheckBoxes(r);
            return;
        case R::ReadFailed:
            Report(i, "DAT", e.datOffset, Severity::Error, "dat.read", Text(QT_TRANSLATE_NOOP("Messages", "读不出这个词组的数据。")));
            return;
        case R::Truncated:
            Report(i, "DAT", e.datOffset, Severity::Error, "dat.incomplete", Text(QT_TRANSLATE_NOOP("Messages", "数据不完整：超出了DAT文件的末尾。")));
            CheckBoxes(r);
            return;
        case R::OverCapacity:
            Report(i, "DAT", e.datOffset, Severity::Error, "dat.capacity",
                   FormatText(QT_TRANSLATE_NOOP("Messages", "超出了程序的容量：%s。"), CapacityExceeded(r.capacity).c_str()));
            CheckBoxes(r);
            return;
        case R::Ok: CheckRecord(r); return;
    }
}

// Runs for a record read as Ok, whose layout must be set. The hook comes last because it needs to
// know whether the segmentation read through.
void CEntryChecker::CheckRecord(const EntryRead& er) {
    const std::int64_t i = er.entry;
    const IdxStruct& e = er.index;
    // The record where it lies: the checks read what a decoded word would hold.
    const RecordLayout& r = *er.layout;
    // A view of the record's own bytes, with the stored length; it may hold a NUL, which the
    // comparison with the word list cuts at.
    const std::string_view content(reinterpret_cast<const char*>(r.content), r.contentLength);
    if (!GbkCodec::IsValid(content))
        Report(i, "DAT", e.datOffset + r.ContentAt(), Severity::Error, "dat.gbk", Text(QT_TRANSLATE_NOOP("Messages", "内容不是有效的GBK文字。")));
    // The sum over the strokes, not the stored point count, is the limit for the marks below; a
    // wrong stored count therefore gives one warning and does not spill over into the mark checks.
    std::int64_t total = 0;
    for (int s = 0; s < r.strokeCount; ++s) total += r.strokes[s].pointCount;
    if (r.pointCount != total)
        Report(i, "DAT", e.datOffset + r.PointCountAt(), Severity::Warning, "dat.points",
               FormatText(QT_TRANSLATE_NOOP("Messages", "点数（%d）与各笔的点数之和（%lld）不同。"), r.pointCount, static_cast<long long>(total)));
    // This one test decides whether the marks are at fault; the loops run after it fails, to find
    // the mark to name.
    if (!r.MarksRiseBelow(total)) {
        // Equal neighbours count as a fault: with indices 0, 5, 5, 9 the loop stops at k = 2 and
        // names the third mark. One finding is enough for a record.
        for (std::size_t k = 1; k < r.markCount; ++k) {
            if (r.MarkPointIndex(k) <= r.MarkPointIndex(k - 1)) {
                Report(i, "DAT", e.datOffset + r.MarkPointIndexAt(k), Severity::Error, "dat.marks.order",
                       FormatText(QT_TRANSLATE_NOOP("Messages", "第%zu个时间标记的点序号（%d）不大于前一个（%d）。"), k + 1, r.MarkPointIndex(k),
                                  r.MarkPointIndex(k - 1)));
                break;
            }
        }
        // A separate pass, so a record can get both an order and a range finding. With 10 points
        // in total, index 9 passes and 10 is reported.
        for (std::size_t k = 0; k < r.markCount; ++k) {
            if (r.MarkPointIndex(k) >= total) {
                Report(i, "DAT", e.datOffset + r.MarkPointIndexAt(k), Severity::Error, "dat.marks.range",
                       FormatText(QT_TRANSLATE_NOOP("Messages", "第%zu个时间标记的点序号（%d）不小于点的总数（%lld）。"), k + 1, r.MarkPointIndex(k),
                                  static_cast<long long>(total)));
                break;
            }
        }
    }
    if (m_options.words) {
        // Text up to the first NUL, or the whole content when there is none. The comparison is
        // made on the stored bytes; the conversion to UTF-8 serves the message alone.
        const std::string text(content.substr(0, content.find('\0')));
        const auto line = m_options.words->TextOf(e.oswNumber);
        if (!line)
            Report(i, "DAT", e.datOffset + r.ContentAt(), Severity::Warning, "dat.words",
                   FormatText(QT_TRANSLATE_NOOP("Messages", "OSW号%d不是素材列表中的一行。"), e.oswNumber));
        else if (*line != text)
            Report(i, "DAT", e.datOffset + r.ContentAt(), Severity::Warning, "dat.words",
                   FormatText(QT_TRANSLATE_NOOP("Messages", "内容“%s”与素材列表第%d行的“%s”不同。"),
                              GbkCodec::ToUtf8(text).utf8.c_str(), static_cast<int>(e.oswNumber),
                              GbkCodec::ToUtf8(*line).utf8.c_str()));
    }
    const bool segmented = CheckBoxes(er);
    // The word is there when the reader was asked to decode, which CheckEntries does if a hook is
    // set. Null groups tell the hook that there are no boxes it can use.
    if (m_options.checkWord && er.word)
        m_options.checkWord(CheckedWord{i, e, *er.word, segmented ? er.Groups() : nullptr}, m_report);
}

// True means that the block was read to its end, not that it had no findings: the groups handed to
// the hook may still list strokes that the word does not have.
bool CEntryChecker::CheckBoxes(const EntryRead& r) {
    using B = EntryRead::Block;
    const std::int64_t i = r.entry;
    if (r.seg == EntryRead::Seg::None) return false;
    const std::int64_t at = SdxRecordAt(i);
    if (r.seg == EntryRead::Seg::RecordUnreadable) {
        Report(i, "SDX", at, Severity::Error, "sdx.read", Text(QT_TRANSLATE_NOOP("Messages", "读不出这个词组的切分记录。")));
        return false;
    }
    const SdxRecord& rec = r.sdx;
    // The record's own fields are judged before its block, so their findings appear even when the
    // block cannot be reached.
    if (rec.reserved != 0)
        Report(i, "SDX", at, Severity::Error, "sdx.reserved", FormatText(QT_TRANSLATE_NOOP("Messages", "保留字段是%d，不是0。"), rec.reserved));
    if (rec.ordinal != i)
        Report(i, "SDX", SdxOrdinalAt(i), Severity::Error, "sdx.ordinal",
               FormatText(QT_TRANSLATE_NOOP("Messages", "记录的序号是%d，而它在第%lld个位置。"), rec.ordinal, static_cast<long long>(i)));
    if (rec.oswNumber != r.index.oswNumber)
        Report(i, "SDX", SdxOswNumberAt(i), Severity::Warning, "sdx.osw",
               FormatText(QT_TRANSLATE_NOOP("Messages", "记录的OSW号（%d）与条目的OSW号（%d）不同。"), rec.oswNumber, r.index.oswNumber));
    switch (r.block) {
        case B::NoSgm:
        case B::Skipped: return false;  // a word that is refused: its boxes say nothing more
        case B::OffsetOutside:
            Report(i, "SDX", SdxSgmOffsetAt(i), Severity::Error, "sgm.offset",
                   FormatText(QT_TRANSLATE_NOOP("Messages", "SGM位置%d在SGM文件（%lld字节）之外。"), rec.sgmOffset, static_cast<long long>(m_s.sgmSize)));
            return false;
        case B::ReadFailed:
            Report(i, "SGM", rec.sgmOffset, Severity::Error, "sgm.read", Text(QT_TRANSLATE_NOOP("Messages", "读不出这个词组的切分块。")));
            return false;
        case B::Parsed: return CheckBlock(r);
    }
    return false;
}

bool CEntryChecker::CheckBlock(const EntryRead& r) {
    const std::int64_t i = r.entry;
    const SgmBlock& block = r.parsed;
    const std::int64_t base = r.sdx.sgmOffset;
    // The block is measured against the word's record, so a parsed block must come with a layout.
    const RecordLayout& word = *r.layout;
    const std::int32_t chars = CharCountOf(word.contentLength);
    const std::int32_t strokes = word.strokeCount;
    if (!block.countRead) {
        Report(i, "SGM", base, Severity::Error, "sgm.truncated", Text(QT_TRANSLATE_NOOP("Messages", "切分块不完整：超出了SGM文件的末尾。")));
        m_sgmEnd = m_s.sgmSize;  // it runs to the end: there is no tail after it
        return false;
    }
    // A differing count does not end the check: the characters that were read are still judged one
    // by one.
    if (block.count != chars)
        Report(i, "SGM", base, Severity::Error, "sgm.chars",
               FormatText(QT_TRANSLATE_NOOP("Messages", "切分块有%d个字，而词组有%d个字。"), block.count, chars));
    if (block.end == SgmBlock::End::BadCount) {  // not a block to read on, nor to tell the end of
        m_sgmEnd = m_s.sgmSize;
        return false;
    }
    // `at` counts from the start of the block, hence the base. The position is shown from 1 but
    // the index as stored: k = 2 with index 5 reads as the third character having index 5.
    auto indexFinding = [&](std::int32_t k, std::int32_t index, std::int64_t at) {
        if (index != k)
            Report(i, "SGM", base + at, Severity::Error, "sgm.index", FormatText(QT_TRANSLATE_NOOP("Messages", "第%d个字的序号是%d。"), k + 1, index));
    };
    for (std::size_t k = 0; k < block.characters.size(); ++k) {
        const SgmCharacter& c = block.characters[k];
        const std::int64_t charAt = base + block.characterAt[k];
        indexFinding(static_cast<std::int32_t>(k), c.index, block.characterAt[k]);
        const CRect box{c.left, c.top, c.right, c.bottom};
        bool ordered = true, inside = true;
        // Range and order faults are gathered in flags and reported once for the character; a box
        // without its stroke is reported for each such stroke.
        for (std::size_t j = 0; j < c.strokes.size(); ++j) {
            const std::int32_t s = c.strokes[j];
            // Must come before StrokeTouches, which would index past the word's strokes.
            if (s < 0 || s >= strokes) {
                inside = false;
                continue;
            }
            // Compares with the place before it even when that one was out of range: in a word of
            // 5 strokes the list 3, 9, 4 gives a range finding for 9 and an order finding for 4.
            if (j > 0 && s <= c.strokes[j - 1]) ordered = false;
            if (!StrokeTouches(word, s, box))
                Report(i, "SGM", charAt, Severity::Error, "sgm.box",
                       FormatText(QT_TRANSLATE_NOOP("Messages", "第%d个字的框（%d, %d, %d, %d）里没有第%d笔的点。"), static_cast<int>(k) + 1, c.left,
                                  c.top, c.right, c.bottom, s + 1));
        }
        if (!inside)
            Report(i, "SGM", SgmStrokeListAt(charAt), Severity::Error, "sgm.stroke.range",
                   FormatText(QT_TRANSLATE_NOOP("Messages", "第%d个字列出了词组没有的笔（词组有%d笔）。"), static_cast<int>(k) + 1, strokes));
        if (!ordered)
            Report(i, "SGM", SgmStrokeListAt(charAt), Severity::Error, "sgm.stroke.order",
                   FormatText(QT_TRANSLATE_NOOP("Messages", "第%d个字的笔序号不是从小到大、互不相同的。"), static_cast<int>(k) + 1));
    }
    if (block.end != SgmBlock::End::Complete) {
        // The number of whole characters is also the position of the one that broke off: after two
        // whole ones k is 2, shown as the third.
        const auto k = static_cast<std::int32_t>(block.characters.size());
        // The broken character's index is judged too, if the reader got as far as reading it.
        if (block.faultIndex) indexFinding(k, *block.faultIndex, block.faultAt);
        if (block.end == SgmBlock::End::Truncated)
            Report(i, "SGM", base + block.faultAt, Severity::Error, "sgm.truncated",
                   Text(QT_TRANSLATE_NOOP("Messages", "切分块不完整：超出了SGM文件的末尾。")));
        else
            Report(i, "SGM", SgmStrokeCountAt(base + block.faultAt), Severity::Error, "sgm.truncated",
                   FormatText(QT_TRANSLATE_NOOP("Messages", "第%d个字的笔数（%d）超出了SGM文件的末尾或程序的容量。"), k + 1, block.faultStrokes));
        m_sgmEnd = m_s.sgmSize;
        return false;
    }
    // Blocks need not lie in the order of the entries: after one that ends at 900, one that ends
    // at 400 leaves 900 standing.
    m_sgmEnd = std::max(m_sgmEnd, base + block.endAt);
    return true;
}

}  // namespace

// -1 stops the validation; 0 means that the index opened but its count could not be read. Findings
// about whole files carry entry -1.
std::int64_t CheckShape(const CollectionShape& s, const FindingSink& report) {
    auto say = [&](std::int64_t entry, const char* file, std::int64_t offset, Severity sev, const char* check,
                   std::string message) { Report(report, entry, file, offset, sev, check, std::move(message)); };
    // The two journal states arrive as index errors, so they are told apart before the general
    // message about an index that will not open.
    if (s.idxError && s.idxError->code == ErrorCode::UnfinishedChange) {
        say(-1, "journal", -1, Severity::Error, "journal.unfinished", Reason(*s.idxError));
        return -1;
    }
    if (s.idxError && s.idxError->code == ErrorCode::HeldByAnother) {
        say(-1, "journal", -1, Severity::Error, "journal.busy", Reason(*s.idxError));
        return -1;
    }
    if (!s.idxOpen) {
        say(-1, "IDX", -1, Severity::Error, "idx.open",
            FormatText(QT_TRANSLATE_NOOP("Messages", "无法打开IDX文件“%s”。"), s.set.idxPath.c_str()) + (s.idxError ? Reason(*s.idxError) : ""));
        return -1;
    }
    // No return here: the index and the segmentation files can be judged without the DAT file.
    if (!s.datOpen)
        say(-1, "DAT", -1, Severity::Error, "dat.open",
            FormatText(QT_TRANSLATE_NOOP("Messages", "无法打开DAT文件“%s”。"), s.set.datPath.c_str()) + (s.datError ? Reason(*s.datError) : ""));
    if (!s.countRead) {
        say(-1, "IDX", 0, Severity::Error, "idx.header",
            FormatText(QT_TRANSLATE_NOOP("Messages", "IDX文件只有%lld字节，读不出条目数。"), static_cast<long long>(s.idxSize)));
        return 0;
    }
    const std::int64_t fits = s.Fits();
    // Where the entry after the last would start, which is the length the file should have.
    const std::int64_t end = IdxEntryAt(s.count);
    // At most one of the three is reported. A count of 10 with 8 whole entries is an error; a
    // count of 8 with 10 leaves a tail, which is a warning.
    if (s.count < 0) {
        say(-1, "IDX", 0, Severity::Error, "idx.count",
            FormatText(QT_TRANSLATE_NOOP("Messages", "文件头的条目数是负数（%d）；文件中有%lld个完整的条目。"), s.count, static_cast<long long>(fits)));
    } else if (s.count > fits) {
        say(-1, "IDX", 0, Severity::Error, "idx.count",
            FormatText(QT_TRANSLATE_NOOP("Messages", "文件头的条目数（%d）多于文件中完整的条目数（%lld）。"), s.count, static_cast<long long>(fits)));
    } else if (s.idxSize != end) {
        say(-1, "IDX", end, Severity::Warning, "idx.tail",
            FormatText(QT_TRANSLATE_NOOP("Messages", "%d个条目之后还有%lld个多余的字节。"), s.count, static_cast<long long>(s.idxSize - end)));
    }
    if (!s.set.hasSegmentation) return s.entries;
    if (s.sdxError) {
        say(-1, "SDX", -1, Severity::Error, "sdx.open",
            FormatText(QT_TRANSLATE_NOOP("Messages", "无法打开SDX文件“%s”。"), s.set.sdxPath.c_str()) + Reason(*s.sdxError));
        return s.entries;
    }
    // Not open and without an error: a few bytes too short for a count are reported, an SDX file
    // of size 0 passes in silence.
    if (!s.sdxOpen) {
        if (s.sdx.size > 0)
            say(-1, "SDX", 0, Severity::Error, "sdx.header",
                FormatText(QT_TRANSLATE_NOOP("Messages", "SDX文件只有%lld字节，读不出记录数。"), static_cast<long long>(s.sdx.size)));
        return s.entries;
    }
    const std::int32_t records = s.sdx.count;
    if (!s.sdx.Whole()) {
        say(-1, "SDX", 0, Severity::Error, "sdx.size",
            FormatText(QT_TRANSLATE_NOOP("Messages", "记录数（%d）与文件长度（%lld字节，%lld个完整的记录）不符。"), records,
                       static_cast<long long>(s.sdx.size), static_cast<long long>(s.sdx.Present())));
    } else if (s.sdx.HasTail()) {
        say(-1, "SDX", s.sdx.Committed(), Severity::Warning, "sdx.tail",
            FormatText(QT_TRANSLATE_NOOP("Messages", "%d个记录之后还有%lld个字节（一次没有保存完的切分）。"), records,
                       static_cast<long long>(s.sdx.size - s.sdx.Committed())));
    }
    // An SGM file that was not tried is no finding; one that was tried and did not open is.
    if (s.sgmTried && !s.sgmOpen)
        say(-1, "SGM", -1, Severity::Error, "sgm.open",
            FormatText(QT_TRANSLATE_NOOP("Messages", "无法打开SGM文件“%s”。"), s.set.sgmPath.c_str()) + (s.sgmError ? Reason(*s.sgmError) : ""));
    return s.entries;
}

// Each call has its own reader and checker, so slices on several threads share just the shape, the
// options and the sink; a sink given to several slices is called from their threads.
std::int64_t CheckEntries(const CollectionShape& shape, const ValidationOptions& options, std::int64_t first,
                          std::int64_t last, const FindingSink& report) {
    // Words are decoded for the hook only: the checks read records where they lie.
    CollectionReader reader(shape, options.checkWord ? CollectionReader::Words::Decoded
                                                     : CollectionReader::Words::LaidOut);
    if (!reader.Begin(first, last)) {
        Report(report, first, "IDX", IdxEntryAt(first), Severity::Error, "idx.read", Text(QT_TRANSLATE_NOOP("Messages", "读不出这个条目。")));
        // 0 stands for no block read, which CheckSgmTail passes over.
        return 0;
    }
    CEntryChecker checker(shape, options, report);
    EntryRead r;
    while (reader.Next(r)) checker.Check(r);
    // Next gives false at the end of the range and on a failure alike; Failed tells them apart,
    // and Position names the entry where reading stopped.
    if (reader.Failed())
        Report(report, reader.Position(), "IDX", IdxEntryAt(reader.Position()), Severity::Error, "idx.read",
               Text(QT_TRANSLATE_NOOP("Messages", "读不出这个条目。")));
    return checker.SgmEnd();
}

void CheckSgmTail(const CollectionShape& s, std::int64_t sgmEnd, const FindingSink& report) {
    // An end of 0 would make the whole file look like a tail, so it is left out. With a size of
    // 1000 and an end at 900, 100 bytes are reported.
    if (s.sgmOpen && sgmEnd > 0 && s.sgmSize > sgmEnd && s.sdxRecords > 0)
        Report(report, -1, "SGM", sgmEnd, Severity::Warning, "sgm.tail",
               FormatText(QT_TRANSLATE_NOOP("Messages", "最后一个切分块之后还有%lld个字节（一次没有保存完的切分）。"),
                          static_cast<long long>(s.sgmSize - sgmEnd)));
}

std::int64_t ValidateCollection(const std::string& indexPath, const ValidationOptions& options,
                                const FindingSink& report) {
    const CollectionShape shape = CollectionShape::Measure(indexPath);
    const std::int64_t n = CheckShape(shape, report);
    if (n < 0) return n;
    // The inner call runs first, as its result is an argument: the entries' findings reach the
    // sink before the one about the tail.
    CheckSgmTail(shape, CheckEntries(shape, options, 0, n, report), report);
    return n;
}

}  // namespace virko
