#pragma once
// Why something could not be done, in one value for every layer: which
// cause (the code), what kind of cause it is, and what the user reads. A
// file operation gives the code and the file (FileError); the collection's
// messages (src/collection/Messages.cpp) give the sentence; the window shows
// it, virkotool prints it, and both can tell a refusal from a failure.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace virko {

// What kind of cause stopped it.
enum class ErrorKind {
    Refused,  // the input stands in the way: a file's content or name, a collection another program holds
    Failed,   // the system failed: a read or a write, the disk, a permission, memory
    Stopped,  // asked to stop
};

enum class ErrorCode {
    // What a file operation meets (FileError).
    FileNotFound,     // no such file (or folder on the way)
    NotRegularFile,   // a folder, FIFO, device or socket
    FileTooLarge,     // larger than the caller can address (size, limit)
    AccessDenied,     // no permission, or a read-only file system
    SystemFailed,     // any other error of the system
    FileEndedEarly,   // the file ended before its size said
    NameTaken,        // something (even a dangling link) is at a name that must be new
    LinkAtName,       // a symbolic link is at a name that is written without following links
    HeldByAnother,    // another program holds it for writing (a window that has it open, another run)
    ChangedBehind,    // a file is not what a change's journal recorded: another program changed it
    NotOurJournal,    // a journal that names files not of its collection
    LinkLoop,         // symbolic links that go round in a circle, or too many of them
    // What the collection and the document meet.
    NoSetOpen,
    NameTooShort,
    OpenFailed,          // the index or the data file cannot be opened or read
    IdxTooShort,
    IdxCountMismatch,
    IdxCountBeyondFile,  // the entries that fit are opened
    SegFilesFailed,      // the SDX or SGM file cannot be opened or created
    SdxDamaged,          // recording refused; the set opens all the same
    UnfinishedSave,      // the tail of an interrupted save was cut off
    NoSuchEntry,
    RecordOutside,
    RecordTruncated,
    RecordOverCapacity,
    SgmOutOfRange,
    SdxRecordMissing,
    SgmCountMismatch,
    SgmIndexMismatch,
    SgmDamaged,
    FirstWord,
    LastWord,
    BoxCountDiffers,
    BoxNotConfirmed,
    SaveCannotOpen,
    SaveWriteFailed,
    NextCollectionFailed,
    PreviousCollectionFailed,
    ReloadFailed,
    PreviousBoxOpen,
    StrokeInTwoBoxes,
    // The search page's refusals and findings.
    SearchNoSetOpen,
    SearchTextEmpty,
    SearchMethodMissing,
    OswOutOfRange,
    IdxOutOfRange,
    NoContentHit,
    NoOswHit,
    IdxEntryUnreadable,
    LastHitWraps,
    // The check window's.
    LastPage,
    FirstPage,
    NoPage,
    IndexRewriteFailed,
    DeleteFailed,
    ResumeFailed,
    // The add/modify dialog's.
    ContentTooLong,
    OswMissing,
    DataTooLarge,
    NoMemory,
    DatWriteFailed,
    IdxWriteFailed,
    NothingWritten,
    PadFull,
    SampleWordsMissing,
    // One window at a time changes a collection.
    ReadOnly,            // another window holds the collection; nothing here is written
    FileChanged,         // a file is no longer what was loaded: another program changed it
    // Samples and their segmentation.
    BoxesNeeded,          // a sample whose word has a record comes without its boxes
    ContentNotGbk,        // a sample's text holds a character GBK has no bytes for
    SegmentationNotOpen,  // the set's segmentation files exist but are not open: records would slip
    SegmentationWriteFailed,
    // The proposals of the recogniser.
    TooFewStrokes,
    ModelUnavailable,
    NoProposal,
    // Records of the segmentation stay those of their words.
    NotNextToRecord,            // a word past the next one to record: nothing recorded
    SegmentationRecordFailed,   // the SGM or SDX file could not be rewritten for a recorded word's new boxes
    // A change of several files, and its journal.
    ChangeRolledBack,     // a change that stopped half way was undone at the open
    UnfinishedChange,     // a read-only open found a change that stopped half way: nothing opened
    ChangeInProgress,     // another program is changing the files right now: nothing opened
    RecoveryFailed,       // a change that stopped half way could not be undone: nothing opened
    StrayTemporaryFile,   // a temporary file left by a stopped program could not be removed
    SavedWithWarning,     // saved whole; something after the commit point failed
    // An import of interchange files.
    ImportRefused,        // an input, a word or the collection's name stood in the way (or a write failed: see its kind)
    Stopped,              // asked to stop; nothing was written
    OutputFailed,         // standard output could not be written
    ReviewFileDamaged,    // a line of a review's decisions is not one: the file is left as it is
};


struct Error {
    Error() = default;
    Error(ErrorCode c, std::string t = {}) : code(c), text(std::move(t)) {}
    // A failure said in a sentence alone (work over whole collections, the
    // tools): the system's, unless a code or a kind says otherwise.
    Error(std::string t) : text(std::move(t)) {}  // NOLINT(google-explicit-constructor): a sentence is an error
    Error(const char* t) : text(t) {}             // NOLINT(google-explicit-constructor)

    ErrorCode code = ErrorCode::SystemFailed;
    std::string text;            // UTF-8, as the user reads it (empty from a file operation)
    std::string path;            // the file it concerns, where there is one
    int system = 0;              // the system's own number for it (SysError::code), where it gave one
    std::uint64_t size = 0;      // FileTooLarge: the file's size
    std::uint64_t limit = 0;     // FileTooLarge: the most the caller takes
    std::optional<ErrorKind> kind;  // where the cause decides (a write refused or failed), else the code's

    ErrorKind Kind() const;
};

// `text`, said because of `cause`: its code, its kind and its file.
Error Because(std::string text, const Error& cause);

// A file operation's error.
Error FileError(ErrorCode code, std::string path, int system = 0, std::uint64_t size = 0, std::uint64_t limit = 0);

}  // namespace virko
