// virkotool segment: proposed boxes for every word of whole collections,
// written as SDX and SGM files into a new folder, never beside or over the
// user's own.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "ToolSupport.h"
#include "formats/BoxOfStrokes.h"
#include "formats/ByteReader.h"
#include "formats/SdxFile.h"
#include "formats/SgmFile.h"
#include "collection/Validation.h"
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
    const CollectionRun run = BeginCollections(indexFiles, ValidationOptions{}, 256);
    const std::vector<Slice>& slices = run.slices;
    std::vector<SliceResult> results(slices.size());
    std::int64_t done = 0;

    // Each entry in a slice's file: its OSW number, its block's length, the block.
    int status = 0;
    CFile sdx, sgm;
    std::int32_t records = 0;
    SliceResult current;
    bool failed = false;
    OrderedUnits units;
    units.count = slices.size();
    units.jobs = jobs;
    units.work = [&](std::size_t k, std::FILE* out) {
        const Slice& s = slices[k];
        const CollectionRun::Collection& col = run.collections[s.collection];
        SliceResult& r = results[k];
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
        auto put = [&](std::int64_t entry, std::int32_t osw, const std::vector<std::uint8_t>& block) {
            fill(entry);
            write(osw, block);
            next = entry + 1;
        };
        const WordHook hook = [&](const CheckedWord& w, const FindingSink&) {
            const ProposedSplit split = ProposeSplit(&recognizer, w.word);
            ++r.words;
            if (split.found) ++r.found;
            put(w.entry, w.index.oswNumber, BlockOfGroups(w.word, split.groups).Encode());
        };
        col.check->CheckEntries(s.first, s.last, [](const Finding&) {}, &hook);
        fill(s.last);
    };
    units.drain = [&](std::size_t k, std::FILE* in) {
        const Slice& s = slices[k];
        const CollectionRun::Collection& col = run.collections[s.collection];
        const Target& target = targets[s.collection];
        if (s.opens) {
            current = {};
            records = 0;
            failed = false;
            if (col.entries >= 0) {
                failed = CFile::Open(target.sdx.string(), CFile::Mode::CreateNew, sdx).has_value() ||
                         CFile::Open(target.sgm.string(), CFile::Mode::CreateNew, sgm).has_value() ||
                         !SdxFile::WriteEmpty(sdx);
            }
        }
        current.words += results[k].words;
        current.found += results[k].found;
        done += s.last - s.first;
        std::vector<std::uint8_t> block;
        for (std::int64_t e = s.first; !failed && in && e < s.last; ++e) {
            std::uint8_t head[8];
            std::int32_t osw = 0;
            std::uint32_t len = 0;
            if (std::fread(head, 1, sizeof head, in) != sizeof head || !ByteReader(head, 8).i32(osw) ||
                !ByteReader(head, 8, 4).u32(len)) {
                failed = true;
                break;
            }
            block.resize(len);
            if (std::fread(block.data(), 1, len, in) != len) {
                failed = true;
                break;
            }
            std::int64_t at = 0;
            SdxRecord rec;
            rec.oswNumber = osw;
            rec.ordinal = records;
            if (!sgm.Append(block.data(), block.size(), &at)) {
                failed = true;
                break;
            }
            rec.sgmOffset = static_cast<std::int32_t>(at);
            const std::vector<std::uint8_t> r = rec.Encode();
            if (!sdx.Append(r.data(), r.size())) {
                failed = true;
                break;
            }
            ++records;
        }
        if (!s.closes) return;
        if (col.entries < 0) {
            std::printf("%s: cannot be read\n", col.index.c_str());
            status = 1;
            return;
        }
        std::vector<std::uint8_t> count;
        PutI32(count, records);  // the commit point: the records count only now
        if (!failed) failed = !sdx.WriteAt(0, count.data(), count.size());
        sdx.Close();
        sgm.Close();
        if (failed) {
            std::printf("%s: cannot write %s and %s: %s\n", col.index.c_str(), target.sdx.c_str(), target.sgm.c_str(),
                        std::strerror(errno));
            status = 1;
            return;
        }
        std::printf("%s: %lld words segmented into %s and %s, %lld with every character among the first "
                    "candidates, %lld that cannot be decoded given empty blocks\n",
                    col.index.c_str(), static_cast<long long>(records), target.sdx.c_str(), target.sgm.c_str(),
                    static_cast<long long>(current.found), static_cast<long long>(records - current.words));
        std::fflush(stdout);
    };
    units.progress = [&](std::size_t) {
        return ProgressLine("segment", done, run.total);
    };
    RunInOrder(units);
    return status;
}

}  // namespace virko::tool
