/*
 * Writes the index, data, SDX and SGM files of a collection in one forward pass, each through a
 * buffer that is flushed at 1 MiB. Create takes the journal and the lock and starts the files with
 * a zero count, AddWord and AddSegmentation append, and Finish flushes, fills in the counts and
 * commits. Offsets and ordinals come from running lengths and counters, not from reading the files
 * back. A failed write abandons all four files at once, and the failed flag then refuses further
 * words and Finish.
 */
#include "CollectionWriter.h"

#include <cerrno>
#include <string>
#include <utility>

#include "formats/IdxFile.h"
#include "formats/SdxFile.h"

namespace virko {

namespace {

// Pending bytes of a file are written once they reach this many.
constexpr std::size_t kFlushAt = 1 << 20;
// Offsets are signed 32-bit fields.
constexpr std::int64_t kMaxOffset = 0x7FFFFFFF;

}  // namespace

// The system error and the path are copied before Abandon, which puts a fresh NewFile in place of
// `out.file` and so loses both. A write that failed with no system error recorded is told as a
// short write.
std::optional<Error> CollectionWriter::Failed(Out& out) {
    const SysError err = out.file.File().LastError() ? out.file.File().LastError() : ShortWrite();
    const std::string path = out.file.FinalPath();
    Abandon();
    return ErrorFromSystem(err, path);
}

void CollectionWriter::Abandon() {
    m_bFailed = true;
    for (Out* out : {&m_idx, &m_dat, &m_sdx, &m_sgm}) {
        out->file = NewFile();  // its temporary file removed
        out->pending.clear();
    }
    m_change.Abandon();  // undone: its journal goes
    m_lock.Close();
}

std::optional<Error> CollectionWriter::Flush(Out& out) {
    if (out.pending.empty()) return std::nullopt;
    if (auto error = out.file.Write(out.pending.data(), out.pending.size())) {
        Abandon();
        return error;
    }
    m_nWritten += static_cast<std::int64_t>(out.pending.size());
    out.pending.clear();
    return std::nullopt;
}

// The length grows with the bytes still pending, so it is the file offset at which the next bytes
// will land. The buffer may pass the flush mark by one piece: with 1,048,570 bytes pending, a
// piece of 20 makes 1,048,590, and all of them are written.
std::optional<Error> CollectionWriter::Put(Out& out, const std::uint8_t* data, std::size_t n) {
    out.pending.insert(out.pending.end(), data, data + n);
    out.length += static_cast<std::int64_t>(n);
    return out.pending.size() >= kFlushAt ? Flush(out) : std::nullopt;
}

std::optional<Error> CollectionWriter::Create(const FileSet& set, Parts parts, Existing existing) {
    m_parts = parts;
    m_existing = existing;
    std::vector<std::pair<Out*, const std::string*>> files;
    // Files of a part not asked for are never created, and the later loops pass over them by
    // testing `file.File()`.
    if (parts.words) files.insert(files.end(), {{&m_idx, &set.idxPath}, {&m_dat, &set.datPath}});
    if (parts.segmentation) files.insert(files.end(), {{&m_sdx, &set.sdxPath}, {&m_sgm, &set.sgmPath}});
    // The collection's journal first: no other writer, and what a writer
    // killed before left at these names is undone.
    FileSet journaled = set;
    if (journaled.idxPath.empty() && journaled.sdxPath.size() > 4)
        journaled.idxPath = ReplaceExtension(journaled.sdxPath, ".IDX");
    if (auto error = m_change.Begin(journaled)) {
        Abandon();
        return error;
    }
    // A window that has the collection open holds its index; it is not replaced behind it.
    if (existing == Existing::Replace && parts.words &&
        !CFile::Open(set.idxPath, CFile::Mode::ReadOnly, m_lock) && m_lock.TryLock() != CFile::Lock::Held) {
        // An index that cannot be opened, such as one not there yet, needs no lock and lets the
        // writer go on. One that opens must also give its lock, which `m_lock` then keeps until
        // Finish or Abandon.
        Abandon();
        return FileError(ErrorCode::HeldByAnother, set.idxPath);
    }
    // Nobody else writes these names now: what a killed writer left beside them goes.
    for (auto [out, path] : files) {
        for (const std::string& p : {*path, BackupPathOf(*path)}) {
            if (auto error = RemoveTemporariesOf(p)) {
                Abandon();
                return error;
            }
        }
    }
    // Every name is judged before anything is written.
    for (auto [out, path] : files) {
        if (auto error = out->file.Create(*path, existing)) {
            Abandon();
            return error;
        }
    }
    // Until Finish the counts say there is nothing, from the start.
    const std::vector<std::uint8_t> noCount = IdxFile::CountBytes(0);
    for (Out* out : {&m_idx, &m_sdx}) {
        if (!out->file.File()) continue;
        // Flushed at once so that the count's bytes exist at the head of the file, where Finish
        // overwrites them.
        if (auto error = Put(*out, noCount.data(), noCount.size())) return error;
        if (auto error = Flush(*out)) return error;
    }
    return std::nullopt;
}

std::optional<Error> CollectionWriter::AddSegmentation(std::int32_t oswNumber, const std::vector<std::uint8_t>& block) {
    if (m_bFailed || !m_sdx.file.File() || !m_sgm.file.File()) return FileError(ErrorCode::SystemFailed, std::string(), EBADF);
    // Only where a block starts must fit the field: one that starts at 0x7FFFFFFF is still taken.
    // The record count is stopped one short, so ordinals end at 0x7FFFFFFE and the count itself
    // still fits 32 bits.
    if (m_sgm.length > kMaxOffset || m_nRecords >= kMaxOffset)
        return FileError(ErrorCode::FileTooLarge, m_sgm.file.FinalPath(), EFBIG);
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

template <class PutRecord>
std::optional<Error> CollectionWriter::AddEntry(std::int32_t oswNumber, const SgmWord* block, std::uint8_t state,
                                                  PutRecord put) {
    if (m_bFailed || !m_idx.file.File() || !m_dat.file.File() || (block && (!m_parts.segmentation || m_bBlocksEnded)))
        return FileError(ErrorCode::SystemFailed, std::string(), EBADF);
    if (m_dat.length > kMaxOffset || m_nEntries >= kMaxOffset)
        return FileError(ErrorCode::FileTooLarge, m_dat.file.FinalPath(), EFBIG);
    // Made before `put` runs, because `put` moves the data length past this record and the entry
    // needs its start. With 300 bytes in the data file, a record of 40 gets offset 300 and the
    // next one 340.
    const auto entry = IdxFile::EntryBytes({state, oswNumber, static_cast<std::int32_t>(m_nEntries),
                                            static_cast<std::int32_t>(m_dat.length)});
    if (auto error = put()) return error;
    if (auto error = Put(m_idx, entry.data(), entry.size())) return error;
    ++m_nEntries;
    if (!block) {
        m_bBlocksEnded = true;
        return std::nullopt;
    }
    return AddSegmentation(oswNumber, block->Encode());
}

std::optional<Error> CollectionWriter::AddWord(const std::vector<std::uint8_t>& record, std::int32_t oswNumber,
                                                 const SgmWord* block, std::uint8_t state) {
    return AddEntry(oswNumber, block, state, [&] { return Put(m_dat, record.data(), record.size()); });
}

std::optional<Error> CollectionWriter::AddWord(const WordRecord& record, std::int32_t oswNumber,
                                                 const SgmWord* block, std::uint8_t state) {
    return AddEntry(oswNumber, block, state, [&]() -> std::optional<Error> {
        const std::size_t n = record.EncodedSize(), at = m_dat.pending.size();
        // The pointer is taken after the resize, which may move the buffer. Put is passed by here,
        // so the length and the flush mark have to be dealt with by hand.
        m_dat.pending.resize(at + n);
        record.EncodeTo(m_dat.pending.data() + at);
        m_dat.length += static_cast<std::int64_t>(n);
        return m_dat.pending.size() >= kFlushAt ? Flush(m_dat) : std::nullopt;
    });
}

std::optional<Error> CollectionWriter::Finish() {
    if (m_bFailed) return FileError(ErrorCode::SystemFailed, std::string(), EIO);
    const std::vector<std::uint8_t> entries = IdxFile::CountBytes(static_cast<std::int32_t>(m_nEntries));
    const std::vector<std::uint8_t> records = IdxFile::CountBytes(static_cast<std::int32_t>(m_nRecords));
    // The buffers are all emptied before a count is written, so a file does not get its final
    // count while entries are still pending.
    for (Out* out : {&m_dat, &m_idx, &m_sgm, &m_sdx}) {
        if (!out->file.File()) continue;
        if (auto error = Flush(*out)) return error;
    }
    for (auto [out, count] : {std::pair{&m_idx, &entries}, std::pair{&m_sdx, &records}}) {
        if (!out->file.File()) continue;
        if (!out->file.File().WriteAt(0, count->data(), count->size())) return Failed(*out);
    }
    // All of them at their names as one change, the index last.
    for (Out* out : {&m_dat, &m_sgm, &m_sdx, &m_idx}) {
        if (!out->file.File()) continue;
        if (auto error = m_change.Publish(out->file)) {
            Abandon();
            return error;
        }
    }
    Change::Result done = m_change.Commit();
    if (done.error) {
        const Error error = *done.error;
        m_bPending = done.pending;
        Abandon();
        return error;
    }
    m_warnings = std::move(done.warnings);
    // Let go only after the commit, so the old index stays locked while the new files take their
    // names.
    m_lock.Close();
    return std::nullopt;
}

}  // namespace virko
