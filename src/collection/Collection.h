#pragma once
// One open collection: its index and data files loaded whole, its
// segmentation files, and every write to them. It returns what happened as
// values and never asks anything: a question ("the SDX file is missing") is a
// result the document turns into one.
//
// One process at a time may change a collection: an interactive open takes
// an advisory lock of the system on the index file and holds it until the
// collection is closed or the process ends. A collection whose lock another
// holds opens read-only, and every write there is refused. Before every
// write the files are checked against what was loaded, and a file that
// another program changed is not written over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collection/FileSet.h"
#include "collection/Messages.h"
#include "formats/CRect.h"
#include "formats/CurrentWord.h"
#include "formats/DatFile.h"
#include "formats/FileIo.h"
#include "formats/IdxFile.h"
#include "formats/IdxStruct.h"
#include "formats/SgmFile.h"

namespace virko {

// The SDX record count at which a set's segmentation is complete.
constexpr std::int32_t kSegmentationComplete = 8888;

// How a set is opened: by the user, whose segmentation is recorded and whose
// files may be written; or by a tool, which creates, writes and locks nothing.
enum class OpenMode { Interactive, ReadOnly };

// The segmentation a set was opened with.
enum class SegmentationState { None, Recording, Complete };

// What a saved sample is: a new record of an entry, or a new entry.
enum class SampleMode { Modify = 1, Add = 2 };

struct OpenRequest {
    FileSet set;  // the paths; set.hasSegmentation opens the segmentation files
    OpenMode mode = OpenMode::Interactive;
    bool createSdx = false;  // the user agreed to create a missing (or empty) SDX file
    // Asked whether the files and their folders may be written; the system's
    // unless a test stands in for it (as root, permissions refuse nothing).
    CFileOps* ops = nullptr;
};

struct OpenOutcome {
    std::optional<Error> error;  // nothing is open
    // The error is that the SDX file is missing: asked and agreed, open again with createSdx.
    bool sdxMissing = false;
    // Opened, with something to say: in the order it was found.
    std::vector<Error> warnings;
};

// What a sample's save needs of segmentation.
struct SampleBoxes {
    bool needed = false;              // the word's boxes come with it, or its record would be wrong
    std::optional<Error> refusal;  // the segmentation could not stay true: not saved
};

// The boxes recorded for a word: the characters to show, and what was wrong.
struct StoredBoxes {
    SgmWord word;                   // the characters read before any fault
    std::optional<Error> error;  // told once the characters are shown
};

// One character's box as its word is shown: the character, and the
// rectangle and strokes of the word's stored record (none without one).
struct ShownBox {
    std::int32_t charIndex = 0;
    std::uint16_t charCode = 0;
    CRect rect;
    std::vector<std::int32_t> strokes;  // in the record's order: strokes the word has, none twice
};

// An entry's word as a window shows it, and as virkotool dump prints it.
struct ShownWord {
    // The record is refused (damaged, or beyond the capacities): the word is not shown.
    bool refused = false;
    // The word has a stored record, and its boxes are those of the record.
    bool recordShown = false;
    // The refusal; or, of a word shown, what is wrong with its stored boxes
    // (those read before the fault are shown).
    std::optional<Error> error;
    std::vector<ShownBox> boxes;  // one per character (CharCountOf)
};

class Collection {
public:
    Collection() = default;
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;

    // Closes what is open, takes the paths of the request and opens them.
    // On an error nothing is open; the paths stay.
    OpenOutcome Open(const OpenRequest& request);
    // Releases the files, the lock and the buffers; the paths stay.
    void Close();

    bool IsOpen() const { return m_bOpen; }
    // Writes are refused: another window holds the lock, or a tool opened it.
    bool IsReadOnly() const { return m_bReadOnly; }
    FileSet Paths() const;
    const std::string& IdxPath() const { return m_strIdxPath; }
    const std::string& DatPath() const { return m_strDatPath; }
    const std::string& SdxPath() const { return m_strSdxPath; }
    const std::string& SgmPath() const { return m_strSgmPath; }

    // ---- the entries and their records ----
    std::int32_t EntryCount() const { return m_nEntryCount; }
    std::optional<IdxStruct> Entry(std::int32_t e) const {
        IdxStruct entry;
        if (!m_pIdxBuffer || e < 0 || e >= m_nEntryCount ||
            !IdxFile::ReadEntry(m_pIdxBuffer.get(), static_cast<std::size_t>(m_nIdxSize), e, entry))
            return std::nullopt;
        return entry;
    }
    bool IsDeleted(std::int32_t e) const;
    DatFile::Decode Decode(const IdxStruct& entry, CurrentWord& out) const;
    // What a cell draws of a record: what it holds up to its end. The second
    // reads into `out`, reusing its room, for one record after another.
    RecordInk Ink(const IdxStruct& entry) const;
    void Ink(const IdxStruct& entry, RecordInk& out) const;
    // The record's checks without decoding it; see DatFile::CheckRecord.
    DatFile::Decode CheckRecord(const IdxStruct& entry) const;
    // Whether the record of entry e, `entry` as Entry(e) reads it, passes
    // CheckRecord. Each record is checked once while the loaded index and
    // data stay as they are, so that a search repeated over many hits costs a
    // scan.
    bool RecordAccepted(std::int32_t e, const IdxStruct& entry) const {
        const auto k = static_cast<std::size_t>(e);
        if (k < m_acceptance.size() && m_acceptance[k] != kUnchecked) return m_acceptance[k] == kAccepted;
        return CheckAndRemember(e, entry);
    }

    // The loaded files, byte for byte.
    const std::uint8_t* IdxBuffer() const { return m_pIdxBuffer.get(); }
    std::int32_t IdxSize() const { return m_nIdxSize; }
    const std::uint8_t* DatBuffer() const { return m_pDatBuffer.get(); }
    std::int32_t DatSize() const { return m_nDatSize; }
    const std::uint8_t* SgmBuffer() const { return m_pSgmBuffer.get(); }
    std::int32_t SgmSize() const { return m_nSgmSize; }

    // ---- segmentation ----
    SegmentationState Segmentation() const { return m_eSegmentation; }
    // The segmentation files are open for recording.
    bool SegFilesOpen() const { return m_bSegFilesOpen; }
    // The segmentation is complete and shown from the loaded SGM file.
    bool SegLoaded() const { return m_bSegLoaded; }
    std::int32_t SdxCount() const { return m_nSdxCount; }
    bool SdxFileOpen() const { return static_cast<bool>(m_fpSdx); }
    bool SgmFileOpen() const { return static_cast<bool>(m_fpSgm); }
    // Whether the segmentation files hold a record of `entry`'s word: every
    // word in a complete set, the words recorded so far in one being recorded.
    bool HasRecord(const IdxStruct& entry) const;
    // Entry `entry`'s word as it is shown: its record decoded into `out`,
    // and, when it has a stored record, the boxes that record gives; `word`
    // is its position in the index counted from 1, for the messages.
    ShownWord ReadWord(const IdxStruct& entry, std::int32_t word, CurrentWord& out) const;
    // The boxes recorded for `entry`: from the loaded SGM file in a complete
    // set, from the files in one being recorded (a record committed there);
    // `word` is its position in the index counted from 1, for the messages.
    StoredBoxes BoxesOf(const IdxStruct& entry, std::int32_t word, std::int32_t charCount,
                        std::int32_t strokeCount) const;
    // Records one word's boxes: its block at the end of the SGM file, its
    // record at the end of the SDX file, then the new count, each on the disk
    // before the next. The files are closed afterwards, as after every save.
    std::optional<Error> AppendSegmentation(std::int32_t oswNumber, const SgmWord& word);
    // Records new boxes for record k, one already committed, in a set being
    // recorded or a complete one: the block at the end of the SGM file (and of
    // the loaded copy), then record k pointed at it in the SDX file, each
    // file rewritten with its backup. The count stays; the old block stays in
    // the SGM file unreferenced, so that no other record moves.
    std::optional<Error> ReplaceSegmentation(std::int32_t k, const SgmWord& word);

    // ---- the writes ----
    // Why a write must not happen now: nothing is open, the collection is
    // read-only, or the index or data file is no longer what was loaded.
    std::optional<Error> WriteRefusal() const;

    // The index file written anew from `buffer`, its previous content kept as
    // "%s.bak"; on failure it keeps its previous content under its own name.
    static std::optional<Error> RewriteIndexFile(const std::uint8_t* buffer, std::int32_t size,
                                                   const std::string& path, CFile* locked = nullptr);
    // Sets or clears the deleted bit of entry e and rewrites the index file.
    // On failure the loaded index is as it was too, and the error says why.
    std::optional<Error> SetDeleted(std::int32_t e, bool deleted);
    // Whether saving a sample as `mode` at p must bring the word's boxes: when
    // the word at p has a record, or every word has one. Record k of the SDX
    // file stays the record of entry k.
    SampleBoxes BoxesForSample(SampleMode mode, std::int32_t p) const;
    // Saves `sample` (its content included): as the new record of entry p
    // (Modify), or as a new entry in front of entry p with OSW number `osw`
    // (Add; in an empty collection, as its first). The record is
    // appended to the data file; where BoxesForSample says so, `boxes` (one
    // character per box of the sample) are appended to the SGM file and the
    // SDX file rewritten with its record inserted or pointed at them; then
    // the index file is rewritten. Each file keeps its previous version as
    // "%s.bak", and the buffers take them over. On an error nothing changes
    // and no entry or record points past the data on disk.
    std::optional<Error> SaveSample(SampleMode mode, std::int32_t p, std::int32_t osw, const CurrentWord& sample,
                                       const SgmWord* boxes = nullptr);

    // What went wrong after the last writes were committed (they are saved):
    // said once, then forgotten.
    std::vector<Error> TakeWriteWarnings();

private:
    // The index opened for writing and locked; false (read-only, the reason
    // kept) when another holds it or it cannot be, `missing` when it is not there.
    bool TakeLock(OpenOutcome& out, bool& missing);
    // Why the files may not be written by this process, or nothing.
    std::optional<Error> WriteRefusal(CFileOps& ops) const;
    // Undoes a change that stopped half way (said in the warnings) and removes
    // what a stopped program left beside the files; an error when it cannot.
    std::optional<Error> RecoverChange(OpenOutcome& out);
    // For an open that may not write: a change under way or stopped half way refuses it.
    std::optional<Error> RefuseUnfinishedChange() const;
    std::optional<Error> OpenSegmentationForRecording(bool createSdx, OpenOutcome& out);
    std::optional<Error> ProbeSegmentation();
    // Cuts what an interrupted save left after the committed records; false when it cannot.
    bool CutUnfinishedSave(bool& cut);
    std::optional<Error> LoadFileSet(OpenOutcome& out);
    // The state of a set whose every word has its record: the SGM file in memory.
    std::optional<Error> LoadCompleteSegmentation();
    // The segmentation files reopened where a save closed them, and still what was recorded.
    std::optional<Error> CheckSegmentationFiles();
    // The whole SDX file for a rewrite, checked against what was recorded (and the SGM file's length).
    std::optional<Error> ReadSegmentationIndex(std::vector<std::uint8_t>& sdx) const;
    // What a complete set reads its records from, after its files were replaced.
    void ReopenSegmentation();
    StoredBoxes RecordedBoxesOf(const IdxStruct& entry, std::int32_t word, std::int32_t charCount,
                                std::int32_t strokeCount) const;
    void TakeIdentities();
    // The SDX or SGM file is no longer what was loaded or last written.
    std::optional<Error> SegmentationChanged() const;
    void TakeSegmentationIdentities();
    // A failed save of a sample, named by the file it failed at.
    Error SampleWriteError(const Error& why) const;
    void Warn(const std::vector<Error>& warnings);
    bool CheckAndRemember(std::int32_t e, const IdxStruct& entry) const;
    // Whenever the loaded index or data change: an entry may point elsewhere,
    // and a record cut short by the end of the data may have grown whole.
    void ForgetAcceptance() { m_acceptance.clear(); }

    std::string m_strIdxPath, m_strDatPath, m_strSdxPath, m_strSgmPath;
    bool m_bOpen = false;
    bool m_bReadOnly = false;
    std::optional<Error> m_readOnlyReason;  // what a refused write says
    OpenMode m_eMode = OpenMode::Interactive;

    // The index file stays open while the set is: it holds the lock.
    CFile m_fpIdx;
    ByteBuffer m_pIdxBuffer;
    ByteBuffer m_pDatBuffer;
    std::int32_t m_nIdxSize = 0;
    std::int32_t m_nDatSize = 0;
    std::int32_t m_nEntryCount = 0;
    // The index and data files as they were loaded or last written.
    FileIdentity m_idxIdentity, m_datIdentity;
    // What RecordAccepted found, per entry: filled with the open, and after a
    // write again by the searches, through a const collection; a collection
    // is used from one thread at a time, so mutable needs no lock.
    enum : std::uint8_t { kUnchecked, kAccepted, kRefused };
    mutable std::vector<std::uint8_t> m_acceptance;

    // Segmentation files while they are open.
    CFile m_fpSdx;
    CFile m_fpSgm;
    bool m_bSegFilesOpen = false;
    std::int32_t m_nSdxCount = 0;
    std::int64_t m_nSgmLength = 0;  // what the SGM file holds after the last committed block
    bool m_bSegLoaded = false;
    ByteBuffer m_pSgmBuffer;
    std::int32_t m_nSgmSize = 0;
    SegmentationState m_eSegmentation = SegmentationState::None;
    // The SDX and SGM files as they were opened or last written.
    std::optional<FileIdentity> m_sdxIdentity, m_sgmIdentity;
    std::vector<Error> m_writeWarnings;
};

}  // namespace virko
