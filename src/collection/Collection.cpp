#include "Collection.h"

#include <algorithm>
#include <vector>

#include "collection/Change.h"
#include "formats/IdxFile.h"
#include "formats/SdxFile.h"
#include "formats/WordRecord.h"

namespace virko {

namespace {

// Sizes and offsets are kept in signed 32 bits, as the formats hold them.
constexpr std::uint64_t kMaxLoadedFile = 0x7FFFFFFF;

// Whether the open descriptor is still the file that the path names.
bool StillNamed(const CFile& f, const std::string& path) {
    const std::optional<FileIdentity> now = IdentityOf(path);
    const FileIdentity held = f.Identity();
    return now && now->device == held.device && now->inode == held.inode;
}

}  // namespace

FileSet Collection::Paths() const {
    FileSet s;
    s.idxPath = m_strIdxPath;
    s.datPath = m_strDatPath;
    s.sdxPath = m_strSdxPath;
    s.sgmPath = m_strSgmPath;
    return s;
}

// ---- opening and closing ----

void Collection::Close() {
    m_fpIdx.Close();  // and with it the lock
    m_fpSdx.Close();
    m_fpSgm.Close();
    m_pIdxBuffer.reset();
    m_pDatBuffer.reset();
    m_pSgmBuffer.reset();
    m_nIdxSize = m_nDatSize = m_nSgmSize = 0;
    m_nEntryCount = 0;
    ForgetAcceptance();
    m_bSegLoaded = false;
    m_bOpen = false;
    m_bReadOnly = false;
    m_readOnlyReason.reset();
    m_idxIdentity = m_datIdentity = FileIdentity{};
    m_sdxIdentity = m_sgmIdentity = std::nullopt;
    m_writeWarnings.clear();
}

OpenOutcome Collection::Open(const OpenRequest& request) {
    Close();
    OpenOutcome out;
    m_strIdxPath = request.set.idxPath;
    m_strDatPath = request.set.datPath;
    m_strSdxPath = request.set.sdxPath;
    m_strSgmPath = request.set.sgmPath;
    m_eMode = request.mode;
    m_bSegFilesOpen = false;
    m_eSegmentation = SegmentationState::None;

    // The lock first: nothing of the set is written by a window that does not hold it.
    bool writable = false;
    bool indexMissing = false;
    if (m_eMode == OpenMode::Interactive) {
        // Files that may not be written (their permissions, a read-only medium)
        // are shown read-only, as a set another window holds is.
        if (auto refusal = WriteRefusal(request.ops ? *request.ops : CFileOps::System())) {
            m_readOnlyReason = refusal;
            out.warnings.push_back(*refusal);
        } else {
            writable = TakeLock(out, indexMissing);
        }
        // A change that stopped half way is undone before anything is read,
        // also when it had put the index in place and took it away again.
        for (int again = 0; writable && again < 3; ++again) {
            if (auto error = RecoverChange(out)) {
                Close();
                out.error = std::move(error);
                out.warnings.clear();
                return out;
            }
            if (StillNamed(m_fpIdx, m_strIdxPath)) break;
            m_fpIdx.Close();
            writable = TakeLock(out, indexMissing);
        }
        if (!writable && indexMissing) {
            // A new collection's change that stopped before its index took
            // the name: undone by whoever opens that name first.
            if (auto error = RecoverChange(out)) {
                Close();
                out.error = std::move(error);
                out.warnings.clear();
                return out;
            }
        }
    }
    m_bReadOnly = !writable;
    if (!writable) {
        // What may not write never shows a change half made.
        if (auto error = RefuseUnfinishedChange()) {
            Close();
            out.error = std::move(error);
            out.warnings.clear();
            return out;
        }
    }

    auto fail = [&](Error error) {
        Close();
        out.error = std::move(error);
        out.warnings.clear();
        return out;
    };
    if (request.set.hasSegmentation) {
        const std::optional<Error> error =
            writable ? OpenSegmentationForRecording(request.createSdx, out) : ProbeSegmentation();
        if (error) return fail(*error);
    }
    if (auto error = LoadFileSet(out)) return fail(*error);
    // A record for every word is complete too, however many words there are.
    if (m_eSegmentation == SegmentationState::Recording && m_nSdxCount > 0 && m_nSdxCount == m_nEntryCount) {
        if (auto error = LoadCompleteSegmentation()) return fail(*error);
    }
    m_bOpen = true;
    return out;
}

std::optional<Error> Collection::WriteRefusal(CFileOps& ops) const {
    // Each file that is there, and the folder of the file it names (a rewrite
    // makes its temporary file and its backup there).
    for (const std::string* path : {&m_strIdxPath, &m_strDatPath, &m_strSdxPath, &m_strSgmPath}) {
        if (path->empty()) continue;
        std::string file;
        if (ResolveLinks(*path, file, ops)) continue;  // the open says what is wrong with it
        const std::string::size_type slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file.substr(0, slash);
        for (const std::string& p : {file, folder}) {
            const SysError e = ops.MayWrite(p);
            if (IsReadOnlyFileSystem(e)) return ReadOnlyMediumError(m_strIdxPath, p);
            if (IsNoPermission(e)) return NoWritePermissionError(m_strIdxPath, p);
        }
    }
    return std::nullopt;
}

bool Collection::TakeLock(OpenOutcome& out, bool& missing) {
    m_readOnlyReason.reset();
    missing = false;
    if (auto error = CFile::Open(m_strIdxPath, CFile::Mode::ReadWrite, m_fpIdx)) {
        missing = error->code == ErrorCode::FileNotFound;
        return false;
    }
    const CFile::Lock lock = m_fpIdx.TryLock();
    if (lock == CFile::Lock::Held) return true;
    m_readOnlyReason = ReadOnlyError(m_strIdxPath, lock == CFile::Lock::Failed);
    out.warnings.push_back(*m_readOnlyReason);
    return false;
}

std::optional<Error> Collection::RecoverChange(OpenOutcome& out) {
    const std::string journal = JournalPathOf(m_strIdxPath);
    for (int attempt = 0;; ++attempt) {
        const Recovery r = RecoverJournal(journal, Paths(), m_fpIdx ? &m_fpIdx : nullptr);
        if (r.error) return RecoveryFailedError(journal, *r.error);
        if (r.found == JournalState::InProgress) {
            // Another program's change, which it finishes or undoes itself.
            if (attempt > 0 || AwaitJournal(journal, kJournalWaitMs) == JournalState::InProgress)
                return ChangeInProgressError(m_strIdxPath, journal);
            continue;
        }
        if (r.rolledBack) out.warnings.push_back(ChangeRolledBackWarning(m_strIdxPath));
        // A writer that has reserved the names (a new collection being
        // imported) is writing its temporary files now.
        if (r.found == JournalState::Reserved) return std::nullopt;
        break;
    }
    // What a program that stopped left beside the files; nobody else writes them now.
    for (const std::string* path : {&m_strIdxPath, &m_strDatPath, &m_strSdxPath, &m_strSgmPath}) {
        if (path->empty()) continue;
        for (const std::string& p : {*path, BackupPathOf(*path)})
            if (auto error = RemoveTemporariesOf(p)) out.warnings.push_back(StrayTemporaryWarning(*error));
    }
    if (auto error = RemoveTemporariesOf(journal)) out.warnings.push_back(StrayTemporaryWarning(*error));
    return std::nullopt;
}

std::optional<Error> Collection::RefuseUnfinishedChange() const {
    const std::string journal = JournalPathOf(m_strIdxPath);
    switch (AwaitJournal(journal, kJournalWaitMs)) {
        case JournalState::InProgress: return ChangeInProgressError(m_strIdxPath, journal);
        case JournalState::Unfinished: return UnfinishedChangeError(m_strIdxPath, journal);
        default: return std::nullopt;
    }
}

std::optional<Error> Collection::LoadCompleteSegmentation() {
    if (!m_fpSdx) {
        if (auto error = CFile::Open(m_strSdxPath, CFile::Mode::ReadOnly, m_fpSdx)) return SegFilesFailedError(&*error);
    }
    FileBytes sgm;
    if (m_fpSgm) {
        if (auto error = m_fpSgm.ReadAll(kMaxLoadedFile, sgm)) return SegFilesFailedError(&*error);
    } else if (auto error = ReadWholeFile(m_strSgmPath, kMaxLoadedFile, Access::ReadOnly, sgm)) {
        // A missing SGM holds no block: every word shows as damaged, none wrongly.
        if (error->code != ErrorCode::FileNotFound) return SegFilesFailedError(&*error);
    }
    m_pSgmBuffer = std::move(sgm.data);
    m_nSgmSize = static_cast<std::int32_t>(sgm.size);
    m_nSgmLength = m_nSgmSize;
    m_bSegLoaded = true;
    m_eSegmentation = SegmentationState::Complete;
    TakeSegmentationIdentities();
    return std::nullopt;
}

std::optional<Error> Collection::OpenSegmentationForRecording(bool createSdx, OpenOutcome& out) {
    // The index: an empty one is a creation that did not finish, as good as missing.
    if (const auto failure = CFile::Open(m_strSdxPath, CFile::Mode::ReadWrite, m_fpSdx)) {
        // Offer to create only a file that is really missing: never truncate one that exists.
        if (PathExists(m_strSdxPath)) return SegFilesFailedError(&*failure);
        if (!createSdx) {
            out.sdxMissing = true;
            return SegFilesFailedError();
        }
        if (CFile::Open(m_strSdxPath, CFile::Mode::CreateNew, m_fpSdx)) return SegFilesFailedError();
        if (!SdxFile::WriteEmpty(m_fpSdx)) {
            // No empty file is left behind for the next open to stumble on.
            m_fpSdx.Close();
            RemoveFile(m_strSdxPath);
            return SegFilesFailedError();
        }
        m_nSdxCount = 0;
    } else if (m_fpSdx.Size() == 0) {
        if (!createSdx) {
            m_fpSdx.Close();
            out.sdxMissing = true;
            return SegFilesFailedError();
        }
        if (!SdxFile::WriteEmpty(m_fpSdx)) {
            m_fpSdx.Close();
            return SegFilesFailedError();
        }
        m_nSdxCount = 0;
    } else {
        const SdxState state = SdxFile::Probe(m_fpSdx);
        m_nSdxCount = state.countRead ? state.count : -1;  // damaged, found below
    }
    // The data: created empty when missing.
    if (auto failure = CFile::Open(m_strSgmPath, CFile::Mode::AppendRead, m_fpSgm)) return SegFilesFailedError(&*failure);
    m_bSegFilesOpen = true;

    if (m_nSdxCount == kSegmentationComplete) return LoadCompleteSegmentation();
    // Records past the count, and blocks past the last committed one, are a
    // save that was cut short: the count is the commit point. A file shorter
    // than its count is real damage, and appending to it would misplace every
    // later record.
    bool cut = false;
    const SdxState state = SdxFile::Probe(m_fpSdx);
    if (m_nSdxCount < 0 || !state.Whole() || !CutUnfinishedSave(cut)) {
        out.warnings.push_back(MakeError(ErrorCode::SdxDamaged));
        m_fpSdx.Close();
        m_fpSgm.Close();
        m_bSegFilesOpen = false;
        return std::nullopt;
    }
    if (cut) out.warnings.push_back(UnfinishedSaveWarning(m_nSdxCount));
    m_nSgmLength = m_fpSgm.Size();
    m_eSegmentation = SegmentationState::Recording;
    TakeSegmentationIdentities();
    return std::nullopt;
}

bool Collection::CutUnfinishedSave(bool& cut) {
    cut = false;
    const std::int64_t committed = SdxRecordAt(m_nSdxCount);
    if (m_fpSdx.Size() > committed) {
        if (!m_fpSdx.Truncate(committed)) return false;
        cut = true;
    }
    // The committed blocks end where the furthest of them ends.
    std::int64_t furthest = -1;
    SdxRecord rec;
    for (std::int32_t k = 0; k < m_nSdxCount; ++k) {
        if (!SdxFile::ReadRecord(m_fpSdx, k, rec)) return false;
        furthest = std::max<std::int64_t>(furthest, rec.sgmOffset);
    }
    std::int64_t end = 0;
    // A damaged last block leaves the SGM as it is: nothing is cut that might be data.
    if (furthest >= 0 && !SgmFile::BlockEnd(m_fpSgm, furthest, end)) return true;
    if (m_fpSgm.Size() > end) {
        if (!m_fpSgm.Truncate(end)) return false;
        cut = true;
    }
    return true;
}

// What an interactive open would find, without creating or writing anything:
// the same refusals, the same states, nothing recorded.
std::optional<Error> Collection::ProbeSegmentation() {
    CFile sdx;
    bool countRead = true;
    m_nSdxCount = 0;
    SdxState state;
    if (auto error = CFile::Open(m_strSdxPath, CFile::Mode::ReadOnly, sdx)) {
        // A missing index would be offered for creation, then recorded into.
        if (error->code != ErrorCode::FileNotFound || PathExists(m_strSdxPath)) return SegFilesFailedError(&*error);
    } else if (sdx.Size() == 0) {
        sdx.Close();  // as good as missing
    } else {
        state = SdxFile::Probe(sdx);
        countRead = state.countRead;
        m_nSdxCount = state.count;
    }
    CFile sgm;
    if (auto error = CFile::Open(m_strSgmPath, CFile::Mode::ReadOnly, sgm)) {
        // A missing one would be created empty; one that exists but cannot be opened refuses the set.
        if (error->code != ErrorCode::FileNotFound || PathExists(m_strSgmPath)) return SegFilesFailedError(&*error);
    }
    if (!countRead) return std::nullopt;  // damaged: opened without recording

    if (m_nSdxCount == kSegmentationComplete) {
        // A missing SGM would be created empty: it holds no block.
        m_fpSdx = std::move(sdx);
        m_fpSgm = std::move(sgm);
        return LoadCompleteSegmentation();
    }
    if (!sdx || state.Whole()) {
        // Also with the tail of an unfinished save, which an interactive open cuts off.
        m_eSegmentation = SegmentationState::Recording;
    }
    return std::nullopt;
}

std::optional<Error> Collection::LoadFileSet(OpenOutcome& out) {
    // Both files must open before either is read.
    CFile idx, dat;
    const CFile::Mode mode = m_eMode == OpenMode::ReadOnly || m_bReadOnly ? CFile::Mode::ReadOnly : CFile::Mode::ReadWrite;
    if (!m_fpIdx) {
        if (auto error = CFile::Open(m_strIdxPath, mode, idx)) return OpenFailedError(*error);
    }
    const CFile& index = m_fpIdx ? m_fpIdx : idx;
    if (auto error = CFile::Open(m_strDatPath, mode, dat)) return OpenFailedError(*error);
    // What a later write checks the files against: as they were before they were read.
    m_idxIdentity = index.Identity();
    m_datIdentity = dat.Identity();
    FileBytes idxBytes, datBytes;
    if (auto error = index.ReadAll(kMaxLoadedFile, idxBytes)) return OpenFailedError(*error);
    if (auto error = dat.ReadAll(kMaxLoadedFile, datBytes)) return OpenFailedError(*error);

    std::int32_t count = 0;
    switch (IdxFile::Validate(idxBytes.data.get(), idxBytes.size, &count)) {
        case IdxFile::Check::Ok: break;
        case IdxFile::Check::TooShort: return IdxTooShortError(static_cast<std::int64_t>(idxBytes.size));
        case IdxFile::Check::NegativeCount:
            return IdxCountMismatchError(count, static_cast<std::int64_t>(idxBytes.size));
        case IdxFile::Check::CountBeyondFile: {
            // The entries that are there are still good.
            const auto fits = static_cast<std::int32_t>(IdxEntriesFitting(static_cast<std::int64_t>(idxBytes.size)));
            out.warnings.push_back(IdxCountBeyondFileWarning(count, fits));
            count = fits;
            break;
        }
    }
    m_pIdxBuffer = std::move(idxBytes.data);
    m_pDatBuffer = std::move(datBytes.data);
    m_nIdxSize = static_cast<std::int32_t>(idxBytes.size);
    m_nDatSize = static_cast<std::int32_t>(datBytes.size);
    m_nEntryCount = count;
    ForgetAcceptance();
    // With the open, while the data is fresh in memory: no search after it
    // checks a record again, the first one neither.
    for (std::int32_t e = 0; e < m_nEntryCount; ++e)
        if (const std::optional<IdxStruct> entry = Entry(e)) CheckAndRemember(e, *entry);
    return std::nullopt;
}

// ---- entries and records ----

bool Collection::IsDeleted(std::int32_t e) const {
    const std::optional<IdxStruct> entry = Entry(e);
    return entry && (entry->state & kStateDeleted);
}

DatFile::Decode Collection::Decode(const IdxStruct& entry, CurrentWord& out) const {
    return DatFile::DecodeRecord(m_pDatBuffer.get(), static_cast<std::size_t>(m_nDatSize), entry.datOffset, out);
}

RecordInk Collection::Ink(const IdxStruct& entry) const {
    RecordInk ink;
    Ink(entry, ink);
    return ink;
}

void Collection::Ink(const IdxStruct& entry, RecordInk& out) const {
    DatFile::ReadInk(m_pDatBuffer.get(), static_cast<std::size_t>(m_nDatSize), entry.datOffset, out);
}

DatFile::Decode Collection::CheckRecord(const IdxStruct& entry) const {
    return DatFile::CheckRecord(m_pDatBuffer.get(), static_cast<std::size_t>(m_nDatSize), entry.datOffset);
}

bool Collection::CheckAndRemember(std::int32_t e, const IdxStruct& entry) const {
    const bool accepted = CheckRecord(entry) == DatFile::Decode::Ok;
    if (e < 0 || e >= m_nEntryCount) return accepted;
    // Sized on first use; never written past, should the count change without a reset.
    if (m_acceptance.size() != static_cast<std::size_t>(m_nEntryCount))
        m_acceptance.assign(static_cast<std::size_t>(m_nEntryCount), kUnchecked);
    m_acceptance[static_cast<std::size_t>(e)] = accepted ? kAccepted : kRefused;
    return accepted;
}

// ---- segmentation ----

namespace {

// What a word's block read as says, for the word at `word` (from 1).
std::optional<Error> BlockError(SgmFile::Read r, std::int32_t word) {
    switch (r) {
        case SgmFile::Read::Ok: break;
        case SgmFile::Read::CountMismatch: return MakeError(ErrorCode::SgmCountMismatch);
        case SgmFile::Read::IndexMismatch: return MakeError(ErrorCode::SgmIndexMismatch);
        case SgmFile::Read::Damaged: return SgmDamagedError(word);
    }
    return std::nullopt;
}

// What is said of a record that cannot be decoded, for the word at `word` (from 1).
std::optional<Error> RecordError(DatFile::Decode r, std::int32_t word, std::int32_t datOffset) {
    switch (r) {
        case DatFile::Decode::Ok: break;
        case DatFile::Decode::OffsetOutside: return RecordOutsideError(word, datOffset);
        case DatFile::Decode::Truncated: return RecordTruncatedError(word);
        case DatFile::Decode::OverCapacity: return RecordOverCapacityError(word);
    }
    return std::nullopt;
}

// A box of `word` lists each of the word's strokes once at most.
bool StrokesOfTheWord(const std::vector<std::int32_t>& strokes, const CurrentWord& word) {
    const std::int32_t has = std::min<std::int32_t>(word.strokeCount, kMaxStrokes);
    std::vector<bool> listed(static_cast<std::size_t>(std::max(has, 0)), false);
    for (const std::int32_t s : strokes) {
        if (s < 0 || s >= has || listed[static_cast<std::size_t>(s)]) return false;
        listed[static_cast<std::size_t>(s)] = true;
    }
    return true;
}

}  // namespace

bool Collection::HasRecord(const IdxStruct& entry) const {
    if (m_bSegLoaded) return true;
    return m_eSegmentation == SegmentationState::Recording && entry.idxNumber >= 0 && entry.idxNumber < m_nSdxCount;
}

ShownWord Collection::ReadWord(const IdxStruct& entry, std::int32_t word, CurrentWord& out) const {
    ShownWord shown;
    const DatFile::Decode r = Decode(entry, out);
    shown.refused = r != DatFile::Decode::Ok;
    shown.error = RecordError(r, word, entry.datOffset);
    const std::int32_t count = CharCountOf(out);
    shown.boxes.resize(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
        shown.boxes[static_cast<std::size_t>(k)].charIndex = k;
        shown.boxes[static_cast<std::size_t>(k)].charCode = CharCodeOf(out, k);
    }
    // A word with its record shows its boxes: in a complete set and, gone
    // back to, in one being recorded.
    shown.recordShown = !shown.refused && HasRecord(entry);
    if (!shown.recordShown) return shown;
    StoredBoxes stored = BoxesOf(entry, word, count, out.strokeCount);
    // The characters read before a fault are shown; a character that lists a
    // stroke the word does not have, or one twice, is a fault too.
    const std::size_t read = std::min(stored.word.characters.size(), shown.boxes.size());
    for (std::size_t k = 0; k < read; ++k) {
        SgmCharacter& c = stored.word.characters[k];
        if (!StrokesOfTheWord(c.strokes, out)) {
            shown.error = SgmDamagedError(word);
            return shown;
        }
        shown.boxes[k].rect = {c.left, c.top, c.right, c.bottom};
        shown.boxes[k].strokes = std::move(c.strokes);
    }
    shown.error = std::move(stored.error);
    return shown;
}

StoredBoxes Collection::BoxesOf(const IdxStruct& entry, std::int32_t word, std::int32_t charCount,
                                std::int32_t strokeCount) const {
    if (m_eSegmentation == SegmentationState::Recording) return RecordedBoxesOf(entry, word, charCount, strokeCount);
    StoredBoxes out;
    // A set of the complete count reads as it always has; one with a record
    // for every word reads the record of any word it has.
    const bool classic = m_nSdxCount == kSegmentationComplete;
    const std::int32_t records = classic ? kSegmentationComplete : m_nSdxCount;
    if (entry.idxNumber < 0 || entry.idxNumber >= records || (classic && entry.oswNumber > kSegmentationComplete)) {
        out.error = MakeError(ErrorCode::SgmOutOfRange);
        return out;
    }
    SdxRecord rec;
    if (!SdxFile::ReadRecord(m_fpSdx, entry.idxNumber, rec)) {
        out.error = SdxRecordMissingError(word);
        return out;
    }
    out.error = BlockError(SgmFile::ReadWord(m_pSgmBuffer.get(), static_cast<std::size_t>(m_nSgmSize), rec.sgmOffset,
                                             charCount, strokeCount, out.word),
                           word);
    return out;
}

StoredBoxes Collection::RecordedBoxesOf(const IdxStruct& entry, std::int32_t word, std::int32_t charCount,
                                        std::int32_t strokeCount) const {
    StoredBoxes out;
    if (entry.idxNumber < 0 || entry.idxNumber >= m_nSdxCount) {
        out.error = MakeError(ErrorCode::SgmOutOfRange);
        return out;
    }
    // Read from the files as they are now: the record, then its block (never
    // larger than this). Another window recording the same set may have
    // pointed the record at a block it added since this one opened.
    CFile sdx, sgm;
    SdxRecord rec;
    if (CFile::Open(m_strSdxPath, CFile::Mode::ReadOnly, sdx) || !SdxFile::ReadRecord(sdx, entry.idxNumber, rec)) {
        out.error = SdxRecordMissingError(word);
        return out;
    }
    std::vector<std::uint8_t> block;
    if (rec.sgmOffset >= 0 && !CFile::Open(m_strSgmPath, CFile::Mode::ReadOnly, sgm) && rec.sgmOffset < sgm.Size()) {
        block.resize(static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kMaxSgmBlockBytes), sgm.Size() - rec.sgmOffset)));
        std::size_t done = 0;
        sgm.ReadAt(rec.sgmOffset, block.data(), block.size(), &done);
        block.resize(done);
    }
    out.error = BlockError(SgmFile::ReadWord(block.data(), block.size(), 0, charCount, strokeCount, out.word), word);
    return out;
}

std::optional<Error> Collection::CheckSegmentationFiles() {
    // Reopened as they were left, never created: a file that is gone is not written anew.
    for (auto [file, path] : {std::pair{&m_fpSdx, &m_strSdxPath}, std::pair{&m_fpSgm, &m_strSgmPath}}) {
        if (!*file) {
            if (CFile::Open(*path, CFile::Mode::ReadWrite, *file)) return MakeError(ErrorCode::SaveCannotOpen);
        }
        // One removed while it was open would take the record with it.
        if (!PathExists(*path)) return MakeError(ErrorCode::SaveCannotOpen);
        if (!StillNamed(*file, *path)) return FileChangedError(*path);
    }
    const SdxState sdx = SdxFile::Probe(m_fpSdx);
    if (!sdx.countRead || sdx.count != m_nSdxCount || sdx.size != sdx.Committed()) return FileChangedError(m_strSdxPath);
    if (m_fpSgm.Size() != m_nSgmLength) return FileChangedError(m_strSgmPath);
    return SegmentationChanged();
}

std::optional<Error> Collection::SegmentationChanged() const {
    // A change of the same size is a change too.
    if (IdentityOf(m_strSdxPath) != m_sdxIdentity) return FileChangedError(m_strSdxPath);
    if (IdentityOf(m_strSgmPath) != m_sgmIdentity) return FileChangedError(m_strSgmPath);
    return std::nullopt;
}

void Collection::TakeSegmentationIdentities() {
    m_sdxIdentity = IdentityOf(m_strSdxPath);
    m_sgmIdentity = IdentityOf(m_strSgmPath);
}

std::optional<Error> Collection::AppendSegmentation(std::int32_t oswNumber, const SgmWord& word) {
    if (auto refusal = WriteRefusal()) return refusal;
    if (m_eSegmentation != SegmentationState::Recording) return MakeError(ErrorCode::SaveCannotOpen);
    std::optional<Error> error = CheckSegmentationFiles();
    const std::int64_t sgmOffset = m_nSgmLength;
    // The record keeps the offset in 32 bits.
    if (!error && (sgmOffset < 0 || sgmOffset > static_cast<std::int64_t>(kMaxLoadedFile)))
        error = MakeError(ErrorCode::DataTooLarge);
    Change::Result done;
    if (!error) {
        // The block at the end of the SGM file, the record after the last one
        // and the new count, all written in place: one change.
        const SdxFile::Appended rec =
            SdxFile::AppendedRecord(m_nSdxCount, oswNumber, static_cast<std::int32_t>(sgmOffset));
        Change change;
        std::optional<Error> failed = change.Begin(Paths(), nullptr, &m_fpIdx);
        if (!failed) failed = change.WriteInPlace(m_fpSgm, m_strSgmPath, sgmOffset, word.Encode());
        if (!failed) failed = change.WriteInPlace(m_fpSdx, m_strSdxPath, rec.recordAt, rec.record);
        if (!failed) failed = change.WriteInPlace(m_fpSdx, m_strSdxPath, rec.countAt, rec.count);
        if (!failed) done = change.Commit();
        if (failed) done.error = failed;
        if (done.error) error = MakeError(ErrorCode::SaveWriteFailed);
        if (done.error && done.pending) error = LeftForTheNextOpen(*error);
    }
    const std::int64_t length = m_fpSgm.Size();
    // Every save closes them; the next one reopens them.
    m_fpSdx.Close();
    m_fpSgm.Close();
    if (error) return error;
    ++m_nSdxCount;
    m_nSgmLength = length;
    TakeSegmentationIdentities();
    Warn(done.warnings);
    return std::nullopt;
}

std::optional<Error> Collection::ReplaceSegmentation(std::int32_t k, const SgmWord& word) {
    if (auto refusal = WriteRefusal()) return refusal;
    if (m_eSegmentation == SegmentationState::None) return MakeError(ErrorCode::SaveCannotOpen);
    if (k < 0 || k >= m_nSdxCount) return NoSuchEntryError(k, m_nSdxCount);
    std::vector<std::uint8_t> sdx;
    if (auto error = ReadSegmentationIndex(sdx)) return error;
    const std::vector<std::uint8_t> block = word.Encode();
    const std::int64_t sgmKeep = m_nSgmLength;
    if (sgmKeep + static_cast<std::int64_t>(block.size()) > static_cast<std::int64_t>(kMaxLoadedFile))
        return MakeError(ErrorCode::DataTooLarge);
    SdxFile::SetSgmOffset(sdx, k, static_cast<std::int32_t>(sgmKeep));
    // A complete set shows its boxes from memory: room for the block first,
    // so that nothing is written that the buffer could not take over.
    if (m_bSegLoaded && !GrowBytes(m_pSgmBuffer, static_cast<std::size_t>(sgmKeep) + block.size()))
        return MakeError(ErrorCode::NoMemory);

    // The files are replaced: what was open of them is of the old ones.
    m_fpSdx.Close();
    m_fpSgm.Close();
    // The block at the end of the SGM file and the record pointed at it: one change.
    Change change;
    std::optional<Error> failed = change.Begin(Paths(), nullptr, &m_fpIdx);
    if (!failed)
        failed = change.RewriteGrowing(m_strSgmPath, static_cast<std::uint64_t>(sgmKeep), block.data(), block.size());
    if (!failed) failed = change.Rewrite(m_strSdxPath, sdx.data(), sdx.size());
    Change::Result done;
    if (!failed) done = change.Commit();
    if (failed) done.error = failed;
    ReopenSegmentation();
    if (done.error) {
        const Error error = SegmentationRecordError(*done.error);
        if (done.pending) return LeftForTheNextOpen(error);
        TakeSegmentationIdentities();
        return error;
    }
    m_nSgmLength = sgmKeep + static_cast<std::int64_t>(block.size());
    if (m_bSegLoaded) {
        std::copy(block.begin(), block.end(), m_pSgmBuffer.get() + sgmKeep);
        m_nSgmSize = static_cast<std::int32_t>(m_nSgmLength);
    }
    TakeSegmentationIdentities();
    Warn(done.warnings);
    return std::nullopt;
}

// ---- writes of the index and data files ----

std::optional<Error> Collection::WriteRefusal() const {
    if (!m_bOpen) return MakeError(ErrorCode::NoSetOpen);
    if (m_bReadOnly) return m_readOnlyReason ? *m_readOnlyReason : ReadOnlyError(m_strIdxPath);
    // What another program did to the files since they were loaded is not written over.
    const std::optional<FileIdentity> idx = IdentityOf(m_strIdxPath);
    if (!idx || *idx != m_idxIdentity) return FileChangedError(m_strIdxPath);
    const std::optional<FileIdentity> dat = IdentityOf(m_strDatPath);
    if (!dat || *dat != m_datIdentity) return FileChangedError(m_strDatPath);
    return std::nullopt;
}

void Collection::TakeIdentities() {
    m_idxIdentity = m_fpIdx ? m_fpIdx.Identity() : IdentityOf(m_strIdxPath).value_or(FileIdentity{});
    m_datIdentity = IdentityOf(m_strDatPath).value_or(FileIdentity{});
}

std::optional<Error> Collection::RewriteIndexFile(const std::uint8_t* buffer, std::int32_t size,
                                                    const std::string& path, CFile* locked) {
    if (!buffer || size < 0) return FileError(ErrorCode::SystemFailed, path);
    return RewriteWithBackup(path, buffer, static_cast<std::size_t>(size), CFileOps::System(), locked);
}

std::optional<Error> Collection::SetDeleted(std::int32_t e, bool deleted) {
    if (!m_pIdxBuffer || e < 0 || e >= m_nEntryCount) return NoSuchEntryError(e, m_nEntryCount);
    if (auto refusal = WriteRefusal()) return refusal;
    const bool before = IsDeleted(e);
    IdxFile::SetDeleted(m_pIdxBuffer.get(), e, deleted);
    if (auto error = RewriteIndexFile(m_pIdxBuffer.get(), m_nIdxSize, m_strIdxPath, &m_fpIdx)) {
        // What is shown stays what is on disk; keeping the backup may have
        // touched the file's change time.
        IdxFile::SetDeleted(m_pIdxBuffer.get(), e, before);
        TakeIdentities();
        return IndexRewriteError(*error);
    }
    TakeIdentities();
    return std::nullopt;
}

SampleBoxes Collection::BoxesForSample(SampleMode mode, std::int32_t p) const {
    SampleBoxes out;
    if (m_eSegmentation == SegmentationState::None) {
        // A set that records its segmentation but was opened without it (its
        // SDX damaged, or reached as a neighbour): its records would slip.
        const FileSet own = DeriveFileSet(m_strIdxPath);
        CFile sdx;
        if (own.hasSegmentation && !CFile::Open(own.sdxPath, CFile::Mode::ReadOnly, sdx)) {
            const SdxState state = SdxFile::Probe(sdx);
            if (state.size > 0 && (!state.countRead || state.count != 0))
                out.refusal = MakeError(ErrorCode::SegmentationNotOpen);
        }
        return out;
    }
    // The word at p has a record, or every word has one and the new word must too.
    out.needed = p < m_nSdxCount || (mode == SampleMode::Add && m_eSegmentation == SegmentationState::Complete &&
                                     m_nSdxCount == m_nEntryCount);
    return out;
}

std::optional<Error> Collection::SaveSample(SampleMode mode, std::int32_t p, std::int32_t osw,
                                               const CurrentWord& sample, const SgmWord* boxes) {
    if (!m_bOpen || !m_pIdxBuffer || !m_pDatBuffer) return MakeError(ErrorCode::NoSetOpen);
    if (sample.contentLength > kMaxContentBytes) return ContentTooLongError(sample.contentLength);
    // An entry goes in front of one that is there, or is the first of an empty collection.
    const bool first = mode == SampleMode::Add && m_nEntryCount == 0 && p == 0;
    if (!first && (p < 0 || p >= m_nEntryCount)) return NoSuchEntryError(p, m_nEntryCount);
    if (mode == SampleMode::Add && osw < 0) return MakeError(ErrorCode::OswMissing);
    if (auto refusal = WriteRefusal()) return refusal;
    const SampleBoxes need = BoxesForSample(mode, p);
    if (need.refusal) return need.refusal;
    if (!need.needed) boxes = nullptr;
    if (need.needed && (!boxes || static_cast<std::int32_t>(boxes->characters.size()) != CharCountOf(sample)))
        return MakeError(ErrorCode::BoxesNeeded);

    const std::vector<std::uint8_t> record = WordRecord::FromCurrentWord(sample).Encode();
    const auto oldDat = static_cast<std::size_t>(m_nDatSize);
    // The new record's offset is a signed 32-bit field.
    if (oldDat + record.size() > kMaxLoadedFile) return MakeError(ErrorCode::DataTooLarge);

    // The index as it is to be.
    std::vector<std::uint8_t> idx(m_pIdxBuffer.get(), m_pIdxBuffer.get() + m_nIdxSize);
    if (mode == SampleMode::Modify)
        IdxFile::SetDatOffset(idx.data(), p, m_nDatSize);
    else
        IdxFile::InsertEntry(idx, m_nEntryCount, p, {IdxFile::StateForOswNumber(osw), osw, p, m_nDatSize});

    // The segmentation as it is to be: the word's block at the end of the SGM
    // file, and its record inserted (Add) or pointed at it (Modify).
    std::vector<std::uint8_t> block, sdxOld, sdxNew;
    const std::int64_t sgmKeep = m_nSgmLength;
    if (boxes) {
        if (auto error = ReadSegmentationIndex(sdxOld)) return error;
        block = boxes->Encode();
        if (sgmKeep + static_cast<std::int64_t>(block.size()) > static_cast<std::int64_t>(kMaxLoadedFile))
            return MakeError(ErrorCode::DataTooLarge);
        sdxNew = sdxOld;
        const auto at = static_cast<std::int32_t>(sgmKeep);
        if (mode == SampleMode::Add)
            SdxFile::InsertRecord(sdxNew, m_nSdxCount, p, SdxRecord{0, osw, p, at});
        else
            SdxFile::SetSgmOffset(sdxNew, p, at);
    }

    // The memory first, so that nothing is written that could not be taken over.
    ByteBuffer newIdx = AllocateBytes(idx.size());
    if (!newIdx || !GrowBytes(m_pDatBuffer, oldDat + record.size())) return MakeError(ErrorCode::NoMemory);
    if (boxes && m_bSegLoaded && !GrowBytes(m_pSgmBuffer, static_cast<std::size_t>(sgmKeep) + block.size()))
        return MakeError(ErrorCode::NoMemory);
    std::copy(idx.begin(), idx.end(), newIdx.get());
    std::copy(record.begin(), record.end(), m_pDatBuffer.get() + oldDat);

    // The data, the segmentation and the index: one change. Should it stop
    // half way, the next open puts every file back as it was.
    if (boxes) {
        // The files are replaced: what was open of them is of the old ones.
        m_fpSdx.Close();
        m_fpSgm.Close();
    }
    Change change;
    std::optional<Error> failed = change.Begin(Paths(), nullptr, &m_fpIdx);
    if (!failed) failed = change.RewriteGrowing(m_strDatPath, oldDat, record.data(), record.size());
    if (!failed && boxes)
        failed = change.RewriteGrowing(m_strSgmPath, static_cast<std::uint64_t>(sgmKeep), block.data(), block.size());
    if (!failed && boxes) failed = change.Rewrite(m_strSdxPath, sdxNew.data(), sdxNew.size());
    if (!failed) failed = change.Rewrite(m_strIdxPath, idx.data(), idx.size(), &m_fpIdx);
    Change::Result done;
    if (!failed) done = change.Commit();
    if (failed) done.error = failed;
    if (done.error) {
        const Error error = SampleWriteError(*done.error);
        if (done.pending) return LeftForTheNextOpen(error);
        // As they were, but for the change times that keeping the backups moved.
        TakeIdentities();
        if (boxes) {
            ReopenSegmentation();
            TakeSegmentationIdentities();
        }
        return error;
    }

    // The files as written are what the buffers hold now.
    ForgetAcceptance();
    m_nDatSize = static_cast<std::int32_t>(oldDat + record.size());
    m_pIdxBuffer = std::move(newIdx);
    m_nIdxSize = static_cast<std::int32_t>(idx.size());
    if (mode == SampleMode::Add) ++m_nEntryCount;
    if (boxes) {
        if (mode == SampleMode::Add) ++m_nSdxCount;
        m_nSgmLength = sgmKeep + static_cast<std::int64_t>(block.size());
        if (m_bSegLoaded) {
            std::copy(block.begin(), block.end(), m_pSgmBuffer.get() + sgmKeep);
            m_nSgmSize = static_cast<std::int32_t>(m_nSgmLength);
        }
        ReopenSegmentation();
        TakeSegmentationIdentities();
    }
    TakeIdentities();
    Warn(done.warnings);
    return std::nullopt;
}

Error Collection::SampleWriteError(const Error& why) const {
    // Named by the file it failed at (its temporary files and its backup
    // carry its name); whichever it was, every file is as it was.
    const std::string failedAt = why.path.substr(why.path.rfind('/') + 1);
    const auto at = [&](const std::string& path) {
        std::string file;
        if (path.empty()) return false;
        if (ResolveLinks(path, file)) file = path;
        const std::string name = file.substr(file.rfind('/') + 1);
        return !name.empty() && failedAt.find(name) != std::string::npos;
    };
    if (at(m_strDatPath)) return DatWriteError(why);
    if (at(m_strSdxPath) || at(m_strSgmPath)) return SegmentationWriteError(why);
    return IdxWriteError(why);
}

void Collection::Warn(const std::vector<Error>& warnings) {
    for (const Error& w : warnings) m_writeWarnings.push_back(SavedWithWarning(w));
}

std::vector<Error> Collection::TakeWriteWarnings() { return std::exchange(m_writeWarnings, {}); }

std::optional<Error> Collection::ReadSegmentationIndex(std::vector<std::uint8_t>& sdx) const {
    FileBytes bytes;
    if (auto error = ReadWholeFile(m_strSdxPath, kMaxLoadedFile, Access::ReadWrite, bytes)) {
        if (error->code == ErrorCode::FileNotFound) return MakeError(ErrorCode::SaveCannotOpen);
        return SegmentationWriteError(*error);
    }
    sdx.assign(bytes.data.get(), bytes.data.get() + bytes.size);
    // Still what was recorded: the count, whole records, and the SGM file's length.
    const std::int32_t count = SdxFile::CountOf(sdx);
    if (count != m_nSdxCount || static_cast<std::int64_t>(sdx.size()) != SdxRecordAt(count))
        return FileChangedError(m_strSdxPath);
    const std::optional<FileIdentity> sgm = IdentityOf(m_strSgmPath);
    if (!sgm) return MakeError(ErrorCode::SaveCannotOpen);
    if (sgm->size != m_nSgmLength) return FileChangedError(m_strSgmPath);
    return SegmentationChanged();
}

void Collection::ReopenSegmentation() {
    // Complete: the records are read from the open SDX file. Recording: each save reopens them.
    if (m_eSegmentation == SegmentationState::Complete && !m_fpSdx)
        CFile::Open(m_strSdxPath, CFile::Mode::ReadOnly, m_fpSdx);
}

}  // namespace virko
