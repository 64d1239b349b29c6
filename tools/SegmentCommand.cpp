// virkotool segment: proposed boxes for every word of whole collections,
// written as SDX and SGM files into a new folder, never beside or over the
// user's own.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "ToolSupport.h"
#include "formats/BoxOfStrokes.h"
#include "formats/ByteReader.h"
#include "formats/SgmFile.h"
#include "collection/CollectionWriter.h"
#include "recognition/CRecognizer.h"
#include "recognition/ProposedSplit.h"

namespace virko::tool {

namespace {

namespace fs = std::filesystem;

// The files a collection's proposals go to.
struct Target {
    fs::path sdx, sgm;
};

struct SliceResult {
    std::int64_t words = 0, found = 0;
};

}  // namespace

int Segment(const SegmentOptions& o) {
    std::string bad;
    const std::vector<std::string> indexFiles = CollectIndexFiles(o.paths, bad);
    if (!bad.empty()) return Fail(bad, 2);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(o.out, ec)) && !fs::is_empty(o.out, ec))
        return Fail(o.out + " is not empty; segment writes into a new folder", 2);
    const CRecognizer::Opened opened = CRecognizer::Open(o.model.empty() ? kDefaultModelPath : o.model);
    if (!opened.recognizer) return Fail("cannot open the recognition model: " + opened.error, 2);
    const CRecognizer& recognizer = *opened.recognizer;
    fs::create_directories(o.out, ec);
    if (ec) return Fail("cannot make the folder " + o.out + ": " + ec.message(), 2);

    std::vector<Target> targets;
    for (const std::string& name : OutputNames(indexFiles))
        targets.push_back({fs::path(o.out) / (name + ".SDX"), fs::path(o.out) / (name + ".SGM")});
    // Slices of a quarter of the usual size at most: a proposal takes far longer than a check.
    const CollectionPlan plan = PlanCollections(indexFiles, o.jobs, 256);
    std::vector<SliceResult> results(plan.slices.size());
    SplitOptions split;
    // Whether every character is among the first candidates costs far more than the split itself.
    split.foundRank = o.report ? SplitOptions{}.foundRank : 0;

    // Each entry in a slice's file: its OSW number, its block's length, the block.
    int status = 0;
    std::unique_ptr<CollectionWriter> writer;
    SliceResult current;
    auto cannotWrite = [&](std::size_t c, const IoError& e) {
        return "cannot write " + targets[c].sdx.string() + " and " + targets[c].sgm.string() + ": " + IoErrorText(e);
    };
    CollectionRunner runner;
    runner.what = "segment";
    runner.work = [&](const Slice& s, std::FILE* out) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[s.collection];
        SliceResult& r = results[s.index];
        if (col.entries <= 0) return std::nullopt;
        auto write = [&](std::int32_t osw, const std::vector<std::uint8_t>& block) {
            std::vector<std::uint8_t> head;
            PutI32(head, osw);
            PutU32(head, static_cast<std::uint32_t>(block.size()));
            std::fwrite(head.data(), 1, head.size(), out);  // checked when the slice is done
            std::fwrite(block.data(), 1, block.size(), out);
        };
        // An entry whose word cannot be decoded gets a block of no characters.
        const std::vector<std::uint8_t> empty = SgmWord{}.Encode();
        std::int64_t next = s.first;
        auto fill = [&](std::int64_t upTo) {
            for (; next < upTo; ++next) write(0, empty);
        };
        if (Failure f = ForEachWord(col.shape, s, [&](const EntryRead& e) {
                const ProposedSplit proposed = ProposeSplit(&recognizer, *e.word, split);
                ++r.words;
                if (proposed.found) ++r.found;
                fill(e.entry);
                write(e.index.oswNumber, BlockOfGroups(*e.word, proposed.groups).Encode());
                next = e.entry + 1;
            }))
            return f;
        fill(s.last);
        return std::nullopt;
    };
    runner.begin = [&](std::size_t c) -> Failure {
        current = {};
        writer.reset();
        if (plan.collections[c].entries < 0) return std::nullopt;
        writer = std::make_unique<CollectionWriter>();
        FileSet files;
        files.sdxPath = targets[c].sdx.string();
        files.sgmPath = targets[c].sgm.string();
        if (auto error = writer->Create(files, {false, true})) return cannotWrite(c, *error);
        return std::nullopt;
    };
    runner.drain = [&](const Slice& s, std::FILE* in) -> Failure {
        current.words += results[s.index].words;
        current.found += results[s.index].found;
        if (!writer) return std::nullopt;
        std::vector<std::uint8_t> block;
        for (std::int64_t e = s.first; e < s.last; ++e) {
            std::uint8_t head[8];
            std::int32_t osw = 0;
            std::uint32_t len = 0;
            if (std::fread(head, 1, sizeof head, in) != sizeof head || !ByteReader(head, 8).i32(osw) ||
                !ByteReader(head, 8, 4).u32(len))
                return "a temporary file was read back short";
            block.resize(len);
            if (std::fread(block.data(), 1, len, in) != len) return "a temporary file was read back short";
            if (auto error = writer->AddSegmentation(osw, block)) return cannotWrite(s.collection, *error);
        }
        return std::nullopt;
    };
    runner.end = [&](std::size_t c) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[c];
        const Target& target = targets[c];
        if (col.entries < 0) {
            status = Fail("cannot read " + (col.shape.idxError ? IoErrorText(*col.shape.idxError) : col.index), 1);
            return std::nullopt;
        }
        // The commit point: the files take their names only now.
        if (auto error = writer->Finish()) return cannotWrite(c, *error);
        const std::int64_t records = writer->Records();
        writer.reset();
        std::printf("%s: %lld words segmented into %s and %s", col.index.c_str(), static_cast<long long>(records),
                    target.sdx.c_str(), target.sgm.c_str());
        if (o.report)
            std::printf(", %lld with every character among the first candidates",
                        static_cast<long long>(current.found));
        std::printf(", %lld that cannot be decoded given empty blocks\n",
                    static_cast<long long>(records - current.words));
        return std::nullopt;
    };
    if (const Failure failure = RunCollections(plan, runner)) return Fail(*failure, failure == StdoutFailure() ? 2 : 1);
    return status;
}

}  // namespace virko::tool
