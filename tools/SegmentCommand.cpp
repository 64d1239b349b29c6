// virkotool segment: proposed boxes for every word of whole collections,
// written as SDX and SGM files into a new folder, never beside or over the
// user's own.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "ToolSupport.h"
#include "formats/BoxOfStrokes.h"
#include "formats/GbkCodec.h"
#include "formats/SgmFile.h"
#include "collection/Change.h"
#include "collection/CollectionWriter.h"
#include "recognition/CRecognizer.h"
#include "recognition/ProposedSplit.h"

namespace virko::tool {

namespace {

namespace fs = std::filesystem;

// The files a collection's proposals go to, and the index they are named
// after, whose journal guards them while they are written.
struct Target {
    fs::path sdx, sgm, idx;
    FileSet Files() const {
        FileSet files;
        files.idxPath = idx.string();
        files.sdxPath = sdx.string();
        files.sgmPath = sgm.string();
        return files;
    }
};

// A word's proposal as the report lists it.
struct WordConfidence {
    // The entry's position in the index, not printed: it breaks ties when proposals are sorted by
    // confidence.
    std::int64_t entry = 0;
    std::int32_t idxNumber = 0;
    std::string text;  // UTF-8
    double confidence = 0;
    std::vector<double> boxes;
};

// A slice's proposals: a block for each of its entries, in order.
struct SliceResult {
    struct Block {
        std::int32_t osw = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Block> blocks;
    std::int64_t words = 0, found = 0;
    std::vector<WordConfidence> proposals;  // with --report
};

// Three decimals: 0.98765 becomes "0.988".
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Boxes {0.5, 0.25} are written as [0.500, 0.250], and a word without boxes gets an empty array.
std::string ProposalJson(const WordConfidence& w) {
    std::string out = "{\"idxNumber\": " + std::to_string(w.idxNumber) + ", \"text\": " + JsonString(w.text) +
                      ", \"confidence\": " + Number(w.confidence) + ", \"boxes\": [";
    for (std::size_t k = 0; k < w.boxes.size(); ++k) out += (k ? ", " : "") + Number(w.boxes[k]);
    return out + "]}";
}

// "idxNumber<TAB>text<TAB>confidence<TAB>box confidences, space-separated".
std::string ProposalLine(const WordConfidence& w) {
    std::string out = std::to_string(w.idxNumber) + "\t" + w.text + "\t" + Number(w.confidence) + "\t";
    for (std::size_t k = 0; k < w.boxes.size(); ++k) out += (k ? " " : "") + Number(w.boxes[k]);
    return out;
}

}  // namespace

int Segment(const SegmentOptions& given) {
    SegmentOptions o = given;
    if (o.json) o.report = true;
    std::string bad;
    const std::vector<std::string> indexFiles = CollectIndexFiles(o.paths, bad);
    if (!bad.empty()) return Fail(bad, 2);
    std::error_code ec;
    std::vector<Target> targets;
    for (const std::string& name : OutputNames(indexFiles)) {
        const fs::path stem = fs::path(o.out) / name;
        targets.push_back({stem.string() + ".SDX", stem.string() + ".SGM", stem.string() + ".IDX"});
    }
    // What a run of this command that was stopped left in the folder goes
    // first: its files put back as a change it never finished, its temporary
    // files removed. What another run is writing there now is left alone.
    if (fs::is_directory(fs::symlink_status(o.out, ec))) {
        for (const Target& t : targets) {
            const FileSet files = t.Files();
            const Recovery r = RecoverJournal(JournalPathOf(files.idxPath), files);
            if (r.error) return Fail("cannot undo what a stopped run left in " + o.out + ": " + IoErrorText(*r.error), 2);
            // Another run's, being written: the folder is not empty, as said below.
            if (r.found == JournalState::Reserved || r.found == JournalState::InProgress) continue;
            for (const std::string& p : {files.sdxPath, files.sgmPath, JournalPathOf(files.idxPath)})
                if (auto error = RemoveTemporariesOf(p))
                    return Fail("cannot remove what a stopped run left: " + IoErrorText(*error), 2);
        }
    }
    if (fs::exists(fs::symlink_status(o.out, ec)) && !fs::is_empty(o.out, ec))
        return Fail(o.out + " is not empty; segment writes into a new folder", 2);
    const CRecognizer::Opened opened = CRecognizer::Open(o.model.empty() ? kDefaultModelPath : o.model);
    if (!opened.recognizer) return Fail("cannot open the recognition model: " + opened.error, 2);
    const CRecognizer& recognizer = *opened.recognizer;
    fs::create_directories(o.out, ec);
    if (ec) return Fail("cannot make the folder " + o.out + ": " + ec.message(), 2);
    // Slices of a quarter of the usual size at most: a proposal takes far longer than a check.
    const CollectionPlan plan = PlanCollections(indexFiles, o.jobs, 256);
    SplitOptions split;
    // Whether every character is among the first candidates costs far more than the split itself.
    split.foundRank = o.report ? SplitOptions{}.foundRank : 0;

    int status = 0;
    std::unique_ptr<CollectionWriter> writer;
    SliceResult current;
    bool firstCollection = true;
    auto cannotWrite = [&](std::size_t c, const Error& e) {
        return Because("cannot write " + targets[c].sdx.string() + " and " + targets[c].sgm.string() + ": " +
                           IoErrorText(e),
                       e);
    };
    CollectionRun<SliceResult> run;
    run.work = [&](const Slice& s, SliceResult& r) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[s.collection];
        if (col.entries <= 0) return std::nullopt;
        r.blocks.reserve(static_cast<std::size_t>(s.last - s.first));
        // An entry whose word cannot be decoded gets a block of no characters.
        const std::vector<std::uint8_t> empty = SgmWord{}.Encode();
        auto fill = [&](std::int64_t upTo) {
            while (s.first + static_cast<std::int64_t>(r.blocks.size()) < upTo) r.blocks.push_back({0, empty});
        };
        if (Failure f = ForEachWord(col.shape, s, [&](const EntryRead& e) {
                const ProposedSplit proposed = ProposeSplit(&recognizer, *e.word, split);
                ++r.words;
                if (proposed.found) ++r.found;
                if (o.report) {
                    const CurrentWord& w = *e.word;
                    const std::size_t bytes = std::min<std::size_t>(w.contentLength, 2 * proposed.groups.size());
                    r.proposals.push_back({e.entry, e.index.idxNumber, GbkCodec::ToUtf8(w.content, bytes).utf8,
                                           proposed.Confidence(), proposed.confidence});
                }
                fill(e.entry);
                r.blocks.push_back({e.index.oswNumber, BlockOfGroups(*e.word, proposed.groups).Encode()});
            }))
            return f;
        fill(s.last);
        return std::nullopt;
    };
    run.begin = [&](std::size_t c) -> Failure {
        current = {};
        writer.reset();
        if (plan.collections[c].entries < 0) return std::nullopt;
        writer = std::make_unique<CollectionWriter>();
        if (auto error = writer->Create(targets[c].Files(), {false, true})) return cannotWrite(c, *error);
        return std::nullopt;
    };
    run.take = [&](const Slice& s, SliceResult&& r) -> Failure {
        current.words += r.words;
        current.found += r.found;
        for (WordConfidence& w : r.proposals) current.proposals.push_back(std::move(w));
        if (!writer) return std::nullopt;
        for (const SliceResult::Block& b : r.blocks)
            if (auto error = writer->AddSegmentation(b.osw, b.bytes)) return cannotWrite(s.collection, *error);
        return std::nullopt;
    };
    run.end = [&](std::size_t c) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[c];
        const Target& target = targets[c];
        if (col.entries < 0) {
            status = Fail("cannot read " + (col.shape.idxError ? IoErrorText(*col.shape.idxError) : col.index), 1);
            return std::nullopt;
        }
        // The commit point: the files take their names only now.
        if (auto error = writer->Finish()) {
            Error failed = cannotWrite(c, *error);
            if (writer->Pending()) failed.text += "; what was written is taken back by the next run into " + o.out;
            return failed;
        }
        for (const Error& w : writer->Warnings())
            std::fprintf(stderr, "virkotool: warning: %s and %s are written whole, but then %s\n",
                         target.sdx.c_str(), target.sgm.c_str(), IoErrorText(w).c_str());
        const std::int64_t records = writer->Records();
        writer.reset();
        // The least sure first: where a curator looks first.
        std::stable_sort(current.proposals.begin(), current.proposals.end(),
                         [](const WordConfidence& a, const WordConfidence& b) {
                             return a.confidence < b.confidence || (a.confidence == b.confidence && a.entry < b.entry);
                         });
        if (o.json) {
            std::fputs(firstCollection ? "\n  " : ",\n  ", stdout);
            firstCollection = false;
            std::printf("{\"index\": %s, \"sdx\": %s, \"sgm\": %s, \"words\": %lld, \"found\": %lld, "
                        "\"undecodable\": %lld, \"proposals\": [",
                        JsonString(col.index).c_str(), JsonString(target.sdx.string()).c_str(),
                        JsonString(target.sgm.string()).c_str(), static_cast<long long>(records),
                        static_cast<long long>(current.found), static_cast<long long>(records - current.words));
            for (std::size_t i = 0; i < current.proposals.size(); ++i)
                std::printf("%s\n    %s", i ? "," : "", ProposalJson(current.proposals[i]).c_str());
            std::fputs(current.proposals.empty() ? "]}" : "\n  ]}", stdout);
            return std::nullopt;
        }
        std::printf("%s: %lld words segmented into %s and %s", col.index.c_str(), static_cast<long long>(records),
                    target.sdx.c_str(), target.sgm.c_str());
        if (o.report)
            std::printf(", %lld with every character among the first candidates",
                        static_cast<long long>(current.found));
        std::printf(", %lld that cannot be decoded given empty blocks\n",
                    static_cast<long long>(records - current.words));
        if (o.report) {
            std::printf("words by the confidence of their proposal, lowest first (idxNumber, text, confidence, boxes):\n");
            for (const WordConfidence& w : current.proposals) std::printf("  %s\n", ProposalLine(w).c_str());
        }
        return std::nullopt;
    };
    if (o.json) std::fputs("{\"collections\": [", stdout);
    const Failure failure = RunCommand("segment", plan, std::move(run));
    if (o.json) std::fputs(firstCollection ? "]}\n" : "\n]}\n", stdout);
    if (failure) return Fail(*failure, StatusOf(*failure, 1));
    return status;
}

}  // namespace virko::tool
