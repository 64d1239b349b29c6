// virkotool validate: every check a reader can make, over many collections
// at once, each finding with its place.

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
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

int ValidateUsage() {
    std::fprintf(stderr,
                 "usage: virkotool validate [--json] [--words OSWFILE] [--recognize [--model FILE]] [--jobs N] PATH...\n");
    return 2;
}

const char* SeverityName(Severity s) { return s == Severity::Error ? "error" : "warning"; }

std::string FindingJson(const Finding& f) {
    std::string out = "{\"entry\": " + (f.entry < 0 ? std::string("null") : std::to_string(f.entry));
    out += ", \"file\": \"" + std::string(f.file) + "\", \"offset\": ";
    out += f.offset < 0 ? std::string("null") : std::to_string(f.offset);
    out += ", \"severity\": \"" + std::string(SeverityName(f.severity)) + "\", \"check\": " + JsonString(f.check);
    return out + ", \"message\": " + JsonString(f.message) + "}";
}

std::string FindingLine(const std::string& index, const Finding& f) {
    std::string out = index + ": ";
    if (f.entry >= 0) out += "entry " + std::to_string(f.entry) + ": ";
    out += f.file;
    if (f.offset >= 0) out += " @ " + std::to_string(f.offset);
    return out + ": " + SeverityName(f.severity) + " " + f.check + ": " + f.message;
}

std::string Utf8(std::string_view gbk) { return GbkCodec::ToUtf8(gbk).utf8; }

// The recogniser's word on the labels: a segmented character whose text is
// not among the first candidates for the strokes of its box, and an
// unsegmented word that no split reads as its text.
void CheckLabels(const CRecognizer& recognizer, const CheckedWord& w, const FindingSink& report) {
    constexpr int kCandidates = 10;
    const std::size_t len = std::min<std::size_t>(w.word.contentLength, kMaxContentBytes);
    const std::string_view content(reinterpret_cast<const char*>(w.word.content), len);
    const std::size_t chars = len / 2;
    auto known = [&](std::size_t k) {
        const std::string gbk(content.substr(2 * k, 2));
        return static_cast<unsigned char>(gbk[0]) >= 0x81 && recognizer.Knows(gbk);
    };
    if (w.groups) {
        const int strokes = std::min<int>(w.word.strokeCount, kMaxStrokes);
        for (std::size_t k = 0; k < std::min(chars, w.groups->size()); ++k) {
            if (!known(k)) continue;  // nothing to compare with
            std::vector<int> group;
            for (std::int32_t s : (*w.groups)[k])
                if (s >= 0 && s < strokes) group.push_back(s);
            const std::string gbk(content.substr(2 * k, 2));
            const std::vector<Candidate> best = recognizer.Classify(w.word, group, kCandidates);
            if (best.empty() || std::any_of(best.begin(), best.end(), [&](const Candidate& c) { return c.gbk == gbk; }))
                continue;
            std::string first;
            for (std::size_t j = 0; j < std::min<std::size_t>(3, best.size()); ++j)
                first += (j ? "、“" : "“") + Utf8(best[j].gbk) + "”";
            report(Finding{w.entry, "SGM", -1, Severity::Warning, "rec.label",
                           "第" + std::to_string(k + 1) + "个字“" + Utf8(gbk) + "”不在识别器对它的笔划给出的前" +
                               std::to_string(kCandidates) + "个候选中（最前的是" + first + "）。"});
        }
        return;
    }
    if (chars == 0) return;
    for (std::size_t k = 0; k < chars; ++k)
        if (!known(k)) return;
    const ProposedSplit split = ProposeSplit(&recognizer, w.word, content.substr(0, 2 * chars));
    if (!split.found)
        report(Finding{w.entry, "DAT", static_cast<std::int64_t>(w.index.datOffset) + 1, Severity::Warning, "rec.split",
                       "识别器在任何一种切分中都认不出“" + Utf8(content.substr(0, 2 * chars)) + "”的每个字。"});
}

struct Counts {
    std::int64_t errors = 0, warnings = 0;
    void Add(const Finding& f) { ++(f.severity == Severity::Error ? errors : warnings); }
};

struct SliceResult {
    Counts counts;
    std::int64_t sgmEnd = 0;
};

}  // namespace

int Validate(const std::vector<std::string>& args) {
    const auto args_ = ParseArguments(args, {"--json", "--recognize"}, {"--words", "--model"});
    if (!args_ || args_->paths.empty()) return ValidateUsage();
    const bool json = args_->Has("--json"), recognize = args_->Has("--recognize");
    const std::string wordsPath = args_->Value("--words"), model = args_->Value("--model");
    const unsigned jobs = JobsOf(*args_);
    const std::vector<std::string>& paths = args_->paths;

    SampleWordsFile words;
    ValidationOptions options;
    if (!wordsPath.empty()) {
        if (!words.Load(wordsPath)) {
            std::fprintf(stderr, "virkotool: cannot read %s\n", wordsPath.c_str());
            return 2;
        }
        options.words = &words;
    }
    std::string bad;
    const std::vector<std::string> indexFiles = CollectIndexFiles(paths, bad);
    if (!bad.empty()) {
        std::fprintf(stderr, "virkotool: cannot read %s\n", bad.c_str());
        return 2;
    }
    if (!model.empty() && !recognize) return ValidateUsage();
    CRecognizer::Opened opened;
    if (recognize) {
        opened = CRecognizer::Open(model.empty() ? kDefaultModelPath : model);
        if (!opened.recognizer) {
            std::fprintf(stderr, "virkotool: cannot open the recognition model: %s\n", opened.error.c_str());
            return 2;
        }
        const CRecognizer& recognizer = *opened.recognizer;
        options.checkWord = [&recognizer](const CheckedWord& w, const FindingSink& report) {
            CheckLabels(recognizer, w, report);
        };
    }

    const CollectionPlan plan = PlanCollections(indexFiles);
    std::vector<SliceResult> results(plan.slices.size());

    Counts all, current;
    std::int64_t sgmEnd = 0;
    bool firstFinding = true;
    auto write = [&](const std::string& line) {
        if (json) std::fputs(firstFinding ? "\n      " : ",\n      ", stdout);
        std::fputs(line.c_str(), stdout);
        if (!json) std::fputc('\n', stdout);
        firstFinding = false;
    };
    auto emit = [&](const CollectionPlan::Collection& col, const Finding& f) {
        current.Add(f);
        write(json ? FindingJson(f) : FindingLine(col.index, f));
    };

    if (json) std::fputs("{\"collections\": [", stdout);
    CollectionRunner runner;
    runner.what = "validate";
    runner.jobs = jobs;
    runner.work = [&](const Slice& s, std::FILE* out) {
        const CollectionPlan::Collection& col = plan.collections[s.collection];
        SliceResult& r = results[s.index];
        if (col.entries <= 0) return;
        r.sgmEnd = CheckEntries(col.shape, options, s.first, s.last, [&](const Finding& f) {
            r.counts.Add(f);
            const std::string line = json ? FindingJson(f) : FindingLine(col.index, f);
            std::fprintf(out, "%s\n", line.c_str());
        });
    };
    runner.begin = [&](std::size_t c) {
        const CollectionPlan::Collection& col = plan.collections[c];
        if (json)
            std::printf("%s\n  {\"index\": %s, \"entries\": %lld, \"findings\": [", c ? "," : "",
                        JsonString(col.index).c_str(), static_cast<long long>(std::max<std::int64_t>(col.entries, 0)));
        current = {};
        sgmEnd = 0;
        firstFinding = true;
        CheckShape(col.shape, [&](const Finding& f) { emit(col, f); });
    };
    runner.drain = [&](const Slice& s, std::FILE* in) {
        const SliceResult& r = results[s.index];
        current.errors += r.counts.errors;
        current.warnings += r.counts.warnings;
        sgmEnd = std::max(sgmEnd, r.sgmEnd);
        char line[4096];
        while (in && std::fgets(line, sizeof line, in)) {
            std::string text = line;
            // A line longer than the buffer arrives in pieces: join them.
            while (!text.empty() && text.back() != '\n' && std::fgets(line, sizeof line, in)) text += line;
            if (!text.empty() && text.back() == '\n') text.pop_back();
            write(text);
        }
    };
    runner.end = [&](std::size_t c) {
        const CollectionPlan::Collection& col = plan.collections[c];
        if (col.entries >= 0) CheckSgmTail(col.shape, sgmEnd, [&](const Finding& f) { emit(col, f); });
        if (json)
            std::fputs(firstFinding ? "]}" : "\n  ]}", stdout);
        else
            std::printf("%s: %lld entries, %lld errors, %lld warnings\n", col.index.c_str(),
                        static_cast<long long>(std::max<std::int64_t>(col.entries, 0)),
                        static_cast<long long>(current.errors), static_cast<long long>(current.warnings));
        all.errors += current.errors;
        all.warnings += current.warnings;
    };
    RunCollections(plan, runner);
    if (json) std::fputs(plan.collections.empty() ? "]}\n" : "\n]}\n", stdout);
    std::fflush(stdout);
    return all.errors ? 1 : 0;
}

}  // namespace virko::tool
