#include "CollectionReader.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "formats/IdxFile.h"

namespace virko {

namespace {

// The most bytes a record within the capacities can take.
constexpr std::size_t kMaxRecordBytes = 1 + kMaxContentBytes + 6 + 6 * kMaxMarks + kMaxStrokes * (2 + 4 * kMaxStrokePoints);
// Bytes of a record read at first: most records are a few kilobytes.
constexpr std::size_t kFirstRead = 16 * 1024;
// Index entries are read this many at a time.
constexpr std::int64_t kEntryChunk = 4096;

}  // namespace

std::int64_t CollectionShape::Fits() const {
    return idxSize >= static_cast<std::int64_t>(kIdxHeaderSize)
               ? (idxSize - static_cast<std::int64_t>(kIdxHeaderSize)) / static_cast<std::int64_t>(kIdxEntrySize)
               : 0;
}

CollectionShape CollectionShape::Measure(const std::string& indexPath) {
    CollectionShape s;
    s.set = DeriveFileSet(indexPath);
    CFile idx, dat;
    s.idxError = CFile::Open(s.set.idxPath, CFile::Mode::ReadOnly, idx);
    if (s.idxError) return s;
    s.idxOpen = true;
    s.datError = CFile::Open(s.set.datPath, CFile::Mode::ReadOnly, dat);
    s.datOpen = !s.datError;
    s.idxSize = idx.Size();
    s.datSize = s.datOpen ? dat.Size() : 0;

    std::uint8_t head[kIdxHeaderSize];
    s.countRead = s.idxSize >= static_cast<std::int64_t>(kIdxHeaderSize) && idx.ReadAt(0, head, kIdxHeaderSize);
    if (!s.countRead) return s;
    IdxFile::Validate(head, kIdxHeaderSize, &s.count);
    s.entries = s.count < 0 || s.count > s.Fits() ? s.Fits() : s.count;
    if (!s.set.hasSegmentation) return s;

    CFile sdx, sgm;
    if (auto error = CFile::Open(s.set.sdxPath, CFile::Mode::ReadOnly, sdx)) {
        // Missing, it is not recorded yet; there but unreadable, it is a fault.
        if (error->failure != IoFailure::NotFound) s.sdxError = error;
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
    if (CFile::Open(m_shape.set.idxPath, CFile::Mode::ReadOnly, m_idx)) return false;
    // A file that opened when the collection was measured may not open now:
    // then every read of it fails, with the reason it did not open.
    auto open = [](bool opened, const std::string& path, CFile& f) {
        const std::optional<IoError> error = opened ? CFile::Open(path, CFile::Mode::ReadOnly, f) : std::nullopt;
        return error ? (error->sysError ? error->sysError : EIO) : 0;
    };
    m_datOpenError = open(m_shape.datOpen, m_shape.set.datPath, m_dat);
    m_sdxOpenError = open(m_shape.sdxOpen, m_shape.set.sdxPath, m_sdx);
    m_sgmOpenError = open(m_shape.sgmOpen, m_shape.set.sgmPath, m_sgm);
    return true;
}

bool CollectionReader::ReadEntry(std::int64_t i, IdxStruct& e) {
    if (m_chunkFirst < 0 || i < m_chunkFirst || i >= m_chunkFirst + kEntryChunk) {
        m_chunkFirst = i;
        const std::int64_t count = std::min(kEntryChunk, m_last - m_chunkFirst);
        m_chunk.resize(static_cast<std::size_t>(count) * kIdxEntrySize);
        if (!m_idx.ReadAt(IdxEntryAt(m_chunkFirst), m_chunk.data(), m_chunk.size())) {
            m_chunkFirst = -1;
            return false;
        }
    }
    e = IdxFile::EntryAt(m_chunk.data() + static_cast<std::size_t>(i - m_chunkFirst) * kIdxEntrySize);
    return true;
}

bool CollectionReader::Next(EntryRead& out) {
    if (m_bFailed || m_next >= m_last) return false;
    out.entry = m_next;
    out.record = EntryRead::Record::NotRead;
    out.word = nullptr;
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
    if (!m_dat) {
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
    // A few kilobytes first, and all a record can take only when it runs on.
    const auto most = static_cast<std::size_t>(std::min<std::int64_t>(kMaxRecordBytes, m_shape.datSize - at));
    if (!m_word) m_word = std::make_unique<CurrentWord>();
    DatFile::Decode decoded = DatFile::Decode::Truncated;
    std::size_t want = std::min<std::size_t>(most, kFirstRead);
    for (;; want = most) {
        m_record.resize(want);
        errno = 0;
        if (!m_dat.ReadAt(at, m_record.data(), want)) {
            out.record = R::ReadFailed;
            out.readError = errno ? errno : EIO;
            return;
        }
        // The application's own decoder: what it refuses is refused here.
        decoded = DatFile::DecodeRecord(m_record.data(), want, 0, *m_word);
        if (decoded != DatFile::Decode::Truncated || want == most) break;
    }
    switch (decoded) {
        case DatFile::Decode::Ok:
            out.record = R::Ok;
            out.word = m_word.get();
            break;
        case DatFile::Decode::OverCapacity:
            out.record = R::OverCapacity;
            DatFile::CheckRecord(m_record.data(), want, 0, nullptr, &out.capacity);
            break;
        default: out.record = R::Truncated; break;
    }
    ReadSegmentation(out);
}

void CollectionReader::ReadSegmentation(EntryRead& out) {
    using B = EntryRead::Block;
    if (out.entry >= m_shape.sdxRecords) return;
    if (!m_sdx) {
        if (m_shape.sdxOpen) {
            out.seg = EntryRead::Seg::RecordUnreadable;
            out.readError = m_sdxOpenError;
        }
        return;
    }
    errno = 0;
    if (!SdxFile::ReadRecord(m_sdx, static_cast<std::int32_t>(out.entry), out.sdx)) {
        out.seg = EntryRead::Seg::RecordUnreadable;
        out.readError = errno ? errno : EIO;
        return;
    }
    out.seg = EntryRead::Seg::Recorded;
    if (!m_sgm) {
        if (m_shape.sgmOpen && out.word) {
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
    if (!out.word) {
        out.block = B::Skipped;
        return;
    }
    // The block at once: as much as the largest block within the capacities takes.
    const auto have = static_cast<std::size_t>(std::min<std::int64_t>(kMaxSgmBlockBytes, m_shape.sgmSize - at));
    m_block.resize(have);
    errno = 0;
    if (!m_sgm.ReadAt(at, m_block.data(), have)) {
        out.block = B::ReadFailed;
        out.readError = errno ? errno : EIO;
        return;
    }
    out.block = B::Parsed;
    out.parsed = SgmFile::ParseBlock(m_block.data(), have, 0);
    if (out.parsed.end != SgmBlock::End::Complete) return;
    out.groups.resize(out.parsed.characters.size());
    for (std::size_t k = 0; k < out.parsed.characters.size(); ++k) out.groups[k] = out.parsed.characters[k].strokes;
    out.hasGroups = true;
}

}  // namespace virko
