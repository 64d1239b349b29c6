#include "CollectionReader.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "formats/IdxFile.h"

namespace virko {

namespace {

// The most bytes a record within the capacities can take.
constexpr std::size_t kMaxRecordBytes = 1 + kMaxContentBytes + 6 + 6 * kMaxMarks + kMaxStrokes * (2 + 4 * kMaxStrokePoints);
// Bytes of a record read at first: most records are a few kilobytes.
constexpr std::size_t kFirstRead = 16 * 1024;
// Index entries are read this many at a time.
constexpr std::int64_t kEntryChunk = 4096;

// The word of the last reader that was done on this thread: what only
// DecodeRecordReusing has written into since it was zero.
thread_local std::unique_ptr<CurrentWord> t_spareWord;

}  // namespace

CollectionReader::ReusedWord::~ReusedWord() {
    if (word && !t_spareWord) t_spareWord = std::move(word);
}

CurrentWord& CollectionReader::ReusedWord::Get() {
    if (!word) word = t_spareWord ? std::move(t_spareWord) : std::make_unique<CurrentWord>();
    return *word;
}

std::int64_t CollectionShape::Fits() const { return IdxEntriesFitting(idxSize); }

CollectionShape CollectionShape::Measure(const std::string& indexPath) {
    CollectionShape s;
    s.set = DeriveFileSet(indexPath);
    // A change under way is waited for a little; one that stopped is not read.
    const std::string journal = JournalPathOf(s.set.idxPath);
    switch (AwaitJournal(journal, kJournalWaitMs)) {
        case JournalState::InProgress: s.idxError = FileError(ErrorCode::HeldByAnother, journal); return s;
        case JournalState::Unfinished: s.idxError = FileError(ErrorCode::UnfinishedChange, journal); return s;
        default: break;
    }
    CFile idx, dat;
    s.idxError = CFile::Open(s.set.idxPath, CFile::Mode::ReadOnly, idx);
    if (s.idxError) return s;
    s.idxOpen = true;
    s.datError = CFile::Open(s.set.datPath, CFile::Mode::ReadOnly, dat);
    s.datOpen = !s.datError;
    s.idxSize = idx.Size();
    s.datSize = s.datOpen ? dat.Size() : 0;

    s.countRead = IdxFile::ReadCount(idx, s.count);
    if (!s.countRead) return s;
    s.entries = s.count < 0 || s.count > s.Fits() ? s.Fits() : s.count;
    if (!s.set.hasSegmentation) return s;

    CFile sdx, sgm;
    if (auto error = CFile::Open(s.set.sdxPath, CFile::Mode::ReadOnly, sdx)) {
        // Missing, it is not recorded yet; there but unreadable, it is a fault.
        if (error->code != ErrorCode::FileNotFound) s.sdxError = error;
        return s;
    }
    s.sdx = SdxFile::Probe(sdx);
    if (!s.sdx.countRead) return s;
    s.sdxOpen = true;
    s.sdxRecords = std::clamp<std::int64_t>(s.sdx.count, 0, s.sdx.Present());
    if (s.sdxRecords == 0) return s;
    s.sgmTried = true;
    s.sgmError = CFile::Open(s.set.sgmPath, CFile::Mode::ReadOnly, sgm);
    s.sgmOpen = !s.sgmError;
    s.sgmSize = s.sgmOpen ? sgm.Size() : 0;
    return s;
}

bool CollectionReader::Begin(std::int64_t first, std::int64_t last) {
    m_next = first;
    m_last = std::min(last, m_shape.entries);
    m_bFailed = false;
    m_chunkFirst = -1;
    if (m_next >= m_last) return true;
    if (!m_loaded.idx && CFile::Open(m_shape.set.idxPath, CFile::Mode::ReadOnly, m_idx)) return false;
    // A file that opened when the collection was measured may not open now:
    // then every read of it fails, with the reason it did not open.
    // Each is read through a window told its size, as measured, once.
    auto open = [](bool opened, const std::string& path, std::int64_t size, CReadWindow& window) {
        CFile f;
        const std::optional<Error> error = opened ? CFile::Open(path, CFile::Mode::ReadOnly, f) : std::nullopt;
        window.Attach(std::move(f), size);
        return error ? (error->system ? error->system : EIO) : 0;
    };
    if (!m_loaded.dat) m_datOpenError = open(m_shape.datOpen, m_shape.set.datPath, m_shape.datSize, m_datWindow);
    m_sdxOpenError = open(m_shape.sdxOpen, m_shape.set.sdxPath, m_shape.sdx.size, m_sdxWindow);
    m_sgmOpenError = open(m_shape.sgmOpen, m_shape.set.sgmPath, m_shape.sgmSize, m_sgmWindow);
    return true;
}

bool CollectionReader::ReadEntry(std::int64_t i, IdxStruct& e) {
    if (m_loaded.idx) return IdxFile::ReadEntry(m_loaded.idx, m_loaded.idxSize, i, e);
    if (m_chunkFirst < 0 || i < m_chunkFirst || i >= m_chunkFirst + kEntryChunk) {
        m_chunkFirst = i;
        const std::int64_t count = std::min(kEntryChunk, m_last - m_chunkFirst);
        m_chunk.resize(IdxEntriesBytes(count));
        if (!m_idx.ReadAt(IdxEntryAt(m_chunkFirst), m_chunk.data(), m_chunk.size())) {
            m_chunkFirst = -1;
            return false;
        }
    }
    e = IdxFile::EntryInRun(m_chunk.data(), i - m_chunkFirst);
    return true;
}

bool CollectionReader::Next(EntryRead& out) {
    if (m_bFailed || m_next >= m_last) return false;
    out.entry = m_next;
    out.record = EntryRead::Record::NotRead;
    out.word = nullptr;
    out.layout = nullptr;
    out.capacity = {};
    out.seg = EntryRead::Seg::None;
    out.block = EntryRead::Block::NoSgm;
    out.hasGroups = false;
    out.readError = 0;
    if (!ReadEntry(m_next, out.index)) {
        m_bFailed = true;
        return false;
    }
    ++m_next;
    ReadRecord(out);
    return true;
}

void CollectionReader::ReadRecord(EntryRead& out) {
    using R = EntryRead::Record;
    if (!m_datWindow && !m_loaded.dat) {
        if (m_shape.datOpen) {
            out.record = R::ReadFailed;
            out.readError = m_datOpenError;
        }
        return;
    }
    const std::int32_t at = out.index.datOffset;
    if (at < 0 || at >= m_shape.datSize) {
        out.record = R::Outside;
        ReadSegmentation(out);
        return;
    }
    // A few kilobytes first, and all a record can take only when it runs on:
    // the window mostly holds far more already.
    const auto most = static_cast<std::size_t>(std::min<std::int64_t>(kMaxRecordBytes, m_shape.datSize - at));
    DatFile::Decode decoded = DatFile::Decode::Truncated;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    for (std::size_t want = std::min(most, kFirstRead);; want = most) {
        std::size_t avail = 0;
        if (m_loaded.dat) {
            // All of it is there: the first look is the last.
            bytes = m_loaded.dat + at;
            avail = static_cast<std::size_t>(m_shape.datSize - at);
        } else {
            bytes = m_datWindow.Fetch(at, want, avail);
        }
        if (!bytes) {
            out.record = R::ReadFailed;
            out.readError = m_datWindow.Error();
            return;
        }
        // No further than a read of `most` bytes would reach: a record is
        // judged on the same bytes whatever the window holds after it.
        size = std::min(avail, most);
        // The checks of the application's own decoder: what it refuses is refused here.
        decoded = DatFile::LayOut(bytes, size, 0, m_layout);
        if (decoded != DatFile::Decode::Truncated || size == most) break;
    }
    if (decoded == DatFile::Decode::Ok && m_decode) {
        CurrentWord& word = m_word.Get();
        decoded = DatFile::DecodeRecordReusing(bytes, size, 0, word);
        if (decoded == DatFile::Decode::Ok) out.word = &word;
    }
    switch (decoded) {
        case DatFile::Decode::Ok:
            out.record = R::Ok;
            out.layout = &m_layout;
            break;
        case DatFile::Decode::OverCapacity:
            out.record = R::OverCapacity;
            DatFile::CheckRecord(bytes, size, 0, nullptr, &out.capacity);
            break;
        default: out.record = R::Truncated; break;
    }
    ReadSegmentation(out);
}

void CollectionReader::ReadSegmentation(EntryRead& out) {
    using B = EntryRead::Block;
    using R = EntryRead::Record;
    if (out.entry >= m_shape.sdxRecords) return;
    if (!m_sdxWindow) {
        if (m_shape.sdxOpen) {
            out.seg = EntryRead::Seg::RecordUnreadable;
            out.readError = m_sdxOpenError;
        }
        return;
    }
    if (!SdxFile::ReadRecord(m_sdxWindow, out.entry, out.sdx)) {
        out.seg = EntryRead::Seg::RecordUnreadable;
        out.readError = m_sdxWindow.Error();
        return;
    }
    out.seg = EntryRead::Seg::Recorded;
    if (!m_sgmWindow) {
        if (m_shape.sgmOpen && out.record == R::Ok) {
            out.block = B::ReadFailed;
            out.readError = m_sgmOpenError;
        }
        return;
    }
    const std::int32_t at = out.sdx.sgmOffset;
    if (at < 0 || at >= m_shape.sgmSize) {
        out.block = B::OffsetOutside;
        return;
    }
    if (out.record != R::Ok) {
        out.block = B::Skipped;
        return;
    }
    // The block is parsed over as many bytes as the largest block within the
    // capacities takes (or the file has): the same bytes wherever the window starts.
    const auto have = static_cast<std::size_t>(std::min<std::int64_t>(kMaxSgmBlockBytes, m_shape.sgmSize - at));
    std::size_t avail = 0;
    const std::uint8_t* block = m_sgmWindow.Fetch(at, have, avail);
    if (!block || avail < have) {
        out.block = B::ReadFailed;
        out.readError = m_sgmWindow.Error();
        return;
    }
    out.block = B::Parsed;
    SgmFile::ParseBlockInto(block, have, 0, out.parsed);
    if (out.parsed.end != SgmBlock::End::Complete) return;
    out.groups.resize(out.parsed.characters.size());
    for (std::size_t k = 0; k < out.parsed.characters.size(); ++k) out.groups[k] = out.parsed.characters[k].strokes;
    out.hasGroups = true;
}

}  // namespace virko
