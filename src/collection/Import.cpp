/*
 * Turns .pot and InkML files, or words already read, into a new collection. ImportCollection lists
 * the inputs, loads the optional word list and reads file after file; WriteImportedWords takes
 * ready words. Both drive an Importer through Begin, Add for each word and Finish, with Ask
 * between them, and it hands each word on to a CollectionWriter as it comes. Importer keeps a
 * reference to the caller's ImportResult and records errors, notes and counts there, so a false
 * return means that the error is already set. Failed then strips the counts and notes from what is
 * returned.
 */
#include "Import.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_map>

#include "CollectionWriter.h"
#include "FileSet.h"
#include "Messages.h"
#include "formats/BoxOfStrokes.h"
#include "formats/IdxFile.h"
#include "formats/interchange/InkmlReader.h"
#include "formats/interchange/PotReader.h"

namespace virko {

namespace {

namespace fs = std::filesystem;

// An input file is read whole; none of the formats needs more for its words.
constexpr std::uint64_t kMaxInputBytes = 1ull << 30;
// The progress is asked this often within a file.
constexpr std::int64_t kProgressEvery = 4096;

std::string Num(std::int64_t n) { return std::to_string(n); }

// The extension is lowered before the compare, so `A.POT` matches `.pot`; `ext` itself has to be
// lower case. The cast to unsigned char matters because tolower is undefined for most negative
// values.
bool HasExtension(const fs::path& p, std::string_view ext) {
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e == ext;
}

// The files of the inputs, in order; an error naming the path that cannot be read.
std::optional<std::string> CollectInputs(const ImportOptions& o, std::vector<std::string>& files) {
    const std::string_view ext = o.format == ImportFormat::Pot ? ".pot" : ".inkml";
    for (const std::string& in : o.inputs) {
        std::error_code ec;
        const fs::file_status st = fs::status(in, ec);
        if (ec || !fs::exists(st)) return "cannot read " + in + ": " + (ec ? ec.message() : std::strerror(ENOENT));
        if (!fs::is_directory(st)) {
            files.push_back(in);
            continue;
        }
        std::vector<std::string> found;
        fs::recursive_directory_iterator it(in, fs::directory_options::none, ec);
        // A failed step sets `ec` and ends the loop, so the check after it covers both a folder
        // that would not open and one that broke off half way. A partial list is not used.
        for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code ignored;
            if (it->is_symlink(ignored) && it->is_directory(ignored)) continue;  // not followed anyway
            if (HasExtension(it->path(), ext) && it->is_regular_file(ignored)) found.push_back(it->path().string());
        }
        if (ec) return "cannot read the folder " + in + ": " + ec.message();
        if (found.empty())
            return "no " + std::string(o.format == ImportFormat::Pot ? ".pot file (*.pot)" : "InkML file (*.inkml)") +
                   " in the folder " + in;
        // A directory is walked in no set order, and the order of files becomes the order of
        // entries. Sorting each folder on its own keeps the order in which the inputs were given.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return std::nullopt;
}

// The text of a word as the list holds it: its bytes up to a zero byte.
std::string_view TextOf(const WordRecord& r) {
    const std::string_view all(reinterpret_cast<const char*>(r.content.data()), r.content.size());
    return all.substr(0, all.find('\0'));
}

// Looked up by a word's text in place, without a string made of it.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The list's numbers by text, the first line of a text winning as NumberOf's
// would. Texts of one character, all of a .pot file's, are found by their two
// bytes in a table.
class NumberByText {
public:
    explicit NumberByText(const SampleWordsFile* list) {
        if (!list) return;
        for (std::int32_t k = 0; k < list->LineCount(); ++k) {
            const std::optional<std::string> line = list->TextOf(k);
            const std::string_view text = *line;
            if (text.size() != 2) {
                // `emplace` leaves an existing key alone, which is how the first line of a text
                // wins here; the pair table gets the same from its test for a negative slot.
                m_longer.emplace(text, k);
                continue;
            }
            // Made at the first two-byte text, with one slot for each possible pair and -1 for
            // none.
            if (m_ofPair.empty()) m_ofPair.assign(0x10000, -1);
            std::int32_t& slot = m_ofPair[Pair(text)];
            if (slot < 0) slot = k;
        }
    }
    std::optional<std::int32_t> Find(std::string_view text) const {
        if (text.size() == 2) {
            if (m_ofPair.empty() || m_ofPair[Pair(text)] < 0) return std::nullopt;
            return m_ofPair[Pair(text)];
        }
        const auto it = m_longer.find(text);
        if (it == m_longer.end()) return std::nullopt;
        return it->second;
    }

private:
    // The first byte goes high: 0xB0 and 0xA1 give 0xB0A1, slot 45217. Without the casts, a char
    // that is signed would turn bytes from 0x80 up into negative numbers.
    static std::size_t Pair(std::string_view text) {
        return static_cast<unsigned char>(text[0]) << 8 | static_cast<unsigned char>(text[1]);
    }
    std::vector<std::int32_t> m_ofPair;
    std::unordered_map<std::string, std::int32_t, TextHash, std::equal_to<>> m_longer;
};

// The GB codes of the list's characters, lead byte high.
std::set<std::uint16_t> CodesOf(const SampleWordsFile& list) {
    std::set<std::uint16_t> out;
    const std::vector<std::uint8_t>& b = list.Bytes();
    // Walks the raw bytes of the list. A byte from 0x81 up starts a pair and its second byte is
    // passed over, so that it is not taken for a lead itself: 0x41 0xB0 0xA1 gives just 0xB0A1. A
    // lead byte with nothing after it is ignored.
    for (std::size_t i = 0; i < b.size(); ++i)
        if (b[i] >= 0x81 && i + 1 < b.size()) {
            out.insert(static_cast<std::uint16_t>(b[i] << 8 | b[i + 1]));
            ++i;
        }
    return out;
}

// Why a word cannot be a record or its block, or nothing.
std::optional<std::string> Refusal(const ImportedWord& w) {
    // The first limit that fails gives the message, and later tests lean on earlier steps: the
    // marks are held against the point total summed here, the boxes against the number of strokes.
    const WordRecord& r = w.record;
    if (r.content.size() > static_cast<std::size_t>(kMaxContentBytes))
        return "its text takes " + Num(static_cast<std::int64_t>(r.content.size())) + " bytes; a record holds " +
               Num(kMaxContentBytes);
    if (r.strokes.size() > static_cast<std::size_t>(kMaxStrokes))
        return "it has " + Num(static_cast<std::int64_t>(r.strokes.size())) + " strokes; a record holds " +
               Num(kMaxStrokes);
    std::size_t points = 0;
    for (std::size_t s = 0; s < r.strokes.size(); ++s) {
        if (r.strokes[s].size() > static_cast<std::size_t>(kMaxStrokePoints))
            return "its stroke " + Num(static_cast<std::int64_t>(s)) + " has " +
                   Num(static_cast<std::int64_t>(r.strokes[s].size())) + " points; a stroke holds " +
                   Num(kMaxStrokePoints);
        points += r.strokes[s].size();
    }
    if (r.markPointIndex.size() > static_cast<std::size_t>(kMaxMarks))
        return "it has " + Num(static_cast<std::int64_t>(r.markPointIndex.size())) + " timing marks; a record holds " +
               Num(kMaxMarks);
    if (r.markDelayMs.size() != r.markPointIndex.size()) return "its timing marks and their delays differ in number";
    // Rising throughout and the last within the word: all at later points. Told
    // without a branch a mark, in blocks the compiler vectorises; the first failing
    // mark only looked for when one fails.
    const std::vector<std::uint16_t>& marks = r.markPointIndex;
    constexpr std::size_t kBlock = 8;
    // Each test adds its result by OR, so `falls` ends as 1 if a mark is not above the one before
    // it. With 20 marks the blocks cover 1 to 8 and 9 to 16, and the tail loop takes 17 to 19.
    // Marks 3, 5, 5 set it at the third.
    unsigned falls = 0;
    std::size_t k = 1;
    for (; k + kBlock <= marks.size(); k += kBlock)
        for (std::size_t i = 0; i < kBlock; ++i) falls |= marks[k + i] <= marks[k + i - 1];
    for (; k < marks.size(); ++k) falls |= marks[k] <= marks[k - 1];
    const bool rising = falls == 0;
    // In a rising run the last mark is the largest, so it alone is held against the total: for 10
    // points a last mark of 9 passes and 10 does not. The slower search then finds the mark to
    // name.
    if (!rising || (!marks.empty() && marks.back() >= points))
        for (std::size_t k = 0; k < marks.size(); ++k)
            if (marks[k] >= points || (k > 0 && marks[k] <= marks[k - 1]))
                return "its timing mark " + Num(static_cast<std::int64_t>(k)) + " is not at a later point of the word";
    if (!w.boxes) return std::nullopt;
    const std::vector<SgmCharacter>& chars = w.boxes->characters;
    const std::int32_t expected = CharCountOf(static_cast<std::uint8_t>(r.content.size()));
    if (static_cast<std::int64_t>(chars.size()) != expected)
        return "it has " + Num(static_cast<std::int64_t>(chars.size())) + " character boxes for a text of " +
               Num(expected) + " characters";
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const std::vector<std::int32_t>& strokes = chars[k].strokes;
        if (strokes.size() > static_cast<std::size_t>(kMaxStrokes))
            return "its character " + Num(static_cast<std::int64_t>(k)) + " has more strokes than a box holds";
        // Stroke numbers within a box must rise strictly, which one look at the neighbour proves
        // and which rules out repeats: 0, 2, 2 fails at the second 2.
        for (std::size_t j = 0; j < strokes.size(); ++j)
            if (strokes[j] < 0 || static_cast<std::size_t>(strokes[j]) >= r.strokes.size() ||
                (j > 0 && strokes[j] <= strokes[j - 1]))
                return "its character " + Num(static_cast<std::int64_t>(k)) + " names stroke " + Num(strokes[j]) +
                       ", which it does not have or names twice";
    }
    return std::nullopt;
}

// Words counted for a note, with the first of them named.
struct Tally {
    std::int64_t count = 0;
    std::string first;
    void Add(const ImportedWord& w) {
        if (count++ == 0) first = w.Where();
    }
    std::string Words() const {
        return count == 1 ? FormatText(QT_TRANSLATE_NOOP("Messages", "1个词（%s）"), first.c_str())
                          : FormatText(QT_TRANSLATE_NOOP("Messages", "%lld个词（第一个是%s）"),
                                       static_cast<long long>(count), first.c_str());
    }
};

// What stops an import: refused, of the kind of the file error behind it, if any.
Error ImportError(std::string text, const Error* cause = nullptr) {
    Error e{ErrorCode::ImportRefused, std::move(text)};
    if (cause) {
        e.kind = cause->Kind();
        e.path = cause->path;
        e.system = cause->system;
    }
    return e;
}

// The words, checked and written one at a time.
class Importer {
public:
    // The options, the progress function and the result are held by reference and have to outlive
    // the importer. The word list is needed only here, where its texts are copied into the lookup
    // tables.
    Importer(const ImportOptions& o, const SampleWordsFile* list, const ImportProgressFn& progress, ImportResult& r)
        : m_o(o), m_progress(progress), m_r(r), m_numbers(list) {}

    bool Begin() {
        if (m_o.out.size() < 5 || m_o.out.compare(m_o.out.size() - 4, 4, ".IDX") != 0)
            return Refuse(m_o.out + " is not the name of an index file (NAME.IDX)");
        m_set = DeriveFileSet(m_o.out);
        // The name alone decides whether SDX and SGM files are written. No previous set is passed,
        // so `WordOffset.IDX` gets no paths for them and the collection is words only.
        m_segmentation = m_set.hasSegmentation && !m_set.sdxPath.empty();
        const auto existing = m_o.force ? CollectionWriter::Existing::Replace : CollectionWriter::Existing::Refuse;
        if (auto error = m_writer.Create(m_set, {true, m_segmentation}, existing)) {
            if (error->code == ErrorCode::NameTaken)
                return Refuse(error->path + " is there already; --force replaces the files of the collection");
            return Refuse("cannot write " + IoErrorText(*error), &*error);
        }
        return true;
    }

    bool Add(ImportedWord& w) {
        // Comes first because the steps below rely on it: the boxes' stroke numbers are used on
        // `r.strokes` when a box is fitted, and the writer encodes the record without checking its
        // sizes again.
        if (auto why = Refusal(w)) return Refuse(w.Where() + ": " + *why);
        if (m_o.requireBoxes && m_segmentation && w.boxesDropped != ImportedWord::BoxesDropped::No)
            return Refuse(w.Where() + ": its groups cannot be the boxes of its characters (" +
                          (w.boxesDropped == ImportedWord::BoxesDropped::NotOneCharacterEach
                               ? "its text has characters of one byte"
                               : w.boxesDropped == ImportedWord::BoxesDropped::GroupsDoNotMatch
                                     ? "they are not its characters one each"
                                     : "a group takes part of a stroke") +
                          ") and --require-boxes was given");
        WordRecord& r = w.record;
        // Counted anew from the strokes, so a value the reader set does not matter. It has to be
        // done before the record goes to the writer.
        r.pointCount = r.CountPoints();
        std::int32_t osw = -1;
        // A number given by the input wins over the list. With neither, it stays at -1, and the
        // state follows from whichever number came out unless the input gives its own.
        if (w.oswNumber) {
            osw = *w.oswNumber;
        } else if (const std::optional<std::int32_t> n = m_numbers.Find(TextOf(r))) {
            osw = *n;
        }
        const std::uint8_t state = w.state ? *w.state : IdxFile::StateForOswNumber(osw);
        if (w.pacedTimes && !m_notedPerFile) m_paced.Add(w);
        if (w.scaled && !m_notedPerFile) m_scaled.Add(w);
        // Blocks go only to a leading run of words. For a boxed word, an unboxed one and a boxed
        // one, the first gets its block, the second ends the run and is remembered by its place,
        // and the third is written without a block and tallied in `m_boxesLeft`.
        const bool segmented = m_segmentation && w.boxes && !m_blocksEnded;
        if (segmented) {
            // Fitted to its strokes by the one rule, whatever the input said of the box. The
            // word passed its refusal, so its strokes are those its record decodes to.
            const std::vector<SgmCharacter>& from = w.boxes->characters;
            // The block is used again for each word, so a character may still hold values of the
            // word before. The fitting path therefore sets the index, the strokes and all four
            // sides anew, and the other path copies the whole character.
            m_block.characters.resize(from.size());
            for (std::size_t k = 0; k < from.size(); ++k) {
                SgmCharacter& c = m_block.characters[k];
                if (w.boxesFitted) {  // by a reader that fitted them so: the same, once
                    c = from[k];
                    continue;
                }
                c.index = static_cast<std::int32_t>(k);
                c.strokes.assign(from[k].strokes.begin(), from[k].strokes.end());
                const CRect box = BoxOfStrokes(r.strokes, c.strokes);
                c.left = box.left, c.top = box.top, c.right = box.right, c.bottom = box.bottom;
            }
        } else if (m_segmentation && !w.boxes && !m_blocksEnded) {
            m_blocksEnded = true;
            m_firstUnboxed = w.Where();
        } else if (w.boxes) {
            // Also reached when the collection has no segmentation files at all; Finish chooses
            // the wording of the note by that.
            m_boxesLeft.Add(w);
        }
        if (auto error = m_writer.AddWord(r, osw, segmented ? &m_block : nullptr, state)) {
            if (error->code == ErrorCode::FileTooLarge)
                return Refuse(w.Where() + ": " + error->path + " would grow beyond the 2 GiB its offsets reach");
            return Refuse("cannot write " + IoErrorText(*error) + " (at " + w.Where() + ")", &*error);
        }
        m_r.segmented += segmented;
        ++m_r.words;
        // Asked at words 4096, 8192 and so on, counted over the whole import and not afresh for
        // each file.
        if (m_r.words % kProgressEvery == 0) return Ask();
        return true;
    }

    // After each file.
    bool Ask() {
        // With no progress function the answer counts as Go. A stop is carried as an error with
        // its own code and kind, so the callers need to test only the false return.
        if (!m_progress || m_progress({m_filesDone, m_files, m_r.words}) == ImportReply::Go) return true;
        m_r.stopped = true;
        m_r.error = ImportError("stopped; nothing was written");
        m_r.error->code = ErrorCode::Stopped;
        m_r.error->kind = ErrorKind::Stopped;
        return false;
    }

    bool Finish() {
        if (m_paced.count)
            m_r.notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s没有时间：采样点按固定的节奏计时。"),
                                           m_paced.Words().c_str()));
        if (m_scaled.count)
            m_r.notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s的采样点已移动并缩放到写字板的范围内。"),
                                           m_scaled.Words().c_str()));
        if (m_boxesLeft.count) {
            if (!m_segmentation)
                m_r.notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s的切分框没有保留：只有索引文件名为*Word.IDX的数据集才有切分文件。"),
                                               m_boxesLeft.Words().c_str()));
            else
                m_r.notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s的切分框没有保留：切分按词条的顺序保存，而在它们之前的%s没有切分框。"),
                                               m_boxesLeft.Words().c_str(), m_firstUnboxed.c_str()));
        }
        if (m_segmentation && m_r.segmented < m_r.words)
            m_r.notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%lld个词中已切分%lld个：打开这套数据可以继续切分。"),
                                           static_cast<long long>(m_r.words), static_cast<long long>(m_r.segmented)));
        if (auto error = m_writer.Finish()) {
            m_r.pending = m_writer.Pending();
            return Refuse("cannot write " + IoErrorText(*error), &*error);
        }
        // These came after the commit, so they are told beside a successful result and do not turn
        // it into a failure.
        for (const Error& w : m_writer.Warnings())
            m_r.warnings.push_back("the collection is written whole, but then " + IoErrorText(w));
        return true;
    }

    // `cause`: the file's error that stood in the way, whose kind the refusal takes.
    bool Refuse(std::string why, const Error* cause = nullptr) {
        m_r.error = ImportError(std::move(why), cause);
        return false;
    }

    std::size_t m_filesDone = 0, m_files = 0;
    bool m_notedPerFile = false;  // the inputs' times and scaling are said file by file

private:
    const ImportOptions& m_o;
    const ImportProgressFn& m_progress;
    ImportResult& m_r;
    NumberByText m_numbers;
    FileSet m_set;
    bool m_segmentation = false;
    bool m_blocksEnded = false;
    std::string m_firstUnboxed;
    CollectionWriter m_writer;
    SgmWord m_block;  // the block of the word being added, its memory kept
    Tally m_paced, m_scaled, m_boxesLeft;
};

// What a failed or stopped import returns: its error, and nothing else to go by.
ImportResult Failed(ImportResult r) {
    // The error, `stopped` and `pending` are kept. `files` needs no reset, as it is set only at
    // the very end of a successful import.
    r.words = r.segmented = 0;
    r.notes.clear();
    return r;
}

std::optional<std::string> LoadList(const std::string& path, SampleWordsFile& list) {
    FileBytes file;
    if (auto error = ReadWholeFile(path, 0x7FFFFFFF, Access::ReadOnly, file))
        return "cannot read the sample-words list " + IoErrorText(*error);
    list.Assign(std::vector<std::uint8_t>(file.data.get(), file.data.get() + file.size));
    return std::nullopt;
}

const char* OrderName(PotTagOrder order) {
    return Text(order == PotTagOrder::TrailFirst ? QT_TRANSLATE_NOOP("Messages", "尾字节在前")
                                                 : QT_TRANSLATE_NOOP("Messages", "首字节在前"));
}

// What reading an InkML file changed or left out, said once for the file.
void InkmlNotes(const std::string& path, const std::vector<ImportedWord>& words, bool byGroups,
                std::vector<std::string>& notes) {
    // A file without words has nothing to note, and the reads of `words[0]` further down need at
    // least one word.
    if (words.empty()) return;
    const char* p = path.c_str();
    if (byGroups)
        notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：每个带文字的笔画组读成一个词，共%lld个词。"), p,
                                   static_cast<long long>(words.size())));
    // `hi` stays 0 when no word was scaled, and that leaves the note out. One common scale of 0.5
    // is given as 0.5, scales from 0.5 to 2 as a range.
    double lo = INFINITY, hi = 0;
    bool rounded = false, paced = false;
    std::size_t back = 0;
    ImportedWord::BoxesDropped dropped = ImportedWord::BoxesDropped::No;
    for (const ImportedWord& w : words) {
        if (w.scaled) lo = std::min(lo, w.scale), hi = std::max(hi, w.scale);
        rounded = rounded || w.rounded;
        paced = paced || w.pacedTimes;
        back += w.timesBack;
        if (dropped == ImportedWord::BoxesDropped::No) dropped = w.boxesDropped;
    }
    if (hi > 0) {
        const std::string scale = lo == hi ? FormatText("%.4g", hi) : FormatText("%.4g–%.4g", lo, hi);
        notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：笔迹不是写字板内的整像素，已保持形状移动并缩放到写字板中（长边占写字板的八成，每单位%s像素）。"),
                                   p, scale.c_str()));
    }
    if (rounded)
        notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：坐标有小数，已在原位取整到像素。"), p));
    if (paced)
        notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：没有时间，采样点按固定的节奏计时。"), p));
    if (back)
        notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：%lld个采样点的时间早于前一个点，按前一个点的时间记。"), p,
                                   static_cast<long long>(back)));
    switch (dropped) {
        case ImportedWord::BoxesDropped::No: break;
        case ImportedWord::BoxesDropped::NotOneCharacterEach:
            notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：文字中有不能一字一框的字符（字母、数字、符号），词没有切分框。"), p));
            break;
        case ImportedWord::BoxesDropped::GroupsDoNotMatch:
            notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：笔画组与文字的字对不上，词没有切分框。"), p));
            break;
        case ImportedWord::BoxesDropped::PartOfAStroke:
            notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：有的笔画组只取了一笔的一部分，词没有切分框。"), p));
            break;
    }
    auto joined = [](const std::vector<std::string>& v) {
        std::string out;
        for (const std::string& s : v) out += (out.empty() ? "" : ", ") + s;
        return out;
    };
    if (!words[0].droppedAnnotations.empty())
        notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：这些注释没有保留：%s。"), p,
                                   joined(words[0].droppedAnnotations).c_str()));
    if (!words[0].droppedChannels.empty())
        notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：这些通道读了但没有保留：%s。"), p,
                                   joined(words[0].droppedChannels).c_str()));
}

}  // namespace

// For words that are already read. `m_notedPerFile` stays false, so Finish tells of paced times
// and scaling over the whole import. Add changes the records, which here are the function's own
// copy. Progress is asked once more after the last word, the final chance to stop before Finish
// commits.
ImportResult WriteImportedWords(const ImportOptions& options, std::vector<ImportedWord> words,
                                const SampleWordsFile* list, const ImportProgressFn& progress) {
    ImportResult r;
    Importer im(options, list, progress, r);
    if (!im.Begin()) return Failed(std::move(r));
    for (ImportedWord& w : words)
        if (!im.Add(w)) return Failed(std::move(r));
    if (!im.Ask() || !im.Finish()) return Failed(std::move(r));
    return r;
}

ImportResult ImportCollection(const ImportOptions& o, const ImportProgressFn& progress) {
    ImportResult r;
    std::vector<std::string> files;
    // The inputs and the word list are settled before Begin, so a bad path or list ends the import
    // before an output file is created.
    if (auto error = CollectInputs(o, files)) {
        r.error = ImportError(*error);
        return r;
    }
    SampleWordsFile list;
    if (!o.words.empty())
        if (auto error = LoadList(o.words, list)) {
            r.error = ImportError(*error);
            return r;
        }
    const std::set<std::uint16_t> codes = o.format == ImportFormat::Pot && !o.words.empty() ? CodesOf(list)
                                                                                           : std::set<std::uint16_t>{};
    Importer im(o, o.words.empty() ? nullptr : &list, progress, r);
    im.m_files = files.size();
    im.m_notedPerFile = o.format == ImportFormat::Inkml;
    // Asked before Begin, so a stop at this point comes before the writer has made a file.
    if (!im.Ask() || !im.Begin()) return Failed(std::move(r));
    std::vector<ImportedWord> words;
    const auto add = [&](ImportedWord& w) { return im.Add(w); };
    for (const std::string& path : files) {
        FileBytes file;
        if (auto error = ReadWholeFile(path, kMaxInputBytes, Access::ReadOnly, file)) {
            im.Refuse("cannot read " + IoErrorText(*error), &*error);
            return Failed(std::move(r));
        }
        const std::string_view bytes(reinterpret_cast<const char*>(file.data.get()), file.size);
        words.clear();
        std::optional<std::string> error;
        if (o.format == ImportFormat::Pot) {
            std::string why;
            // `why` serves both ways: the reason for the chosen order, which goes into the note,
            // or the reason that none could be chosen.
            const std::optional<PotTagOrder> order = ChoosePotTagOrder(bytes, o.words.empty() ? nullptr : &codes, why);
            if (!order) {
                im.Refuse(path + ": the order of its tags cannot be told: " + why);
                return Failed(std::move(r));
            }
            r.notes.push_back(FormatText(QT_TRANSLATE_NOOP("Messages", "%s：标签按%s读取，%s"), path.c_str(),
                                         OrderName(*order), why.c_str()));
            // Each sample written as it is read. A damage further on is still what the
            // import says, as when the file was read whole first: it wins over a refusal
            // or a stop that came before it.
            bool added = true;
            // The reader passes each sample to Add, and `added` keeps the answer. False with no
            // error from the reader means that Add refused or was told to stop, so the result
            // already has its error.
            error = ReadPotSamples(bytes, path, *order, [&](ImportedWord& w) { return added = add(w); });
            if (!error && !added) return Failed(std::move(r));
        } else {
            error = ReadInkml(bytes, path, words, o.inkml);
            // `byGroups` is true unless the file gave exactly one word whose sample is 0. The size
            // is tested first, so `words[0]` is not touched when the file gave none.
            if (!error) InkmlNotes(path, words, words.size() != 1 || words[0].sample != 0, r.notes);
        }
        if (error) {
            // A stop during the reading may have set this already. The damage takes its place, so
            // the flag goes back and Refuse writes a new error over the old one.
            r.stopped = false;
            im.Refuse(*error);
            return Failed(std::move(r));
        }
        // The input, up to 1 GiB, is released before its InkML words are written, and `bytes` must
        // not be read after this. For .pot files `words` is empty here, as the samples went to the
        // writer during the reading.
        file = {};
        for (ImportedWord& w : words)
            if (!add(w)) return Failed(std::move(r));
        ++im.m_filesDone;
        if (!im.Ask()) return Failed(std::move(r));
    }
    if (!im.Finish()) return Failed(std::move(r));
    r.files = static_cast<std::int64_t>(files.size());
    return r;
}

}  // namespace virko
