/*
 * Turns error codes and their details into the sentences shown to the user, and builds the other
 * texts that carry numbers or names. Literals are marked for translation where they stand and
 * looked up through Text when needed; a text with parts goes through FormatText, which translates
 * the format before filling it in. Where a file problem lies behind an error, Explained sets the
 * sentence from Reason under the text and takes over the cause's kind, path and system, while the
 * code still names the operation that failed. No state is kept between calls.
 */
#include "Messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "Texts.h"

namespace virko {

// Formats into a stack buffer first and, if the result does not fit, a second time into a string
// of the right size. Callers pass the untranslated format, since the lookup happens here. An empty
// result or a failure of vsnprintf gives an empty string.
std::string FormatText(const char* fmt, ...) {
    // Translated first: the translation file keeps every conversion of the text, in order.
    const char* shown = Text(fmt);
    // vsnprintf uses up the list it is given, so the second pass needs its own copy, taken before
    // the first pass runs.
    va_list ap, again;
    // va_start must name the last declared parameter, so it takes fmt even though the translated
    // text is what gets formatted. The arguments were chosen to suit fmt, so a translation has to
    // keep the type and order of its conversions.
    va_start(ap, fmt);
    va_copy(again, ap);
    char buf[512];
    const int n = std::vsnprintf(buf, sizeof buf, shown, ap);
    va_end(ap);
    std::string out;
    // vsnprintf returns the full length without the terminator: 511 bytes just fit, 512 were
    // already cut short. The size is cast to int because a negative n compared as unsigned would
    // look like a very long text.
    if (n >= static_cast<int>(sizeof buf)) {
        // A long path is named whole.
        out.resize(static_cast<std::size_t>(n) + 1);
        // The terminator needs a byte of its own, which the resize below takes off again: a text
        // of 600 bytes is written into 601 and then cut to 600.
        std::vsnprintf(out.data(), out.size(), shown, again);
        out.resize(static_cast<std::size_t>(n));
    } else if (n > 0) {
        // A negative n, the sign of a formatting error, reaches neither branch and leaves the
        // string empty.
        out.assign(buf, static_cast<std::size_t>(n));
    }
    // The copy needs its own va_end whether or not the second pass was made.
    va_end(again);
    return out;
}

namespace {

// Gives the text for codes that need no numbers or names, and null for the rest, which MakeError
// replaces with a general sentence. The literals stay inside QT_TRANSLATE_NOOP because Qt's
// extraction tool reads them from the source; the macro itself translates nothing, which is why
// Text is wrapped around it.
const char* FixedText(ErrorCode code) {
    switch (code) {
        case ErrorCode::NoSetOpen: return Text(QT_TRANSLATE_NOOP("Messages", "还没打开IDX文件呢!"));
        case ErrorCode::OpenFailed: return Text(QT_TRANSLATE_NOOP("Messages", "打开IDX和DAT文件错误！"));
        case ErrorCode::SegFilesFailed: return Text(QT_TRANSLATE_NOOP("Messages", "Open or New SDX/SGM File Wrong！"));
        case ErrorCode::SdxDamaged: return Text(QT_TRANSLATE_NOOP("Messages", "SDX文件已损坏（记录数与文件长度不符），这套数据的切分不会被记录！"));
        case ErrorCode::SgmOutOfRange: return Text(QT_TRANSLATE_NOOP("Messages", "读取SGM出错，请联系Tarmelo！"));
        case ErrorCode::SgmCountMismatch: return Text(QT_TRANSLATE_NOOP("Messages", "指向的SGM有误，请退出并联系Tarmelo！"));
        case ErrorCode::SgmIndexMismatch: return Text(QT_TRANSLATE_NOOP("Messages", "读取SGM内容出错，请退出并联系Tarmelo!"));
        case ErrorCode::FirstWord: return Text(QT_TRANSLATE_NOOP("Messages", "已经到了第一个次了！"));
        case ErrorCode::LastWord: return Text(QT_TRANSLATE_NOOP("Messages", "已经到了最后一个了！"));
        case ErrorCode::BoxCountDiffers: return Text(QT_TRANSLATE_NOOP("Messages", "划定框的数量与目标数量不同！请检查！"));
        case ErrorCode::SaveCannotOpen: return Text(QT_TRANSLATE_NOOP("Messages", "无法打开SDX或SGM文件，这个词组的切分没有保存！"));
        case ErrorCode::SaveWriteFailed: return Text(QT_TRANSLATE_NOOP("Messages", "写入SDX或SGM文件出错，这个词组的切分没有保存！"));
        case ErrorCode::NextCollectionFailed: return Text(QT_TRANSLATE_NOOP("Messages", "打开下一套数据出错！"));
        case ErrorCode::PreviousCollectionFailed: return Text(QT_TRANSLATE_NOOP("Messages", "打开上一套数据出错！"));
        case ErrorCode::ReloadFailed: return Text(QT_TRANSLATE_NOOP("Messages", "原来的数据也无法重新打开，现在没有打开任何IDX文件！"));
        case ErrorCode::PreviousBoxOpen: return Text(QT_TRANSLATE_NOOP("Messages", "上一个框还没圈定，请双击其内部确定！"));
        case ErrorCode::StrokeInTwoBoxes: return Text(QT_TRANSLATE_NOOP("Messages", "有一笔同时在两个框里，不能保存！"));
        // Same words as NoSetOpen, but a code of its own, so a caller can still tell a search
        // without a set from other operations without one.
        case ErrorCode::SearchNoSetOpen: return Text(QT_TRANSLATE_NOOP("Messages", "还没打开IDX文件呢！"));
        case ErrorCode::SearchTextEmpty: return Text(QT_TRANSLATE_NOOP("Messages", "请输入检索信息！"));
        case ErrorCode::SearchMethodMissing: return Text(QT_TRANSLATE_NOOP("Messages", "请选择检索方法!"));
        case ErrorCode::OswOutOfRange: return Text(QT_TRANSLATE_NOOP("Messages", "输入的OSW序号超出范围!"));
        case ErrorCode::IdxOutOfRange: return Text(QT_TRANSLATE_NOOP("Messages", "输入的IDX序号超出范围!"));
        case ErrorCode::NoContentHit: return Text(QT_TRANSLATE_NOOP("Messages", "没有找到对应内容的词!"));
        case ErrorCode::NoOswHit: return Text(QT_TRANSLATE_NOOP("Messages", "没有找到对应OSW序号的词!"));
        case ErrorCode::IdxEntryUnreadable: return Text(QT_TRANSLATE_NOOP("Messages", "Get IDX Struct wrong!"));
        case ErrorCode::LastHitWraps: return Text(QT_TRANSLATE_NOOP("Messages", "这个已经是搜索到的最后一个相关词语，点击“确定”按钮将循环搜索！"));
        case ErrorCode::LastPage: return Text(QT_TRANSLATE_NOOP("Messages", "已经是最后一页了！"));
        case ErrorCode::FirstPage: return Text(QT_TRANSLATE_NOOP("Messages", "已经是第一页了！"));
        case ErrorCode::NoPage: return Text(QT_TRANSLATE_NOOP("Messages", "这套数据没有任何单元，没有可以显示的页！"));
        case ErrorCode::DeleteFailed: return Text(QT_TRANSLATE_NOOP("Messages", "删除数据出错！"));
        case ErrorCode::ResumeFailed: return Text(QT_TRANSLATE_NOOP("Messages", "恢复数据出错！"));
        case ErrorCode::OswMissing: return Text(QT_TRANSLATE_NOOP("Messages", "请注意输入正确的素材信息！"));
        case ErrorCode::DataTooLarge: return Text(QT_TRANSLATE_NOOP("Messages", "DAT文件已经太大，无法再保存新的样本！"));
        case ErrorCode::NoMemory: return Text(QT_TRANSLATE_NOOP("Messages", "内存不足，这个样本没有保存！"));
        case ErrorCode::NothingWritten: return Text(QT_TRANSLATE_NOOP("Messages", "请书写完毕后再进行保存！"));
        case ErrorCode::PadFull:
            // The limits are written out in the sentence, not taken from constants, so a change of
            // the capacity means changing this text and its translations too.
            return Text(QT_TRANSLATE_NOOP("Messages", "书写的笔划或点太多（最多200笔、每笔最多200个点、总共最多5000个点），多出的部分没有记录！"));
        case ErrorCode::NoProposal: return Text(QT_TRANSLATE_NOOP("Messages", "无法自动切分这个词组！"));
        case ErrorCode::ContentNotGbk: return Text(QT_TRANSLATE_NOOP("Messages", "这个内容中有GBK文字以外的字，无法保存！"));
        case ErrorCode::BoxesNeeded: return Text(QT_TRANSLATE_NOOP("Messages", "这个词组已经有切分记录，它的切分框还没有确定，这个样本没有保存！"));
        case ErrorCode::SegmentationNotOpen:
            return Text(QT_TRANSLATE_NOOP("Messages", "这套数据的切分文件已损坏或没有打开，增加或修改样本会使切分与词组对不上，这个样本没有保存！请重新打开这套数据。"));
        case ErrorCode::SampleWordsMissing:
            return Text(QT_TRANSLATE_NOOP("Messages", "没有找到样本词表VIRKO2008-SampleWords.OSW，编号无法与文字对应：编号照写下的保存，文字请自己填写。可以在“文件 → 选择样本词表…”中选择这个文件。"));
        // Because of this default the compiler does not warn about a code that has no case here. A
        // new code without parts needs its case added by hand, or it shows the general sentence.
        default: return nullptr;
    }
}

}  // namespace

// An error made for a code that FixedText does not know still gets a text, the general one saying
// that the operation could not be completed.
Error MakeError(ErrorCode code) {
    const char* t = FixedText(code);
    return {code, t ? t : Text(QT_TRANSLATE_NOOP("Messages", "无法完成这个操作！"))};
}

// The sentence for a problem with one file, picked by the code and filled with the path. The path
// must be set in the error, as the sentences are built around it. An empty result means there is
// nothing to add, and Explained then leaves out the extra line.
std::string Reason(const Error& e) {
    // Points into the error's own path, which outlives the formatting below.
    const char* p = e.path.c_str();
    switch (e.code) {
        // Left empty so that callers decide whether a missing file is worth a line;
        // OpenFailedError is one that adds its own.
        case ErrorCode::FileNotFound: return {};
        case ErrorCode::NotRegularFile: return FormatText(QT_TRANSLATE_NOOP("Messages", "“%s”不是普通文件（而是文件夹、管道或设备）。"), p);
        case ErrorCode::FileTooLarge:
            // Arguments of a variadic call are not converted to what the format expects, so both
            // sizes are cast to the exact type that %llu reads.
            return FormatText(QT_TRANSLATE_NOOP("Messages", "“%s”有%llu字节，超过了这种文件最多的%llu字节，不能打开。"), p,
                          static_cast<unsigned long long>(e.size), static_cast<unsigned long long>(e.limit));
        case ErrorCode::AccessDenied: return FormatText(QT_TRANSLATE_NOOP("Messages", "没有读写“%s”的权限。"), p);
        case ErrorCode::NameTaken: return FormatText(QT_TRANSLATE_NOOP("Messages", "“%s”已经存在，没有被覆盖。"), p);
        case ErrorCode::LinkAtName: return FormatText(QT_TRANSLATE_NOOP("Messages", "“%s”是一个符号链接，没有通过它写入。"), p);
        case ErrorCode::UnfinishedChange:
            // This case knows just the journal's path. UnfinishedChangeError uses the same code
            // but can name the collection as well.
            return FormatText(QT_TRANSLATE_NOOP("Messages", "这套数据有一次没有做完的修改（它的日志是“%s”），它的文件新旧混在一起。"
                                                            "请在可以写入的窗口中打开它，或者运行 virkotool recover，撤销这次修改。"), p);
        case ErrorCode::HeldByAnother: return FormatText(QT_TRANSLATE_NOOP("Messages", "另一个程序正在写入“%s”（打开它的窗口，或者另一次运行），没有改动它。"), p);
        case ErrorCode::LinkLoop: return FormatText(QT_TRANSLATE_NOOP("Messages", "“%s”的符号链接绕成了圈（或层数太多），找不到它指向的文件。"), p);
        case ErrorCode::ChangedBehind:
            return FormatText(QT_TRANSLATE_NOOP("Messages", "“%s”与修改的日志记下的不一样（被其他程序改动过），无法确定它原来的样子。"), p);
        case ErrorCode::NotOurJournal:
            return FormatText(QT_TRANSLATE_NOOP("Messages", "“%s”不是这套数据的修改日志（它提到了别的文件），没有按照它改动任何文件。"), p);
        // Codes without a sentence of their own end in the general one below, which says that
        // reading or writing the file failed.
        default: break;
    }
    return FormatText(QT_TRANSLATE_NOOP("Messages", "读写“%s”时出错。"), p);
}

namespace {

// `text`, and under it what was wrong with the file.
Error Explained(ErrorCode code, std::string text, const Error* why) {
    // The code given here stays: it tells which operation failed, and the cause changes the kind,
    // path and system but not the code.
    Error e{code, std::move(text)};
    if (why) {
        const std::string reason = Reason(*why);
        // The reason goes on a line of its own. When it is empty no newline is added, yet the kind
        // and path below are still taken over, so a missing file can be recognised from the
        // fields.
        if (!reason.empty()) e.text += "\n" + reason;
        // What the file met decides: a name taken or a collection held is a
        // refusal, whatever failed because of it.
        e.kind = why->Kind();
        e.path = why->path;
        e.system = why->system;
    }
    return e;
}

// For codes whose text comes from FixedText. Errors with a sentence of their own call Explained
// directly.
Error WithReason(ErrorCode code, const Error* why) { return Explained(code, MakeError(code).text, why); }

}  // namespace

Error OpenFailedError(const Error& why) {
    // Reason yields nothing for a missing file, so the line added below does not say the same
    // thing twice: the message ends up with the fixed text and one line of explanation.
    Error e = WithReason(ErrorCode::OpenFailed, &why);
    // Elsewhere a missing file goes without saying; here it is the reason, and which of the two it is.
    if (why.code == ErrorCode::FileNotFound)
        e.text += "\n" + FormatText(QT_TRANSLATE_NOOP("Messages", "找不到文件“%s”。"), why.path.c_str());
    return e;
}

// With a null `why` the message is the fixed text alone.
Error SegFilesFailedError(const Error* why) { return WithReason(ErrorCode::SegFilesFailed, why); }

Error NameTooShortError(const std::string& name) {
    // The name is joined on after the translated text instead of through a conversion, so a
    // translation has to be worded to end where the name begins.
    return {ErrorCode::NameTooShort, Text(QT_TRANSLATE_NOOP("Messages", "文件名太短，无法由它得到DAT文件名：")) + name};
}

Error IdxTooShortError(std::int64_t size) {
    // std::int64_t is long on some platforms and long long on others; the cast makes it match %lld
    // on both.
    return {ErrorCode::IdxTooShort, FormatText(QT_TRANSLATE_NOOP("Messages", "IDX文件已损坏：文件只有%lld字节，读不出条目数！"), static_cast<long long>(size))};
}

Error IdxCountMismatchError(std::int32_t count, std::int64_t size) {
    return {ErrorCode::IdxCountMismatch, FormatText(QT_TRANSLATE_NOOP("Messages", "IDX文件已损坏：文件头的条目数（%d）与文件长度（%lld字节）不符！"), count,
                                                static_cast<long long>(size))};
}

// A warning rather than a refusal: the text says that the complete entries are opened. `fits` is
// passed twice because the sentence names it twice, and printf takes its arguments strictly in
// order.
Error IdxCountBeyondFileWarning(std::int32_t count, std::int32_t fits) {
    return {ErrorCode::IdxCountBeyondFile,
            FormatText(QT_TRANSLATE_NOOP("Messages", "IDX文件已损坏：文件头的条目数（%d）多于文件中完整的条目数（%d），只打开这%d个条目！"), count, fits,
                   fits)};
}

// Words are counted from 1, so `committed` is also the number of the last word kept: with 12
// committed, the message says that recording goes on from word 13.
Error UnfinishedSaveWarning(std::int32_t committed) {
    return {ErrorCode::UnfinishedSave,
            FormatText(QT_TRANSLATE_NOOP("Messages", "上次保存切分时被中断：SDX和SGM文件末尾没有保存完的部分已删除，已保存的%d个词组的切分完好无损，"
                   "切分将从第%d个词组继续记录。"),
                   committed, committed + 1)};
}

// Entries are counted from 0 here, unlike the words in the record errors below: for an index of 10
// entries the sentence gives the range 0 to 9.
Error NoSuchEntryError(std::int64_t n, std::int32_t entryCount) {
    return {ErrorCode::NoSuchEntry, FormatText(QT_TRANSLATE_NOOP("Messages", "没有序号为%lld的词组：这个IDX文件有%d个条目（序号从0到%d）！"),
                                           static_cast<long long>(n), entryCount, entryCount - 1)};
}

Error RecordOutsideError(std::int32_t word, std::int32_t datOffset) {
    return {ErrorCode::RecordOutside,
            FormatText(QT_TRANSLATE_NOOP("Messages", "第%d个词组的数据位置（%d）在DAT文件之外，无法显示这个词组！"), word, datOffset)};
}

Error RecordTruncatedError(std::int32_t word) {
    return {ErrorCode::RecordTruncated,
            FormatText(QT_TRANSLATE_NOOP("Messages", "第%d个词组的数据不完整（超出了DAT文件的末尾），无法显示这个词组！"), word)};
}

Error RecordOverCapacityError(std::int32_t word) {
    // The capacity stands as plain numbers in the sentence and has to be kept in step with the
    // limits that the readers check.
    return {ErrorCode::RecordOverCapacity,
            FormatText(QT_TRANSLATE_NOOP("Messages", "第%d个词组超出了程序的容量（内容最多21字节、最多200笔、每笔最多200点、最多5000个时间标记），"
                   "无法显示这个词组！"),
                   word)};
}

Error SdxRecordMissingError(std::int32_t word) {
    return {ErrorCode::SdxRecordMissing, FormatText(QT_TRANSLATE_NOOP("Messages", "SDX文件中没有第%d个词组的切分记录，无法显示切分框！"), word)};
}

Error SgmDamagedError(std::int32_t word) {
    return {ErrorCode::SgmDamaged, FormatText(QT_TRANSLATE_NOOP("Messages", "第%d个词组的SGM切分数据已损坏，无法显示切分框！"), word)};
}

Error IndexRewriteError(const Error& why) {
    return Explained(ErrorCode::IndexRewriteFailed, Text(QT_TRANSLATE_NOOP("Messages", "IDX文件刷新出错！IDX文件保持原样，这次的修改没有保存。")), &why);
}

// The size goes to %zu uncast, which is the conversion for std::size_t.
Error ContentTooLongError(std::size_t bytes) {
    return {ErrorCode::ContentTooLong,
            FormatText(QT_TRANSLATE_NOOP("Messages", "这个词组的内容有%zu个字节，超过了一个样本最多的21个字节，无法保存！"), bytes)};
}

Error DatWriteError(const Error& why) {
    return Explained(ErrorCode::DatWriteFailed, Text(QT_TRANSLATE_NOOP("Messages", "保存新DAT文件出错！DAT和IDX文件都保持原样，这个样本没有保存。")), &why);
}

Error IdxWriteError(const Error& why) {
    return Explained(ErrorCode::IdxWriteFailed, Text(QT_TRANSLATE_NOOP("Messages", "保存新IDX文件出错！IDX文件保持原样，这个样本没有保存。")), &why);
}

Error ReadOnlyError(const std::string& indexPath, bool lockFailed) {
    // Both literals are marked where they stand, and FormatText translates whichever was chosen.
    // They must take the same single %s, since one call fills either of them.
    const char* fmt = lockFailed
                          ? QT_TRANSLATE_NOOP("Messages", "无法锁定这套数据“%s”，为了不与其他窗口同时修改它，这里只能查看，不能修改（删除、恢复、增加、修改样本或记录切分）！")
                          : QT_TRANSLATE_NOOP("Messages", "这套数据“%s”已在另一个窗口中打开，这里只能查看，不能修改（删除、恢复、增加、修改样本或记录切分）！");
    return {ErrorCode::ReadOnly, FormatText(fmt, indexPath.c_str())};
}

// The sentence names the refused path first and the collection second, the reverse of the
// parameters, so the two arguments below are swapped on purpose. ReadOnlyMediumError does the
// same.
Error NoWritePermissionError(const std::string& indexPath, const std::string& path) {
    return {ErrorCode::ReadOnly,
            FormatText(QT_TRANSLATE_NOOP("Messages", "没有写入“%s”的权限，这套数据“%s”只能查看，不能修改（删除、恢复、增加、修改样本或记录切分）！"),
                       path.c_str(), indexPath.c_str())};
}

Error ReadOnlyMediumError(const std::string& indexPath, const std::string& path) {
    return {ErrorCode::ReadOnly,
            FormatText(QT_TRANSLATE_NOOP("Messages", "“%s”在只读的文件系统上，这套数据“%s”只能查看，不能修改（删除、恢复、增加、修改样本或记录切分）！"),
                       path.c_str(), indexPath.c_str())};
}

Error FileChangedError(const std::string& path) {
    return {ErrorCode::FileChanged,
            FormatText(QT_TRANSLATE_NOOP("Messages", "“%s”在打开之后被其他程序修改过，这次的修改没有保存。请重新打开这套数据！"), path.c_str())};
}

Error SegmentationWriteError(const Error& why) {
    return Explained(ErrorCode::SegmentationWriteFailed,
                     Text(QT_TRANSLATE_NOOP("Messages", "保存SDX或SGM文件出错！这个样本没有保存，IDX文件和切分记录都保持原样。")), &why);
}

Error NotNextToRecordError(std::int32_t nextIdx, const std::string& nextUtf8) {
    // The text ends in a question, offering to go to the entry it names, so whoever shows it has
    // to give a way to answer.
    return {ErrorCode::NotNextToRecord,
            FormatText(QT_TRANSLATE_NOOP("Messages", "切分记录要按词组的顺序保存，这个词组前面还有没保存切分的词组！下一个要保存的是检索号为%d的词组“%s”，是否转到它？"),
                       nextIdx, nextUtf8.c_str())};
}

Error SegmentationRecordError(const Error& why) {
    return Explained(ErrorCode::SegmentationRecordFailed,
                     Text(QT_TRANSLATE_NOOP("Messages", "保存SDX或SGM文件出错！这个词组原来的切分记录保持原样。")), &why);
}

Error ChangeRolledBackWarning(const std::string& indexPath) {
    return {ErrorCode::ChangeRolledBack,
            FormatText(QT_TRANSLATE_NOOP("Messages", "这套数据“%s”上一次的修改没有做完（写入时程序中断了），已经撤销：这套数据恢复到那次修改之前的样子。"),
                       indexPath.c_str())};
}

Error UnfinishedChangeError(const std::string& indexPath, const std::string& journalPath) {
    // The two literals are joined by the compiler into one before the lookup, so the translation
    // key is the whole sentence, not its halves.
    return {ErrorCode::UnfinishedChange,
            FormatText(QT_TRANSLATE_NOOP("Messages", "这套数据“%s”有一次没有做完的修改（它的日志是“%s”），它的文件新旧混在一起，不能只读打开。"
                                                     "请在可以写入的窗口中打开它，或者运行 virkotool recover，撤销这次修改。"),
                       indexPath.c_str(), journalPath.c_str())};
}

Error ChangeInProgressError(const std::string& indexPath, const std::string& journalPath) {
    return {ErrorCode::ChangeInProgress,
            FormatText(QT_TRANSLATE_NOOP("Messages", "另一个程序正在修改这套数据“%s”（它的日志是“%s”），请等它写完再打开。"),
                       indexPath.c_str(), journalPath.c_str())};
}

Error RecoveryFailedError(const std::string& journalPath, const Error& why) {
    // The journal is named in the main sentence, while the file that stood in the way comes from
    // `why` on the next line; the two paths may differ.
    return Explained(ErrorCode::RecoveryFailed,
                     FormatText(QT_TRANSLATE_NOOP("Messages", "这套数据上一次的修改没有做完，但无法撤销它，这套数据没有打开。日志“%s”保留着，文件都没有改动。"),
                                journalPath.c_str()),
                     &why);
}

// Uses just the path of `why`; its reason is not added, because the sentence already tells the
// user what to do.
Error StrayTemporaryWarning(const Error& why) {
    return {ErrorCode::StrayTemporaryFile,
            FormatText(QT_TRANSLATE_NOOP("Messages", "无法删除程序中断时留下的临时文件“%s”，请手动删除它。"), why.path.c_str())};
}

// Goes through Explained like the failures do, so the result has the kind of what went wrong after
// the commit. The code is what tells a caller that the change itself was saved.
Error SavedWithWarning(const Error& why) {
    return Explained(ErrorCode::SavedWithWarning,
                     Text(QT_TRANSLATE_NOOP("Messages", "修改已经完整地保存了，但是保存之后出了错，文件夹的记录可能还没有写到磁盘上。")), &why);
}

// Takes the error by value and adds a line to its text, so the code, kind and path of the failed
// change stay as they were.
Error LeftForTheNextOpen(Error error) {
    error.text += "\n";
    error.text += Text(QT_TRANSLATE_NOOP("Messages", "撤销这次修改时也出错了：下次打开这套数据时会先撤销它。"));
    return error;
}

Error TooFewStrokesError(int strokes, int characters) {
    return {ErrorCode::TooFewStrokes,
            FormatText(QT_TRANSLATE_NOOP("Messages", "这个词组只有%d笔，少于它的%d个字，无法自动切分！"), strokes, characters)};
}

Error ModelUnavailableError(const std::string& why) {
    return {ErrorCode::ModelUnavailable, Text(QT_TRANSLATE_NOOP("Messages", "无法打开识别模型，不能自动切分：")) + why};
}

Error ModelMissingError(const std::string& path) {
    // Shares its code with ModelUnavailableError, so callers can treat both alike; the difference
    // is in the text, which here tells how to get the model.
    return {ErrorCode::ModelUnavailable,
            FormatText(QT_TRANSLATE_NOOP("Messages", "找不到识别模型文件 %s，不能自动切分。它由 Debian 软件包 tegaki-zinnia-simplified-chinese 安装。"),
                       path.c_str())};
}

Error BoxNotConfirmedError(std::int32_t box) {
    return {ErrorCode::BoxNotConfirmed, FormatText(QT_TRANSLATE_NOOP("Messages", "第%i个框还没确定，请双击其确定再保存！"), box)};
}

Error StrokeInTwoBoxesError(std::int32_t stroke, std::int32_t first, std::int32_t second) {
    // The same code also has a general text in FixedText; this one names the stroke and the two
    // boxes when they are known.
    return {ErrorCode::StrokeInTwoBoxes,
            FormatText(QT_TRANSLATE_NOOP("Messages", "第%i笔同时在第%i个框和第%i个框里，不能保存！请调整这两个框，让每一笔只在一个框里。"), stroke,
                       first, second)};
}

namespace text {
// Groups the moved strokes by the box they left. For moved (3,1), (5,2), (4,1) with `to` 3 and
// freed 7, it says that strokes 3 and 4 went from box 1 to box 3, then that stroke 5 went from box
// 2 to box 3, then that stroke 7 is in no box.
std::string StrokesMovedStatus(const std::vector<std::pair<int, int>>& moved, int to, const std::vector<int>& freed) {
    auto strokes = [](const std::vector<int>& list) {
        std::string s;
        // The marks between the strokes named and between the sentences.
        for (int k : list) s += (s.empty() ? "" : Text(QT_TRANSLATE_NOOP("Messages", "、"))) + std::to_string(k);
        return s;
    };
    std::string out;
    // One sentence for each box the strokes left, in the order they are first named.
    std::vector<int> froms;
    // A list searched from the start keeps the boxes in order of first appearance; a set would
    // sort them by number.
    for (const auto& [stroke, from] : moved)
        if (std::find(froms.begin(), froms.end(), from) == froms.end()) froms.push_back(from);
    for (int from : froms) {
        std::vector<int> list;
        for (const auto& [stroke, f] : moved)
            if (f == from) list.push_back(stroke);
        // The separator goes before a sentence and just when one is already there, so the status
        // neither starts nor ends with it.
        if (!out.empty()) out += Text(QT_TRANSLATE_NOOP("Messages", "；"));
        // The string returned by strokes lives until the end of this whole statement, so its c_str
        // is still valid while FormatText reads it.
        out += FormatText(QT_TRANSLATE_NOOP("Messages", "第%s笔从第%i个框移到了第%i个框"), strokes(list).c_str(), from, to);
    }
    if (!freed.empty()) {
        if (!out.empty()) out += Text(QT_TRANSLATE_NOOP("Messages", "；"));
        out += FormatText(QT_TRANSLATE_NOOP("Messages", "第%s笔不在任何框里了"), strokes(freed).c_str());
    }
    return out;
}

std::string StrokeUnboxedQuestion(int stroke) { return FormatText(QT_TRANSLATE_NOOP("Messages", "第%i笔还没被划定，是否确定要保存？"), stroke); }
// The width of 2 pads a single digit with a blank, so stroke 3 and stroke 12 take the same number
// of characters in a list. PageItem does so with a width of 4.
std::string StrokeItem(int stroke) { return FormatText(QT_TRANSLATE_NOOP("Messages", "第%2i笔"), stroke); }
std::string ReplaceRecordQuestion(int idx, const std::string& utf8) {
    return FormatText(QT_TRANSLATE_NOOP("Messages", "检索号为%d的词组“%s”已经有切分记录，是否用现在的框替换它？"), idx,
                      utf8.c_str());
}
std::string PageItem(int page) { return FormatText(QT_TRANSLATE_NOOP("Messages", "第%4i页"), page); }
std::string PageCountText(int pages) { return FormatText(QT_TRANSLATE_NOOP("Messages", "共%d页"), pages); }
std::string EntryCountText(int entries) { return FormatText(QT_TRANSLATE_NOOP("Messages", "共%d个单元"), entries); }
std::string DeletedCountText(int deleted) { return FormatText(QT_TRANSLATE_NOOP("Messages", "共%d个删除的单元"), deleted); }
std::string CellsPerPageText(int cells) { return FormatText(QT_TRANSLATE_NOOP("Messages", "每页最多有%d个单元"), cells); }
std::string OswNumberText(int osw) { return FormatText(QT_TRANSLATE_NOOP("Messages", "编号:%d"), osw); }
std::string EntryNumberText(int entry) { return FormatText(QT_TRANSLATE_NOOP("Messages", "检索号:%d"), entry); }
std::string StrokeCountText(int strokes) { return FormatText(QT_TRANSLATE_NOOP("Messages", "共%d笔"), strokes); }
std::string PointCountText(int points) { return FormatText(QT_TRANSLATE_NOOP("Messages", "共%d个采样点"), points); }
}  // namespace text

}  // namespace virko
