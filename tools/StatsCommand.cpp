// virkotool stats: the statistics of collections, their ranked outliers and
// a summary over all given, as text, JSON or CSV; SVG histograms on request.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "ToolSupport.h"
#include "collection/Statistics.h"
#include "formats/FileIo.h"
#include "formats/GbkCodec.h"
#include "recognition/CRecognizer.h"
#include "recognition/CRecognizerJudge.h"

namespace virko::tool {

namespace {

// JSON has no NaN or infinity, so a missing or non-finite value becomes null. Seventeen
// significant digits bring a double back unchanged when it is read again; CsvRows uses this form
// too.
std::string Number(double v) {
    if (!HasValue(v) || !std::isfinite(v)) return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The rounded form for the text report and the SVG labels: 0.123456 prints as 0.1235, and a
// missing value as a dash, which keeps the table's column filled.
std::string Short(double v) {
    if (!HasValue(v)) return "-";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// Returns members without their braces, so that ResultJson can put value and score into the same
// object. The path appears when `paths` is given and the sample's entry is a position in it.
std::string SampleJson(const Sample& s, const std::vector<std::string>* paths) {
    std::string out = "\"idx\": " + std::to_string(s.idx) + ", \"entry\": " + std::to_string(s.entry);
    if (s.character >= 0) out += ", \"character\": " + std::to_string(s.character);
    if (paths && s.entry >= 0 && static_cast<std::size_t>(s.entry) < paths->size())
        out += ", \"path\": " + JsonString((*paths)[static_cast<std::size_t>(s.entry)]);
    return out;
}

// The stroke count the model expects of each character of the texts, which
// `strokes` is reckoned against: the model's word, given so that the values can be checked.
std::string ExpectedJson(const StatisticsResult& r, const CharacterJudge* judge) {
    std::string out = "{";
    bool first = true;
    for (std::uint16_t code : r.codes) {
        // The code holds the lead byte in its low half, so 0xA1B0 becomes the bytes B0 A1, the
        // order GBK text has.
        const char gbk[2] = {static_cast<char>(code & 0xff), static_cast<char>(code >> 8)};
        // A first byte under 0x81 cannot begin a two-byte GBK character, so the judge is not asked
        // about it. Codes with no positive count are left out, and without a judge the object is
        // {}.
        const int e = judge && (code & 0xff) >= 0x81 ? judge->ExpectedStrokes(std::string_view(gbk, 2)) : 0;
        if (e <= 0) continue;
        out += std::string(first ? "" : ", ") + JsonString(GbkCodec::ToUtf8(std::string_view(gbk, 2)).utf8) + ": " +
               std::to_string(e);
        first = false;
    }
    return out + "}";
}

// One collection's (or the summary's) object.
std::string ResultJson(const StatisticsResult& r, const std::vector<std::string>* paths, const CharacterJudge* judge) {
    const StatCounts& c = r.counts;
    std::string out = "{\"path\": " + (r.path.empty() ? std::string("null") : JsonString(r.path));
    out += ", \"words\": " + std::to_string(c.words);
    out += ", \"counts\": {\"entries\": " + std::to_string(c.entries) + ", \"deleted\": " + std::to_string(c.deleted) +
           ", \"damaged\": " + std::to_string(c.damaged) + ", \"words\": " + std::to_string(c.words) +
           ", \"characters\": " + std::to_string(c.characters) +
           ", \"distinct_characters\": " + std::to_string(c.distinctCharacters) +
           ", \"points\": " + std::to_string(c.points) + ", \"strokes\": " + std::to_string(c.strokes) +
           ", \"segmented\": " + std::to_string(c.segmented) + ", \"zero_delays\": " + std::to_string(c.zeroDelays) +
           ", \"backward_delays\": " + std::to_string(c.backwardDelays) + ", \"gaps\": " + std::to_string(c.gaps) +
           ", \"fixed_pace_words\": " + std::to_string(c.fixedPaceWords) + "}";
    out += ", \"samples\": " + std::to_string(r.values.Size());
    out += ",\n    \"expected_strokes\": " + ExpectedJson(r, judge);
    out += ",\n    \"statistics\": {";
    for (Stat s : kAllStats) {
        const StatSummary& m = r.summaries[static_cast<std::size_t>(StatIndex(s))];
        // The comma hangs on StatIndex being nonzero, which works while the first of kAllStats is
        // the one with index 0. The same index picks the summary, so the two must stay in step.
        out += std::string(StatIndex(s) ? ",\n      " : "\n      ") + "\"" + StatName(s) + "\": {\"count\": " +
               std::to_string(m.count) + ", \"mean\": " + Number(m.mean) + ", \"median\": " + Number(m.median) +
               ", \"mad\": " + Number(m.mad) + ", \"min\": " + Number(m.min) + ", \"max\": " + Number(m.max) +
               ", \"histogram\": {\"edges\": [";
        for (std::size_t i = 0; i < m.histogram.edges.size(); ++i) out += (i ? ", " : "") + Number(m.histogram.edges[i]);
        out += "], \"counts\": [";
        for (std::size_t i = 0; i < m.histogram.counts.size(); ++i)
            out += (i ? ", " : "") + std::to_string(m.histogram.counts[i]);
        out += "]}}";
    }
    out += "},\n    \"outliers\": {";
    for (Stat s : kAllStats) {
        out += std::string(StatIndex(s) ? ",\n      " : "\n      ") + "\"" + StatName(s) + "\": [";
        const auto& list = r.outliers[static_cast<std::size_t>(StatIndex(s))];
        for (std::size_t i = 0; i < list.size(); ++i)
            out += std::string(i ? ", " : "") + "{" + SampleJson(list[i].sample, paths) +
                   ", \"value\": " + Number(list[i].value) + ", \"score\": " + Number(list[i].score) + "}";
        out += "]";
    }
    out += "},\n    \"missing\": {";
    bool first = true;
    for (Stat s : kAllStats) {
        const std::string& why = r.missing[static_cast<std::size_t>(StatIndex(s))];
        if (why.empty()) continue;
        out += std::string(first ? "" : ", ") + "\"" + StatName(s) + "\": " + JsonString(why);
        first = false;
    }
    return out + "}}";
}

std::string ResultText(const StatisticsResult& r, const std::vector<std::string>* paths) {
    const StatCounts& c = r.counts;
    const std::string name = r.path.empty() ? std::string("all") : r.path;
    char head[512];
    std::snprintf(head, sizeof head,
                  "%s: %lld entries, %lld deleted, %lld damaged, %lld words, %lld characters (%lld distinct), "
                  "%lld points, %lld strokes, %lld with boxes\n",
                  name.c_str(), static_cast<long long>(c.entries), static_cast<long long>(c.deleted),
                  static_cast<long long>(c.damaged), static_cast<long long>(c.words),
                  static_cast<long long>(c.characters), static_cast<long long>(c.distinctCharacters),
                  static_cast<long long>(c.points), static_cast<long long>(c.strokes),
                  static_cast<long long>(c.segmented));
    std::string out = head;
    char line[256];
    std::snprintf(line, sizeof line, "  %-18s %8s %10s %10s %10s %10s %10s\n", "statistic", "count", "mean", "median",
                  "mad", "min", "max");
    out += line;
    for (Stat s : kAllStats) {
        const std::size_t k = static_cast<std::size_t>(StatIndex(s));
        const StatSummary& m = r.summaries[k];
        // A statistic with a reason for being missing shows that reason in place of its numbers;
        // the JSON form keeps both, in separate objects.
        if (!r.missing[k].empty()) {
            std::snprintf(line, sizeof line, "  %-18s %s\n", StatName(s), r.missing[k].c_str());
            out += line;
            continue;
        }
        std::snprintf(line, sizeof line, "  %-18s %8lld %10s %10s %10s %10s %10s\n", StatName(s),
                      static_cast<long long>(m.count), Short(m.mean).c_str(), Short(m.median).c_str(),
                      Short(m.mad).c_str(), Short(m.min).c_str(), Short(m.max).c_str());
        out += line;
    }
    for (Stat s : kAllStats) {
        const auto& list = r.outliers[static_cast<std::size_t>(StatIndex(s))];
        if (list.empty()) continue;
        out += std::string("  outliers of ") + StatName(s) + ":";
        for (const Outlier& o : list) {
            std::string who = paths && o.sample.entry >= 0 && static_cast<std::size_t>(o.sample.entry) < paths->size()
                                  ? (*paths)[static_cast<std::size_t>(o.sample.entry)]
                                  : "idx " + std::to_string(o.sample.idx);
            if (o.sample.character >= 0) who += " char " + std::to_string(o.sample.character);
            out += " " + who + " (" + Short(o.value) + ", " + Short(o.score) + ")";
        }
        out += "\n";
    }
    return out;
}

std::string CsvHeader() {
    std::string out = "path,entry,idx,character";
    for (Stat s : kAllStats) out += std::string(",") + StatName(s);
    return out + "\n";
}

// Quotes a field that holds a comma, a quote or a newline, and doubles the quotes inside: a"b
// comes out as "a""b". Other text passes unchanged.
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char ch : s) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

// The rows of samples; at the collection level each sample is the collection of `paths` at its entry.
std::string CsvRows(const std::string& path, const SampleValues& v, const std::vector<std::string>* paths = nullptr) {
    std::string out;
    for (std::size_t i = 0; i < v.Size(); ++i) {
        const Sample& s = v.samples[i];
        // With `paths` given, the sample's entry is used directly as an index, so the caller must
        // pass the list that the entries refer to. A sample without a character leaves that column
        // empty.
        out += CsvField(paths ? (*paths)[static_cast<std::size_t>(s.entry)] : path) + "," + std::to_string(s.entry) + "," + std::to_string(s.idx) + "," +
               (s.character >= 0 ? std::to_string(s.character) : std::string());
        for (Stat st : kAllStats) {
            const double x = v.values[static_cast<std::size_t>(StatIndex(st))][i];
            // Missing values leave an empty field, not the null of the JSON form, and the comma is
            // written either way so the columns stay aligned.
            out += "," + (HasValue(x) ? Number(x) : std::string());
        }
        out += "\n";
    }
    return out;
}

// A histogram as a plain SVG bar chart, for reports.
std::string HistogramSvg(const std::string& title, const StatSummary& m) {
    // These margins leave a plot 640 - 60 - 20 = 560 wide and 360 - 40 - 50 = 270 high; the rest
    // holds the title, labels and caption.
    constexpr int kW = 640, kH = 360, kLeft = 60, kRight = 20, kTop = 40, kBottom = 50;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kW) + "\" height=\"" + std::to_string(kH) + "\" font-family=\"sans-serif\" "
                      "font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::string escaped;
    // The title lands in element text, not in an attribute, so quotes can stay as they are; a bare
    // & or < would make the SVG malformed.
    for (char ch : title) escaped += ch == '<' ? "&lt;" : ch == '&' ? "&amp;" : ch == '>' ? "&gt;" : std::string(1, ch);
    out += "<text x=\"" + std::to_string(kW / 2) + "\" y=\"22\" text-anchor=\"middle\">" + escaped + "</text>\n";
    const auto& counts = m.histogram.counts;
    const std::int64_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    const double plotW = kW - kLeft - kRight, plotH = kH - kTop - kBottom;
    const double barW = counts.empty() ? 0 : plotW / static_cast<double>(counts.size());
    char buf[256];
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Heights are relative to the fullest bin: with 40 there, a bin of 20 gets 270 * 20 / 40 =
        // 135. When all bins are 0, `most` is 0 and the bars are flat, with no division.
        const double h = most ? plotH * static_cast<double>(counts[i]) / static_cast<double>(most) : 0;
        // SVG's y grows downward, so a bar starts at its top: the 135 high bar has y = 40 + 270 -
        // 135 = 175 and its foot on the axis at 310.
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"#4a78b0\" stroke=\"white\"/>\n",
                      kLeft + barW * static_cast<double>(i), kTop + plotH - h, barW, h);
        out += buf;
    }
    std::snprintf(buf, sizeof buf,
                  "<line x1=\"%d\" y1=\"%.0f\" x2=\"%d\" y2=\"%.0f\" stroke=\"black\"/>\n"
                  "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%.0f\" stroke=\"black\"/>\n",
                  kLeft, kTop + plotH, kW - kRight, kTop + plotH, kLeft, kTop, kLeft, kTop + plotH);
    out += buf;
    if (!m.histogram.edges.empty()) {
        std::snprintf(buf, sizeof buf,
                      "<text x=\"%d\" y=\"%d\">%s</text>\n<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>\n",
                      kLeft, kH - kBottom + 18, Short(m.histogram.edges.front()).c_str(), kW - kRight,
                      kH - kBottom + 18, Short(m.histogram.edges.back()).c_str());
        out += buf;
    }
    std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%lld</text>\n", kLeft - 6, kTop + 4,
                  static_cast<long long>(most));
    out += buf;
    std::snprintf(buf, sizeof buf,
                  "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">n = %lld, median %s, MAD %s</text>\n</svg>\n",
                  kW / 2, kH - 12, static_cast<long long>(m.count), Short(m.median).c_str(), Short(m.mad).c_str());
    return out + buf;
}

// Writes one SVG for each statistic that has samples, named like dir/name-statistic.svg, over a
// file already there. The first failed write ends it, and the plots written before stay.
Failure WritePlots(const std::string& dir, const std::string& name, const StatisticsResult& r) {
    for (Stat s : kAllStats) {
        const StatSummary& m = r.summaries[static_cast<std::size_t>(StatIndex(s))];
        if (m.count == 0) continue;
        const std::string svg = HistogramSvg(name + ": " + StatName(s), m);
        const std::string path = dir + "/" + name + "-" + StatName(s) + ".svg";
        if (auto e = WriteNewFile(path, svg.data(), svg.size(), NewFile::Existing::Replace)) return *e;
    }
    return std::nullopt;
}

}  // namespace

// Plans the slices, measures them through the run's callbacks, reports collections as they end,
// then combines the results into one summary. The model is opened up front when labels are judged,
// or read on the side when only stroke counts are needed.
int Stats(const StatsOptions& o) {
    std::string bad;
    const std::vector<std::string> indexFiles = CollectIndexFiles(o.paths, bad);
    if (!bad.empty()) return Fail(bad, 2);

    StatisticsOptions options;
    // "collection" becomes the word level here: collections are measured by words, and the
    // collection level is set later, in `combined` alone.
    options.level = o.by == "character" ? StatLevel::Character : StatLevel::Word;
    options.outliers = o.outliers;
    options.label = !o.noLabel;
    CRecognizer::Opened opened;
    CStrokeCounts::Opened countsOpened;
    // Declared after the two Opened objects, so it is destroyed before the model data it was made
    // from.
    std::unique_ptr<CharacterJudge> judge;
    std::string modelNote;
    const std::string modelPath = o.model.empty() ? kDefaultModelPath : o.model;
    // Without `label` only the stroke counts are needed: they are read on a
    // thread of their own while the words are measured, and `strokes` is
    // reckoned once both are done (countsLater).
    const bool countsLater = !o.noModel && o.noLabel;
    std::future<CStrokeCounts::Opened> counts;
    if (countsLater) counts = std::async(std::launch::async, [modelPath] { return CStrokeCounts::Open(modelPath); });
    std::string modelError;
    if (!o.noModel && !o.noLabel) {
        opened = CRecognizer::Open(modelPath);
        if (opened.recognizer) judge = std::make_unique<CRecognizerJudge>(*opened.recognizer);
        modelError = opened.error;
        // A model named by the user must open; when the default one fails, the run goes on without
        // a judge and modelNote says why.
        if (!judge && !o.model.empty()) return Fail("cannot open the recognition model: " + modelError, 2);
        if (!judge) modelNote = modelError;
    }
    options.judge = judge.get();
    // What the workers measure by: never changed while they run.
    StatisticsOptions work = options;
    // `work` was copied while the judge was still null in this mode, and stays so; the counts
    // reach the builder through Finish instead.
    work.countsLater = countsLater;
    // The counts once read; false when a model asked for by name cannot be.
    bool modelWaited = !countsLater;
    // Collects the thread's result at the first call; later calls answer from what is stored,
    // since a future's get may be called once. False comes only from a model named with --model
    // that gave no judge.
    auto waitForModel = [&]() -> bool {
        if (modelWaited) return judge || o.model.empty() || o.noModel;
        modelWaited = true;
        countsOpened = counts.get();
        if (countsOpened.counts) judge = std::make_unique<CStrokeCountJudge>(*countsOpened.counts);
        modelError = countsOpened.error;
        if (!judge) modelNote = modelError;
        options.judge = judge.get();
        return judge || o.model.empty();
    };
    const bool byCollection = o.by == "collection";
    StatisticsOptions combined = options;
    if (byCollection) combined.level = StatLevel::Collection;

    std::vector<StatisticsResult> results;
    std::vector<std::string> names = OutputNames(indexFiles);
    bool firstRow = true;
    // What comes before the first collection, once the model is known.
    bool started = false;
    // Called at the end of a collection and again after the run, so that the opening also appears
    // when no collection was finished. It waits for the model because the note depends on it.
    auto start = [&] {
        if (started) return;
        started = true;
        if (o.json) std::fputs("{\"collections\": [", stdout);
        if (o.csv) std::fputs(CsvHeader().c_str(), stdout);
        if (!modelNote.empty() && !o.json && !o.csv)
            std::printf("note: without the model strokes and label have no values (%s)\n", modelNote.c_str());
    };

    // With countsLater the judge is still null here, so the last argument is 2048 and not 1; 1 is
    // passed when labels are judged by a loaded model.
    const CollectionPlan plan = PlanCollections(indexFiles, o.jobs, 1024, options.judge && options.label ? 1 : 2048);
    // The threads the slices take finish each collection, a statistic each.
    work.threads = options.threads = combined.threads = plan.threads;
    // Holds the one collection in progress: begin makes it, take adds slices to it, and end
    // finishes and empties it.
    std::optional<StatisticsBuilder> builder;
    CollectionRun<SliceStatistics> run;
    // Reads the plan and `work` and writes to its own `out`, so slices share nothing they change
    // here. Keep it so: slices are measured on several threads.
    run.work = [&](const Slice& s, SliceStatistics& out) {
        return MeasureSlice(plan.collections[s.collection].shape, s, work, out);
    };
    run.begin = [&](std::size_t c) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[c];
        if (col.entries < 0)
            return "cannot read " + (col.shape.idxError ? IoErrorText(*col.shape.idxError) : col.index);
        builder.emplace(col.index, true, work);
        return std::nullopt;
    };
    run.take = [&](const Slice&, SliceStatistics&& s) -> Failure {
        builder->Add(std::move(s));
        return std::nullopt;
    };
    bool modelRefused = false;
    run.end = [&](std::size_t c) -> Failure {
        // Strokes are reckoned against the model's counts, so the wait comes before Finish, and
        // before start, whose note needs the outcome. A refusal therefore leaves standard output
        // without an opening.
        if (!waitForModel()) {
            modelRefused = true;
            return "the model cannot be opened";
        }
        start();
        // The judge is handed over here when it came later than the builder; otherwise the builder
        // got it through `work`.
        StatisticsResult r = countsLater ? builder->Finish(options.judge) : builder->Finish();
        builder.reset();
        if (!o.plots.empty())
            if (Failure f = WritePlots(o.plots, names[c], r)) return f;
        if (o.json) {
            std::fputs(firstRow ? "\n  " : ",\n  ", stdout);
            std::fputs(ResultJson(r, nullptr, options.judge).c_str(), stdout);
        } else if (o.csv) {
            // At the collection level the rows are the collections themselves, which exist after
            // CombineStatistics, so nothing is printed here.
            if (!byCollection) std::fputs(CsvRows(r.path, r.values).c_str(), stdout);
        } else {
            std::fputs(ResultText(r, nullptr).c_str(), stdout);
        }
        firstRow = false;
        results.push_back(std::move(r));
        return std::nullopt;
    };
    const Failure failure = RunCommand("stats", plan, std::move(run));
    // Tested before `failure`, because a refused model also shows up there, with a message that
    // lacks the cause. The call collects the counts too when no collection got as far as its end.
    if (modelRefused || !waitForModel()) return Fail("cannot open the recognition model: " + modelError, 2);
    // `combined` was copied before the counts were in, so its judge has to be set again.
    combined.judge = options.judge;
    start();
    if (failure) {
        // Closes the array and the object, so the output is complete JSON even though it has no
        // summary.
        if (o.json) std::fputs("\n]}\n", stdout);
        return Fail(*failure, StatusOf(*failure, 1));
    }
    // Asked before the move below, after which `results` no longer tells how many there were.
    const bool noResults = results.empty();
    StatisticsResult all = CombineStatistics(std::move(results), combined);
    const std::vector<std::string>* paths = byCollection ? &indexFiles : nullptr;
    if (!o.plots.empty())
        if (Failure f = WritePlots(o.plots, "all", all)) return Fail(*f, 1);
    if (o.json) {
        std::fputs(noResults ? "],\n\"summary\": " : "\n],\n\"summary\": ", stdout);
        std::fputs(ResultJson(all, paths, options.judge).c_str(), stdout);
        std::fputs("}\n", stdout);
    } else if (o.csv) {
        // Other levels printed their rows in run.end, so the CSV has no summary rows for them.
        if (byCollection) std::fputs(CsvRows("", all.values, &indexFiles).c_str(), stdout);
    } else {
        std::fputs(ResultText(all, paths).c_str(), stdout);
    }
    return 0;
}

}  // namespace virko::tool
