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

int SegmentUsage() {
    std::fprintf(stderr, "usage: virkotool segment --out DIR [--jobs N] [--model FILE] PATH...\n");
    return 2;
}

// The files a collection's proposals go to.
struct Target {
    fs::path sdx, sgm;
};

struct SliceResult {
    std::int64_t words = 0, found = 0;
};

}  // namespace

int Segment(const std::vector<std::string>& args) {
    const auto args_ = ParseArguments(args, {}, {"--out", "--model"});
    if (!args_ || args_->paths.empty() || args_->Value("--out").empty()) return SegmentUsage();
    const std::string outDir = args_->Value("--out"), model = args_->Value("--model");
    const unsigned jobs = JobsOf(*args_);
    const std::vector<std::string>& paths = args_->paths;
    std::string bad;
    const std::vector<std::string> indexFiles = CollectIndexFiles(paths, bad);
    if (!bad.empty()) {
        std::fprintf(stderr, "virkotool: cannot read %s\n", bad.c_str());
        return 2;
    }
    std::error_code ec;
    if (fs::exists(outDir, ec) && !fs::is_empty(outDir, ec)) {
        std::fprintf(stderr, "virkotool: %s is not empty; segment writes into a new folder\n", outDir.c_str());
        return 2;
    }
    const CRecognizer::Opened opened = CRecognizer::Open(model.empty() ? kDefaultModelPath : model);
    if (!opened.recognizer) {
        std::fprintf(stderr, "virkotool: cannot open the recognition model: %s\n", opened.error.c_str());
        return 2;
    }
    const CRecognizer& recognizer = *opened.recognizer;
    fs::create_directories(outDir, ec);
    if (ec) {
        std::fprintf(stderr, "virkotool: cannot make the folder %s\n", outDir.c_str());
        return 2;
    }

    std::vector<Target> targets;
    for (const std::string& name : OutputNames(indexFiles))
        targets.push_back({fs::path(outDir) / (name + ".SDX"), fs::path(outDir) / (name + ".SGM")});
    // Slices of a quarter of the usual size: a proposal takes far longer than a check.
    const CollectionPlan plan = PlanCollections(indexFiles, 256);
    std::vector<SliceResult> results(plan.slices.size());

    // Each entry in a slice's file: its OSW number, its block's length, the block.
    int status = 0;
    std::unique_ptr<CollectionWriter> writer;
    std::optional<IoError> failure;
    SliceResult current;
    CollectionRunner runner;
    runner.what = "segment";
    runner.jobs = jobs;
    runner.work = [&](const Slice& s, std::FILE* out) {
        const CollectionPlan::Collection& col = plan.collections[s.collection];
        SliceResult& r = results[s.index];
        if (col.entries <= 0) return;
        auto write = [&](std::int32_t osw, const std::vector<std::uint8_t>& block) {
            std::vector<std::uint8_t> head;
            PutI32(head, osw);
            PutU32(head, static_cast<std::uint32_t>(block.size()));
            std::fwrite(head.data(), 1, head.size(), out);
            std::fwrite(block.data(), 1, block.size(), out);
        };
        // An entry whose word cannot be decoded gets a block of no characters.
        const std::vector<std::uint8_t> empty = SgmWord{}.Encode();
        std::int64_t next = s.first;
        auto fill = [&](std::int64_t upTo) {
            for (; next < upTo; ++next) write(0, empty);
        };
        ForEachWord(col.shape, s, [&](const EntryRead& e) {
            const ProposedSplit split = ProposeSplit(&recognizer, *e.word);
            ++r.words;
            if (split.found) ++r.found;
            fill(e.entry);
            write(e.index.oswNumber, BlockOfGroups(*e.word, split.groups).Encode());
            next = e.entry + 1;
        });
        fill(s.last);
    };
    runner.begin = [&](std::size_t c) {
        const Target& target = targets[c];
        current = {};
        failure.reset();
        writer.reset();
        if (plan.collections[c].entries < 0) return;
        writer = std::make_unique<CollectionWriter>();
        FileSet files;
        files.sdxPath = target.sdx.string();
        files.sgmPath = target.sgm.string();
        failure = writer->Create(files, {false, true});
    };
    runner.drain = [&](const Slice& s, std::FILE* in) {
        current.words += results[s.index].words;
        current.found += results[s.index].found;
        std::vector<std::uint8_t> block;
        for (std::int64_t e = s.first; writer && !failure && e < s.last; ++e) {
            std::uint8_t head[8];
            std::int32_t osw = 0;
            std::uint32_t len = 0;
            if (!in || std::fread(head, 1, sizeof head, in) != sizeof head || !ByteReader(head, 8).i32(osw) ||
                !ByteReader(head, 8, 4).u32(len)) {
                failure = IoError{IoFailure::ShortRead, EIO, "a temporary file"};
                break;
            }
            block.resize(len);
            if (std::fread(block.data(), 1, len, in) != len) {
                failure = IoError{IoFailure::ShortRead, EIO, "a temporary file"};
                break;
            }
            failure = writer->AddSegmentation(osw, block);
        }
    };
    runner.end = [&](std::size_t c) {
        const CollectionPlan::Collection& col = plan.collections[c];
        const Target& target = targets[c];
        if (col.entries < 0) {
            std::printf("%s: cannot be read\n", col.index.c_str());
            status = 1;
            return;
        }
        // The commit point: the records count only now.
        if (!failure) failure = writer->Finish();
        const std::int64_t records = writer->Records();
        writer.reset();
        if (failure) {
            std::printf("%s: cannot write %s and %s: %s\n", col.index.c_str(), target.sdx.c_str(), target.sgm.c_str(),
                        std::strerror(failure->sysError));
            status = 1;
            return;
        }
        std::printf("%s: %lld words segmented into %s and %s, %lld with every character among the first "
                    "candidates, %lld that cannot be decoded given empty blocks\n",
                    col.index.c_str(), static_cast<long long>(records), target.sdx.c_str(), target.sgm.c_str(),
                    static_cast<long long>(current.found), static_cast<long long>(records - current.words));
    };
    RunCollections(plan, runner);
    return status;
}

}  // namespace virko::tool
