/*
 * Writes a new collection from front to back: each word goes to the data file with an entry in the
 * index, and its boxes to the SGM file with a record in the SDX file. Create comes first, then the
 * calls that add, then Finish, which stores the counts and gives the files their names. Bytes wait
 * in a buffer per file and are written in large pieces, while a length per file, waiting bytes
 * included, supplies the offsets that entries and records hold. A failed write drops all four
 * files, and adding or finishing is refused from then on.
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

std::optional<IoError> CollectionWriter::Failed(const Out& out) {
    // Taken before Abandon, which may change errno and replaces the file the path comes from. An
    // errno of 0 becomes EIO, so the error still carries a reason.
    const int err = errno ? errno : EIO;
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
}

std::optional<IoError> CollectionWriter::Flush(Out& out) {
    if (out.pending.empty()) return std::nullopt;
    if (auto error = out.file.Write(out.pending.data(), out.pending.size())) {
        Abandon();
        return error;
    }
    // The counts Finish stores are not added here: they overwrite bytes already counted.
    m_nWritten += static_cast<std::int64_t>(out.pending.size());
    out.pending.clear();
    return std::nullopt;
}

std::optional<IoError> CollectionWriter::Put(Out& out, const std::uint8_t* data, std::size_t n) {
    out.pending.insert(out.pending.end(), data, data + n);
    // Counted before the bytes reach the file, so the next offset is right whether or not a flush
    // happened.
    out.length += static_cast<std::int64_t>(n);
    return out.pending.size() >= kFlushAt ? Flush(out) : std::nullopt;
}

std::optional<IoError> CollectionWriter::Create(const FileSet& set, Parts parts, Existing existing) {
    m_parts = parts;
    m_existing = existing;
    // Every name is judged before anything is written.
    std::vector<std::pair<Out*, const std::string*>> files;
    // A part not asked for is never created, and the loops below and in Finish pass over it
    // because its File() tests false.
    if (parts.words) files.insert(files.end(), {{&m_idx, &set.idxPath}, {&m_dat, &set.datPath}});
    if (parts.segmentation) files.insert(files.end(), {{&m_sdx, &set.sdxPath}, {&m_sgm, &set.sgmPath}});
    for (auto [out, path] : files) {
        if (auto error = out->file.Create(*path, existing)) {
            Abandon();
            return error;
        }
    }
    // Until Finish the counts say there is nothing, from the start.
    const std::vector<std::uint8_t> noCount = IdxFile::CountBytes(0);
    // Only these two begin with a count. The data and SGM files have no header, so their first
    // offset is 0.
    for (Out* out : {&m_idx, &m_sdx}) {
        if (!out->file.File()) continue;
        if (auto error = Put(*out, noCount.data(), noCount.size())) return error;
        if (auto error = Flush(*out)) return error;
    }
    return std::nullopt;
}

std::optional<IoError> CollectionWriter::AddSegmentation(std::int32_t oswNumber, const std::vector<std::uint8_t>& block) {
    if (m_bFailed || !m_sdx.file.File() || !m_sgm.file.File()) return IoError{IoFailure::Failed, EBADF, {}};
    // An offset equal to the limit still fits its field, but the number of records must stay below
    // it, as one more is about to be counted.
    if (m_sgm.length > kMaxOffset || m_nRecords >= kMaxOffset)
        return IoError{IoFailure::TooLarge, EFBIG, m_sgm.file.FinalPath()};
    SdxRecord rec;
    rec.oswNumber = oswNumber;
    rec.ordinal = static_cast<std::int32_t>(m_nRecords);
    // Read before Put moves the length on. After blocks of 40 and 60 bytes, the third record gets
    // ordinal 2 and offset 100.
    rec.sgmOffset = static_cast<std::int32_t>(m_sgm.length);
    if (auto error = Put(m_sgm, block.data(), block.size())) return error;
    const std::vector<std::uint8_t> bytes = rec.Encode();
    if (auto error = Put(m_sdx, bytes.data(), bytes.size())) return error;
    ++m_nRecords;
    return std::nullopt;
}

template <class PutRecord>
std::optional<IoError> CollectionWriter::AddEntry(std::int32_t oswNumber, const SgmWord* block, std::uint8_t state,
                                                  PutRecord put) {
    // Record k of the SDX file belongs to entry k, so once a word came without a block, a later
    // word may not bring one.
    if (m_bFailed || !m_idx.file.File() || !m_dat.file.File() || (block && (!m_parts.segmentation || m_bBlocksEnded)))
        return IoError{IoFailure::Failed, EBADF, {}};
    if (m_dat.length > kMaxOffset || m_nEntries >= kMaxOffset)
        return IoError{IoFailure::TooLarge, EFBIG, m_dat.file.FinalPath()};
    std::uint8_t entry[kIdxEntrySize];
    // Filled in before put runs, since put advances the data length that is this record's offset.
    IdxFile::StoreEntry(entry, {state, oswNumber, static_cast<std::int32_t>(m_nEntries),
                                static_cast<std::int32_t>(m_dat.length)});
    if (auto error = put()) return error;
    if (auto error = Put(m_idx, entry, kIdxEntrySize)) return error;
    ++m_nEntries;
    if (!block) {
        m_bBlocksEnded = true;
        return std::nullopt;
    }
    return AddSegmentation(oswNumber, block->Encode());
}

std::optional<IoError> CollectionWriter::AddWord(const std::vector<std::uint8_t>& record, std::int32_t oswNumber,
                                                 const SgmWord* block, std::uint8_t state) {
    return AddEntry(oswNumber, block, state, [&] { return Put(m_dat, record.data(), record.size()); });
}

std::optional<IoError> CollectionWriter::AddWord(const WordRecord& record, std::int32_t oswNumber,
                                                 const SgmWord* block, std::uint8_t state) {
    return AddEntry(oswNumber, block, state, [&]() -> std::optional<IoError> {
        // Encodes straight into the waiting bytes, without a buffer between, so it must do Put's
        // work itself: advance the length and flush at the threshold.
        const std::size_t n = record.EncodedSize(), at = m_dat.pending.size();
        m_dat.pending.resize(at + n);
        record.EncodeTo(m_dat.pending.data() + at);
        m_dat.length += static_cast<std::int64_t>(n);
        return m_dat.pending.size() >= kFlushAt ? Flush(m_dat) : std::nullopt;
    });
}

std::optional<IoError> CollectionWriter::Finish() {
    if (m_bFailed) return IoError{IoFailure::Failed, EIO, {}};
    const std::vector<std::uint8_t> entries = IdxFile::CountBytes(static_cast<std::int32_t>(m_nEntries));
    const std::vector<std::uint8_t> records = IdxFile::CountBytes(static_cast<std::int32_t>(m_nRecords));
    // The buffers are emptied before the counts are stored, so a count above zero is written only
    // after everything it counts.
    for (Out* out : {&m_dat, &m_idx, &m_sgm, &m_sdx}) {
        if (!out->file.File()) continue;
        if (auto error = Flush(*out)) return error;
    }
    for (auto [out, count] : {std::pair{&m_idx, &entries}, std::pair{&m_sdx, &records}}) {
        if (!out->file.File()) continue;
        if (!out->file.File().WriteAt(0, count->data(), count->size())) return Failed(*out);
    }
    // What an index points at reaches its name first. Each file is on the disk before it is named.
    struct Named {
        std::string path;
        FileIdentity identity;
    };
    std::vector<Named> named;
    for (Out* out : {&m_dat, &m_idx, &m_sgm, &m_sdx}) {
        if (!out->file.File()) continue;
        // Kept to recognise the file later: if publishing the SGM file fails, the data and index
        // names are removed only while they still lead to these same files.
        const FileIdentity identity = out->file.File().Identity();
        if (auto error = out->file.Publish(true)) {
            // What this writer named is taken back where it made the name new and the name is still its file.
            for (const Named& n : named) {
                const std::optional<FileIdentity> now = IdentityOf(n.path);
                if (m_existing == Existing::Refuse && now && now->device == n.identity.device &&
                    now->inode == n.identity.inode)
                    RemoveFile(n.path);
            }
            Abandon();
            return error;
        }
        named.push_back({out->file.FinalPath(), identity});
    }
    return std::nullopt;
}

}  // namespace virko
