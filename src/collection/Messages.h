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
#include "formats/Error.h"
#include "formats/FileIo.h"

namespace virko {



// Errors whose text has no parts of its own.
// printf into a string, for the messages that name numbers and paths.
std::string FormatText(const char* fmt, ...) VIRKO_PRINTF_FORMAT(1, 2);

Error MakeError(ErrorCode code);

// The index or data file could not be opened or read; `why` says more unless the file is just missing.
// What went wrong with a file, in a sentence naming it; nothing for a missing file.
std::string Reason(const Error& e);
Error OpenFailedError(const Error& why);
// The SDX or SGM file could not be opened, created or read.
Error SegFilesFailedError(const Error* why = nullptr);
Error NameTooShortError(const std::string& name);
Error IdxTooShortError(std::int64_t size);
Error IdxCountMismatchError(std::int32_t count, std::int64_t size);
Error IdxCountBeyondFileWarning(std::int32_t count, std::int32_t fits);
Error UnfinishedSaveWarning(std::int32_t committed);
Error NoSuchEntryError(std::int64_t n, std::int32_t entryCount);
// Words are named by their position in the index, counted from 1.
Error RecordOutsideError(std::int32_t word, std::int32_t datOffset);
Error RecordTruncatedError(std::int32_t word);
Error RecordOverCapacityError(std::int32_t word);
Error SdxRecordMissingError(std::int32_t word);
Error SgmDamagedError(std::int32_t word);
Error BoxNotConfirmedError(std::int32_t box);  // counted from 1
// Stroke and boxes counted from 1: the boxes are not recorded.
Error StrokeInTwoBoxesError(std::int32_t stroke, std::int32_t first, std::int32_t second);
// The index file could not be rewritten; it is as it was.
Error IndexRewriteError(const Error& why);
Error ContentTooLongError(std::size_t bytes);
// A save of a sample failed at the data or the index file; both files are as they were.
Error DatWriteError(const Error& why);
Error IdxWriteError(const Error& why);
// The collection of `indexPath` is held by another window (or could not be
// locked): it is shown, and nothing of it is written.
Error ReadOnlyError(const std::string& indexPath, bool lockFailed = false);
// A set whose file or folder `path` this process may not write (its
// permissions), or that lies on a read-only file system: shown read-only.
Error NoWritePermissionError(const std::string& indexPath, const std::string& path);
Error ReadOnlyMediumError(const std::string& indexPath, const std::string& path);
// The file `path` was changed by another program since the set was opened.
Error FileChangedError(const std::string& path);
// The SDX or SGM file could not be rewritten for a saved sample; nothing of it was saved.
Error SegmentationWriteError(const Error& why);
// Recording refused for a word past the next one to record, which is the
// entry `nextIdx` with the text `nextUtf8`; the question offers to go there.
Error NotNextToRecordError(std::int32_t nextIdx, const std::string& nextUtf8);
// New boxes for a recorded word could not be written; its record is as it was.
Error SegmentationRecordError(const Error& why);
// The change that stopped half way in the collection of `indexPath` was undone at the open.
Error ChangeRolledBackWarning(const std::string& indexPath);
// A read-only open of `indexPath` found the unfinished change of `journalPath`.
Error UnfinishedChangeError(const std::string& indexPath, const std::string& journalPath);
// Another program is changing the collection of `indexPath` (its journal `journalPath`).
Error ChangeInProgressError(const std::string& indexPath, const std::string& journalPath);
// The change of `journalPath` could not be undone: `why` says what stood in the way.
Error RecoveryFailedError(const std::string& journalPath, const Error& why);
// A temporary file left beside the collection by a program that stopped could not be removed.
Error StrayTemporaryWarning(const Error& why);
// Saved, but `why` went wrong after the change was committed.
Error SavedWithWarning(const Error& why);
// `error`, a failed change, and its undo failed as well: the next open undoes it.
Error LeftForTheNextOpen(Error error);
// A word of fewer strokes than characters gets no proposal.
Error TooFewStrokesError(int strokes, int characters);
// The recogniser's model cannot be opened: `why` says more.
Error ModelUnavailableError(const std::string& why);
// There is no model file at `path`: the message names it and the package that installs it.
Error ModelMissingError(const std::string& path);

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
