// virkotool review: the review queue of a collection with its reasons and
// the decisions taken so far, or the errata those decisions make.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "Commands.h"
#include "recognition/CRecognizerJudge.h"
#include "ToolSupport.h"
#include "collection/Review.h"
#include "recognition/CRecognizer.h"

namespace virko::tool {

namespace {

std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// A negative character is written as null. Others keep their number from 0, while the text listing
// adds one: character 0 is 0 here and #1 there.
std::string ReasonJson(const SuspectReason& r) {
    std::string o = "{\"kind\": \"" + std::string(ReviewReasonName(r.kind)) + "\", \"character\": ";
    o += r.character < 0 ? std::string("null") : std::to_string(r.character);
    return o + ", \"strength\": " + Number(r.strength) + ", \"value\": " + Number(r.value) + "}";
}

// Takes the pointer that decisions.Of returns, where null stands for an entry not decided yet.
std::string DecisionJson(const DecisionRecord* d) {
    if (!d) return "null";
    return "{\"category\": \"" + std::string(ReviewDecisionName(d->category)) + "\", \"after\": " +
           JsonString(d->after) + "}";
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// With --errata the decisions alone are enough, and the function returns before a model is opened.
// Otherwise the queue is built afresh and the decisions are laid beside it, by entry.
int Review(const ReviewCommandOptions& o) {
    ReviewDecisions decisions;
    // An error that brings its own text is shown as it is; one without gets its wording from
    // IoErrorText.
    if (auto e = decisions.Load(DecisionsPathOf(o.path))) return Fail(e->text.empty() ? IoErrorText(*e) : e->text, 1);
    if (o.errata) {
        // Each entry's last decision, in the order the entries were first decided.
        std::vector<std::int64_t> order;
        // Decisions on entries 5, 2 and 5 again give the order 5, 2, and Of then supplies the
        // later decision on 5.
        for (const DecisionRecord& d : decisions.All())
            if (std::find(order.begin(), order.end(), d.entry) == order.end()) order.push_back(d.entry);
        for (std::int64_t entry : order) {
            const DecisionRecord* d = decisions.Of(entry);
            if (d && IsErratum(*d)) std::printf("%s\n", ErratumLine(FileName(o.path), *d).c_str());
        }
        return 0;
    }

    // The judge is built on the recogniser in `opened`, and `options` points to the judge; locals
    // are destroyed in reverse order, so each goes before what it was made from.
    CRecognizer::Opened opened;
    std::unique_ptr<CRecognizerJudge> judge;
    ReviewOptions options;
    if (!o.noModel) {
        opened = CRecognizer::Open(o.model.empty() ? kDefaultModelPath : o.model);
        // Even the default model must open here; a queue without one is made only when noModel is
        // set.
        if (!opened.recognizer) return Fail("cannot open the recognition model: " + opened.error, 2);
        judge = std::make_unique<CRecognizerJudge>(*opened.recognizer);
        options.judge = judge.get();
    }
    options.jobs = o.jobs;
    options.stop = [] { return StopSignal() != 0; };
    ProgressLine line;
    // `line` is captured by reference, so it has to live until BuildReviewQueue returns.
    options.progress = [&](const RunProgress& p) {
        line.Show("review: " + std::to_string(p.entriesDone) + "/" + std::to_string(p.entries) + " entries");
    };
    ReviewQueue q;
    const RunEnd end = BuildReviewQueue(o.path, options, q);
    line.Clear();
    if (end.failure) return Fail(*end.failure, StatusOf(*end.failure, 1));

    // Counts queued entries that have a decision, so decisions on entries outside the present
    // queue are left out.
    std::int64_t decided = 0;
    for (const ReviewItem& it : q.items)
        if (decisions.Of(it.entry)) ++decided;
    if (o.json) {
        std::printf("{\"index\": %s, \"words\": %lld, \"queued\": %zu, \"decided\": %lld, \"decisions\": %s, \"items\": [",
                    JsonString(o.path).c_str(), static_cast<long long>(q.words), q.items.size(),
                    static_cast<long long>(decided), JsonString(decisions.Path()).c_str());
        for (std::size_t i = 0; i < q.items.size(); ++i) {
            const ReviewItem& it = q.items[i];
            std::string reasons;
            for (std::size_t k = 0; k < it.reasons.size(); ++k) reasons += (k ? ", " : "") + ReasonJson(it.reasons[k]);
            std::printf("%s\n  {\"rank\": %zu, \"entry\": %lld, \"idx\": %d, \"text\": %s, \"boxes\": %s, \"score\": %s, "
                        "\"reasons\": [%s], \"decision\": %s}",
                        i ? "," : "", i + 1, static_cast<long long>(it.entry), it.idx, JsonString(it.text).c_str(),
                        it.boxes ? "true" : "false", Number(it.score).c_str(), reasons.c_str(),
                        DecisionJson(decisions.Of(it.entry)).c_str());
        }
        // An empty queue closes on the line that opened it; otherwise the brackets go on their own
        // line below the last item.
        std::fputs(q.items.empty() ? "]}\n" : "\n]}\n", stdout);
        return 0;
    }
    std::printf("%s: %lld words, %zu queued, %lld decided\n", o.path.c_str(), static_cast<long long>(q.words),
                q.items.size(), static_cast<long long>(decided));
    for (std::size_t i = 0; i < q.items.size(); ++i) {
        const ReviewItem& it = q.items[i];
        std::string reasons;
        for (const SuspectReason& r : it.reasons) {
            reasons += std::string(reasons.empty() ? "" : ", ") + ReviewReasonName(r.kind);
            if (r.character >= 0) reasons += " #" + std::to_string(r.character + 1);
        }
        const DecisionRecord* d = decisions.Of(it.entry);
        // Tab-separated fields; the decision brings its own tab, so an undecided item ends after
        // its reasons and has one field fewer.
        std::printf("%zu\t%.3f\tentry %lld\tidx %d\t%s\t%s%s%s\n", i + 1, it.score, static_cast<long long>(it.entry),
                    it.idx, it.text.c_str(), reasons.c_str(), d ? "\t" : "", d ? ReviewDecisionName(d->category) : "");
    }
    return 0;
}

}  // namespace virko::tool
