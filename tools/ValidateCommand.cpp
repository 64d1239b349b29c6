// virkotool validate: every check a reader can make, over many collections
// at once, each finding with its place.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "collection/Messages.h"
#include "collection/Texts.h"
#include "ToolSupport.h"
#include "formats/CurrentWord.h"
#include "formats/GbkCodec.h"
#include "formats/IdxStruct.h"
#include "formats/SampleWordsFile.h"
#include "collection/Validation.h"
#include "recognition/CRecognizer.h"
#include "recognition/ProposedSplit.h"

namespace virko::tool {

namespace {

// "1 error", "2 errors", "0 errors".
std::string Counted(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}


const char* SeverityName(Severity s) { return s == Severity::Error ? "error" : "warning"; }

// A negative entry or offset means there is none, and is written as null so that every object has
// the same keys. The file name goes in unescaped, so it must hold no character that JSON escapes.
std::string FindingJson(const Finding& f) {
    std::string out = "{\"entry\": " + (f.entry < 0 ? std::string("null") : std::to_string(f.entry));
    out += ", \"file\": \"" + std::string(f.file) + "\", \"offset\": ";
    out += f.offset < 0 ? std::string("null") : std::to_string(f.offset);
    out += ", \"severity\": \"" + std::string(SeverityName(f.severity)) + "\", \"check\": " + JsonString(f.check);
    return out + ", \"message\": " + JsonString(f.message) + "}";
}

// Leaves out the entry or offset when negative, as in "a.IDX: entry 3: SGM: warning rec.label:
// ...".
std::string FindingLine(const std::string& index, const Finding& f) {
    std::string out = index + ": ";
    if (f.entry >= 0) out += "entry " + std::to_string(f.entry) + ": ";
    out += f.file;
    if (f.offset >= 0) out += " @ " + std::to_string(f.offset);
    return out + ": " + SeverityName(f.severity) + " " + f.check + ": " + f.message;
}

std::string Utf8(std::string_view gbk) { return GbkCodec::ToUtf8(gbk).utf8; }

// Six significant digits: 0.12345678 becomes "0.123457".
std::string Score(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// The recogniser's word on the labels: a segmented character whose text is
// not among the first candidates for the strokes of its box, and an
// unsegmented word that no split reads as its text. With `boxes`, each
// box's candidates are kept there as a JSON object, for users who rank with
// tools of their own.
void CheckLabels(const CRecognizer& recognizer, const CheckedWord& w, const FindingSink& report,
                 std::vector<std::string>* boxes) {
    constexpr int kCandidates = 10;
    // The length is capped so that the view cannot run past the content bytes, whatever length the
    // word claims.
    const std::size_t len = std::min<std::size_t>(w.word.contentLength, kMaxContentBytes);
    const std::string_view content(reinterpret_cast<const char*>(w.word.content), len);
    // Two bytes to a character; an odd last byte is left out, so 5 bytes give 2 characters.
    const std::size_t chars = len / 2;
    auto known = [&](std::size_t k) {
        const std::string gbk(content.substr(2 * k, 2));
        // A GBK double-byte character starts at 0x81 or above; a pair with a lower first byte is
        // never put to the recogniser.
        return static_cast<unsigned char>(gbk[0]) >= 0x81 && recognizer.Knows(gbk);
    };
    if (w.groups) {
        const int strokes = std::min<int>(w.word.strokeCount, kMaxStrokes);
        // Text and boxes may differ in number; only the positions both have are compared.
        for (std::size_t k = 0; k < std::min(chars, w.groups->size()); ++k) {
            if (!known(k)) continue;  // nothing to compare with
            std::vector<int> group;
            // Stroke numbers outside the word's strokes are dropped before the recogniser uses
            // them as indices.
            for (std::int32_t s : (*w.groups)[k])
                if (s >= 0 && s < strokes) group.push_back(s);
            const std::string gbk(content.substr(2 * k, 2));
            const std::vector<Candidate> best = recognizer.Classify(w.word, group, kCandidates);
            // Kept before the label is judged, so boxes whose label agrees are written too.
            if (boxes && !best.empty()) {
                std::string b = "{\"entry\": " + std::to_string(w.entry) + ", \"box\": " + std::to_string(k) +
                                ", \"text\": " + JsonString(Utf8(gbk)) + ", \"candidates\": [";
                for (std::size_t j = 0; j < best.size(); ++j)
                    b += std::string(j ? ", " : "") + "[" + JsonString(Utf8(best[j].gbk)) + ", " + Score(best[j].score) + "]";
                boxes->push_back(b + "]}");
            }
            // No candidates at all is no evidence against the label, so nothing is reported.
            if (best.empty() || std::any_of(best.begin(), best.end(), [&](const Candidate& c) { return c.gbk == gbk; }))
                continue;
            std::string first;
            // Names at most three of the candidates, with the separator before each but the first.
            for (std::size_t j = 0; j < std::min<std::size_t>(3, best.size()); ++j)
                first += FormatText(j ? QT_TRANSLATE_NOOP("Messages", "、“%s”") : QT_TRANSLATE_NOOP("Messages", "“%s”"),
                                    Utf8(best[j].gbk).c_str());
            report(Finding{w.entry, "SGM", -1, Severity::Warning, "rec.label",
                           FormatText(QT_TRANSLATE_NOOP("Messages",
                                                        "第%zu个字“%s”不在识别器对它的笔划给出的前%d个候选中（最前的是%s）。"),
                                      k + 1, Utf8(gbk).c_str(), kCandidates, first.c_str())});
        }
        return;
    }
    if (chars == 0) return;
    // One character the recogniser does not know makes every split fail, so such a word is passed
    // over instead of being reported.
    for (std::size_t k = 0; k < chars; ++k)
        if (!known(k)) return;
    const ProposedSplit split = ProposeSplit(&recognizer, w.word, content.substr(0, 2 * chars));
    if (!split.found)
        report(Finding{w.entry, "DAT", static_cast<std::int64_t>(w.index.datOffset) + 1, Severity::Warning, "rec.split",
                       FormatText(QT_TRANSLATE_NOOP("Messages", "识别器在任何一种切分中都认不出“%s”的每个字。"),
                                  Utf8(content.substr(0, 2 * chars)).c_str())});
}

struct Counts {
    std::int64_t errors = 0, warnings = 0;
    // Any severity other than Error counts as a warning.
    void Add(const Finding& f) { ++(f.severity == Severity::Error ? errors : warnings); }
};

// After this many findings of one check in one collection the rest are only counted.
constexpr std::int64_t kShownPerCheck = 100;

// What a slice found: its findings in order but, unless all are shown, only
// the first kShownPerCheck of each check, which are all a collection can
// show of it; the rest counted.
struct SliceFindings {
    std::vector<Finding> findings;
    std::map<std::string, std::int64_t> perCheck;  // every finding of the slice, of each check
    // The errors and warnings left out of findings, kept by severity so that the totals still come
    // out right.
    Counts unkept;
    std::int64_t sgmEnd = 0;
    std::vector<std::string> boxes;  // with --json --recognize: each box's candidates
};

}  // namespace

// Options, paths and model are checked before anything is printed, so a failure there returns 2
// with standard output still empty. Otherwise the runner calls work for the slices, while begin,
// take and end print and add up one collection at a time.
int Validate(const ValidateOptions& o) {
    SampleWordsFile words;
    ValidationOptions options;
    if (!o.words.empty()) {
        if (!words.Load(o.words)) return Fail("cannot read " + o.words, 2);
        // Only the address is kept, so words has to live as long as the run.
        options.words = &words;
    }
    std::string bad;
    const std::vector<std::string> indexFiles = CollectIndexFiles(o.paths, bad);
    if (!bad.empty()) return Fail(bad, 2);
    CRecognizer::Opened opened;
    if (o.recognize) {
        opened = CRecognizer::Open(o.model.empty() ? kDefaultModelPath : o.model);
        if (!opened.recognizer) return Fail("cannot open the recognition model: " + opened.error, 2);
    }

    const CollectionPlan plan = PlanCollections(indexFiles, o.jobs, 1024, o.recognize ? 1 : 2048);

    // What one collection has had so far.
    struct Tally {
        Counts counts;
        std::map<std::string, std::int64_t> perCheck;  // findings of each check
        std::int64_t sgmEnd = 0;
        bool firstFinding = true;
        std::vector<std::string> boxes;
    } current;
    Counts all;
    // Counts every finding first and then decides whether to print it. The 101st of a check in a
    // collection is counted but not shown, unless all are asked for.
    auto emit = [&](const CollectionPlan::Collection& col, const Finding& f) {
        current.counts.Add(f);
        if (++current.perCheck[f.check] > kShownPerCheck && !o.allFindings) return;
        // The comma goes before each finding but the first, as it is not known whether another
        // will follow.
        if (o.json) std::fputs(current.firstFinding ? "\n      " : ",\n      ", stdout);
        std::fputs((o.json ? FindingJson(f) : FindingLine(col.index, f)).c_str(), stdout);
        if (!o.json) std::fputc('\n', stdout);
        current.firstFinding = false;
    };

    if (o.json) std::fputs("{\"collections\": [", stdout);
    CollectionRun<SliceFindings> run;
    // Writes only to its own result and leaves the running tally alone; take merges the two later.
    run.work = [&](const Slice& s, SliceFindings& r) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[s.collection];
        if (col.entries <= 0) return std::nullopt;
        // A copy for each slice, because its checkWord refers to this slice's result.
        ValidationOptions slice = options;
        if (opened.recognizer)
            slice.checkWord = [&](const CheckedWord& w, const FindingSink& report) {
                CheckLabels(*opened.recognizer, w, report, o.json ? &r.boxes : nullptr);
            };
        r.sgmEnd = CheckEntries(col.shape, slice, s.first, s.last, [&](const Finding& f) {
            // A slice cannot know what earlier ones found, so it keeps up to 100 of each check,
            // enough even if it is the first to find any.
            if (++r.perCheck[f.check] <= kShownPerCheck || o.allFindings)
                r.findings.push_back(f);
            else
                r.unkept.Add(f);
        });
        return std::nullopt;
    };
    run.begin = [&](std::size_t c) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[c];
        if (o.json)
            std::printf("%s\n  {\"index\": %s, \"entries\": %lld, \"findings\": [", c ? "," : "",
                        JsonString(col.index).c_str(), static_cast<long long>(std::max<std::int64_t>(col.entries, 0)));
        // Reset before CheckShape, whose findings already belong to this collection.
        current = {};
        CheckShape(col.shape, [&](const Finding& f) { emit(col, f); });
        return std::nullopt;
    };
    run.take = [&](const Slice& s, SliceFindings&& r) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[s.collection];
        // The largest end over all slices, which the tail check in end needs.
        current.sgmEnd = std::max(current.sgmEnd, r.sgmEnd);
        std::move(r.boxes.begin(), r.boxes.end(), std::back_inserter(current.boxes));
        for (const Finding& f : r.findings) emit(col, f);
        // Those the slice only counted come after every one it kept of their check.
        for (const auto& [check, n] : r.perCheck)
            if (n > kShownPerCheck && !o.allFindings) current.perCheck[check] += n - kShownPerCheck;
        current.counts.errors += r.unkept.errors;
        current.counts.warnings += r.unkept.warnings;
        return std::nullopt;
    };
    run.end = [&](std::size_t c) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[c];
        // Has to wait for the last slice, since only then is the final sgmEnd known. A collection
        // with no entries is checked too, with 0; a negative entry count skips it.
        if (col.entries >= 0) CheckSgmTail(col.shape, current.sgmEnd, [&](const Finding& f) { emit(col, f); });
        std::string omitted;  // the checks whose findings were only counted
        // Runs after the tail check so that its findings are included in the omitted numbers.
        for (const auto& [check, n] : current.perCheck) {
            if (n <= kShownPerCheck || o.allFindings) continue;
            const long long more = n - kShownPerCheck;
            if (o.json)
                omitted += (omitted.empty() ? "" : ", ") + JsonString(check) + ": " + std::to_string(more);
            else
                std::printf("%s: %lld more %s findings not shown (--all-findings shows them)\n", col.index.c_str(),
                            more, check.c_str());
        }
        if (o.json) {
            // Closes the findings array opened in begin; the line break is left out when the array
            // is empty.
            std::printf("%s], \"omitted\": {%s}", current.firstFinding ? "" : "\n  ", omitted.c_str());
            if (o.recognize) {
                std::fputs(", \"boxes\": [", stdout);
                for (std::size_t k = 0; k < current.boxes.size(); ++k)
                    std::printf("%s\n      %s", k ? "," : "", current.boxes[k].c_str());
                std::fputs(current.boxes.empty() ? "]" : "\n  ]", stdout);
            }
            std::fputc('}', stdout);
        }
        else
            std::printf("%s: %s, %s, %s\n", col.index.c_str(),
                        Counted(std::max<std::int64_t>(col.entries, 0), "entry", "entries").c_str(),
                        Counted(current.counts.errors, "error", "errors").c_str(),
                        Counted(current.counts.warnings, "warning", "warnings").c_str());
        all.errors += current.counts.errors;
        all.warnings += current.counts.warnings;
        return std::nullopt;
    };
    // The closing brackets below are written only when the run did not fail.
    if (const Failure failure = RunCommand("validate", plan, std::move(run))) return Fail(*failure, 2);
    if (o.json) std::fputs(plan.collections.empty() ? "]}\n" : "\n]}\n", stdout);
    // Warnings alone leave the status at 0.
    return all.errors ? 1 : 0;
}

}  // namespace virko::tool
