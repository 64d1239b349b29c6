#include "CollectionWriter.h"

#include <cerrno>

#include "formats/IdxFile.h"
#include "formats/SdxFile.h"

namespace virko {

namespace {

// Pending bytes of a file are written once they reach this many.
constexpr std::size_t kFlushAt = 1 << 20;
// Offsets are signed 32-bit fields.
constexpr std::int64_t kMaxOffset = 0x7FFFFFFF;

}  // namespace

std::optional<IoError> CollectionWriter::Failed(const Out& out) {
    m_bFailed = true;
    return ErrorFromSystem(errno ? errno : EIO, out.file.Path());
}

std::optional<IoError> CollectionWriter::Flush(Out& out) {
    if (out.pending.empty()) return std::nullopt;
    const std::int64_t at = out.length - static_cast<std::int64_t>(out.pending.size());
    if (!out.file.WriteAt(at, out.pending.data(), out.pending.size())) return Failed(out);
    m_nWritten += static_cast<std::int64_t>(out.pending.size());
    out.pending.clear();
    return std::nullopt;
}

std::optional<IoError> CollectionWriter::Put(Out& out, const std::uint8_t* data, std::size_t n) {
    out.pending.insert(out.pending.end(), data, data + n);
    out.length += static_cast<std::int64_t>(n);
    return out.pending.size() >= kFlushAt ? Flush(out) : std::nullopt;
}

std::optional<IoError> CollectionWriter::Create(const FileSet& set, Parts parts, Existing existing) {
    m_parts = parts;
    const CFile::Mode mode = existing == Existing::Replace ? CFile::Mode::Replace : CFile::Mode::CreateNew;
    const std::vector<std::uint8_t> noCount = IdxFile::CountBytes(0);
    auto create = [&](Out& out, const std::string& path, bool counted) -> std::optional<IoError> {
        if (auto error = CFile::Open(path, mode, out.file)) {
            m_bFailed = true;
            return error;
        }
        // Until Finish the count says there is nothing, from the start.
        if (!counted) return std::nullopt;
        if (auto error = Put(out, noCount.data(), noCount.size())) return error;
        return Flush(out);
    };
    if (parts.words) {
        if (auto error = create(m_idx, set.idxPath, true)) return error;
        if (auto error = create(m_dat, set.datPath, false)) return error;
    }
    if (parts.segmentation) {
        if (auto error = create(m_sdx, set.sdxPath, true)) return error;
        if (auto error = create(m_sgm, set.sgmPath, false)) return error;
    }
    return std::nullopt;
}

std::optional<IoError> CollectionWriter::AddSegmentation(std::int32_t oswNumber, const std::vector<std::uint8_t>& block) {
    if (m_bFailed || !m_sdx.file || !m_sgm.file) return IoError{IoFailure::Failed, EBADF, {}};
    if (m_sgm.length > kMaxOffset || m_nRecords >= kMaxOffset) return IoError{IoFailure::TooLarge, EFBIG, m_sgm.file.Path()};
    SdxRecord rec;
    rec.oswNumber = oswNumber;
    rec.ordinal = static_cast<std::int32_t>(m_nRecords);
    rec.sgmOffset = static_cast<std::int32_t>(m_sgm.length);
    if (auto error = Put(m_sgm, block.data(), block.size())) return error;
    const std::vector<std::uint8_t> bytes = rec.Encode();
    if (auto error = Put(m_sdx, bytes.data(), bytes.size())) return error;
    ++m_nRecords;
    return std::nullopt;
}

std::optional<IoError> CollectionWriter::AddWord(const std::vector<std::uint8_t>& record, std::int32_t oswNumber,
                                                 const SgmWord* block, std::uint8_t state) {
    if (m_bFailed || !m_idx.file || !m_dat.file || (m_parts.segmentation && !block))
        return IoError{IoFailure::Failed, EBADF, {}};
    if (m_dat.length > kMaxOffset || m_nEntries >= kMaxOffset) return IoError{IoFailure::TooLarge, EFBIG, m_dat.file.Path()};
    std::uint8_t entry[kIdxEntrySize];
    IdxFile::StoreEntry(entry, {state, oswNumber, static_cast<std::int32_t>(m_nEntries),
                                static_cast<std::int32_t>(m_dat.length)});
    if (auto error = Put(m_dat, record.data(), record.size())) return error;
    if (auto error = Put(m_idx, entry, kIdxEntrySize)) return error;
    ++m_nEntries;
    if (m_parts.segmentation) return AddSegmentation(oswNumber, block->Encode());
    return std::nullopt;
}

std::optional<IoError> CollectionWriter::Finish() {
    if (m_bFailed) return IoError{IoFailure::Failed, EIO, {}};
    const std::vector<std::uint8_t> entries = IdxFile::CountBytes(static_cast<std::int32_t>(m_nEntries));
    const std::vector<std::uint8_t> records = IdxFile::CountBytes(static_cast<std::int32_t>(m_nRecords));
    // What the counts name, on the disk first; then the counts.
    for (Out* out : {&m_dat, &m_idx, &m_sgm, &m_sdx}) {
        if (!out->file) continue;
        if (auto error = Flush(*out)) return error;
        if (!out->file.Sync()) return Failed(*out);
    }
    for (auto [out, count] : {std::pair{&m_idx, &entries}, std::pair{&m_sdx, &records}}) {
        if (!out->file) continue;
        if (!out->file.WriteAt(0, count->data(), count->size()) || !out->file.Sync()) return Failed(*out);
    }
    for (Out* out : {&m_dat, &m_idx, &m_sgm, &m_sdx}) out->file.Close();
    return std::nullopt;
}

}  // namespace virko
