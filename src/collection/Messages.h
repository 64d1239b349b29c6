#pragma once
// Every text the document shows, and the errors that carry them. Errors travel
// as values from the readers through the document; only the host turns them
// into message boxes (the application) or JSON (virkotool).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Texts.h"
#include "formats/Compiler.h"
#include "formats/FileIo.h"

namespace virko {

enum class ErrorCode {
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
};

struct DocError {
    ErrorCode code;
    std::string text;  // UTF-8, as the user reads it
};

// Errors whose text has no parts of its own.
// printf into a string, for the messages that name numbers and paths.
std::string FormatText(const char* fmt, ...) VIRKO_PRINTF_FORMAT(1, 2);

DocError MakeError(ErrorCode code);

// The index or data file could not be opened or read; `why` says more unless the file is just missing.
// What went wrong with a file, in a sentence naming it; nothing for a missing file.
std::string Reason(const IoError& e);
DocError OpenFailedError(const IoError& why);
// The SDX or SGM file could not be opened, created or read.
DocError SegFilesFailedError(const IoError* why = nullptr);
DocError NameTooShortError(const std::string& name);
DocError IdxTooShortError(std::int64_t size);
DocError IdxCountMismatchError(std::int32_t count, std::int64_t size);
DocError IdxCountBeyondFileWarning(std::int32_t count, std::int32_t fits);
DocError UnfinishedSaveWarning(std::int32_t committed);
DocError NoSuchEntryError(std::int64_t n, std::int32_t entryCount);
// Words are named by their position in the index, counted from 1.
DocError RecordOutsideError(std::int32_t word, std::int32_t datOffset);
DocError RecordTruncatedError(std::int32_t word);
DocError RecordOverCapacityError(std::int32_t word);
DocError SdxRecordMissingError(std::int32_t word);
DocError SgmDamagedError(std::int32_t word);
DocError BoxNotConfirmedError(std::int32_t box);  // counted from 1
// Stroke and boxes counted from 1: the boxes are not recorded.
DocError StrokeInTwoBoxesError(std::int32_t stroke, std::int32_t first, std::int32_t second);
// The index file could not be rewritten; it is as it was.
DocError IndexRewriteError(const IoError& why);
DocError ContentTooLongError(std::size_t bytes);
// A save of a sample failed at the data or the index file; both files are as they were.
DocError DatWriteError(const IoError& why);
DocError IdxWriteError(const IoError& why);
// The collection of `indexPath` is held by another window (or could not be
// locked): it is shown, and nothing of it is written.
DocError ReadOnlyError(const std::string& indexPath, bool lockFailed = false);
// The file `path` was changed by another program since the set was opened.
DocError FileChangedError(const std::string& path);
// The SDX or SGM file could not be rewritten for a saved sample; nothing of it was saved.
DocError SegmentationWriteError(const IoError& why);
// Recording refused for a word past the next one to record, which is the
// entry `nextIdx` with the text `nextUtf8`; the question offers to go there.
DocError NotNextToRecordError(std::int32_t nextIdx, const std::string& nextUtf8);
// New boxes for a recorded word could not be written; its record is as it was.
DocError SegmentationRecordError(const IoError& why);
// The change that stopped half way in the collection of `indexPath` was undone at the open.
DocError ChangeRolledBackWarning(const std::string& indexPath);
// A read-only open of `indexPath` found the unfinished change of `journalPath`.
DocError UnfinishedChangeError(const std::string& indexPath, const std::string& journalPath);
// Another program is changing the collection of `indexPath` (its journal `journalPath`).
DocError ChangeInProgressError(const std::string& indexPath, const std::string& journalPath);
// The change of `journalPath` could not be undone: `why` says what stood in the way.
DocError RecoveryFailedError(const std::string& journalPath, const IoError& why);
// A temporary file left beside the collection by a program that stopped could not be removed.
DocError StrayTemporaryWarning(const IoError& why);
// Saved, but `why` went wrong after the change was committed.
DocError SavedWithWarning(const IoError& why);
// `error`, a failed change, and its undo failed as well: the next open undoes it.
DocError LeftForTheNextOpen(DocError error);
// A word of fewer strokes than characters gets no proposal.
DocError TooFewStrokesError(int strokes, int characters);
// The recogniser's model cannot be opened: `why` says more.
DocError ModelUnavailableError(const std::string& why);
// There is no model file at `path`: the message names it and the package that installs it.
DocError ModelMissingError(const std::string& path);

// Texts that are not errors. The constants are the Chinese source texts: shown through Text().
namespace text {
inline constexpr const char* kCreateSdx = QT_TRANSLATE_NOOP("Messages", "SDX File isn't existent!Create it?");
inline constexpr const char* kAllStrokesItem = QT_TRANSLATE_NOOP("Messages", " 突显全部笔划！");
std::string StrokeUnboxedQuestion(int stroke);  // counted from 1
std::string StrokeItem(int stroke);             // "第%2i笔"
// What an edit of box `to` did to other boxes, all counted from 1: `moved`
// holds (stroke, the box it left) in order, `freed` the strokes now in no box.
// Empty when there is nothing to say.
std::string StrokesMovedStatus(const std::vector<std::pair<int, int>>& moved, int to, const std::vector<int>& freed);
// Ctrl+N on the word `idx` (text `utf8`), which has its record already.
std::string ReplaceRecordQuestion(int idx, const std::string& utf8);
inline constexpr const char* kConfirmDelete = QT_TRANSLATE_NOOP("Messages", "请注意！确定删除此数据？");
inline constexpr const char* kConfirmResume = QT_TRANSLATE_NOOP("Messages", "请注意！确定恢复此数据？");
inline constexpr const char* kCaptionCaution = QT_TRANSLATE_NOOP("Messages", "注意！");
inline constexpr const char* kCaptionNotice = QT_TRANSLATE_NOOP("Messages", "提示！");
inline constexpr const char* kConfirmAdd = QT_TRANSLATE_NOOP("Messages", "请注意！确定在此增加数据？");
inline constexpr const char* kConfirmModify = QT_TRANSLATE_NOOP("Messages", "请注意！确定修改此数据？");
inline constexpr const char* kConfirmCancelEdit = QT_TRANSLATE_NOOP("Messages", "确定取消更新？");
inline constexpr const char* kConfirmSave = QT_TRANSLATE_NOOP("Messages", "确定更新数据？");
inline constexpr const char* kCaptionModify = QT_TRANSLATE_NOOP("Messages", "请正确修改样本！");
inline constexpr const char* kCaptionAdd = QT_TRANSLATE_NOOP("Messages", "请正确添加样本！");
inline constexpr const char* kNotAnInteger = QT_TRANSLATE_NOOP("Messages", "请输入一个整数。");
inline constexpr const char* kConfirmSampleBoxes =
    QT_TRANSLATE_NOOP("Messages", "这个词组已经有切分记录，请确认每个字的框：左键拖动划框，双击框内确认，右键单击移动最后一个框的边，右键双击重新划框；然后按“确定”保存。");
std::string PageItem(int page);       // "第%4i页", counted from 1
std::string PageCountText(int pages);  // "共%d页"
std::string EntryCountText(int entries);
std::string DeletedCountText(int deleted);
std::string CellsPerPageText(int cells);
std::string OswNumberText(int osw);       // "编号:%d"
std::string EntryNumberText(int entry);   // "检索号:%d"
std::string StrokeCountText(int strokes);  // "共%d笔"
std::string PointCountText(int points);    // "共%d个采样点"
}  // namespace text

}  // namespace virko
