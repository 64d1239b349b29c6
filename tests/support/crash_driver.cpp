// One change of a collection as the window makes it, for the crash tests
// (tests/tools/test_crash_consistency.py): the collection opened
// interactively, virko_crash_arm() called (the fault library's, when it is
// preloaded), then one operation. Exits 0 when it succeeded, 1 when it failed
// (the error on standard error), 2 on bad usage.
//
//   virko_crash_driver open IDX          only the open (the next open after a stop); prints its warnings
//   virko_crash_driver add IDX P OSW     a new sample in front of entry P
//   virko_crash_driver modify IDX P      a new sample as entry P's record
//   virko_crash_driver record IDX        the boxes of the next word to record appended
//   virko_crash_driver replace IDX K     record K's boxes replaced
//   virko_crash_driver delete IDX E      entry E deleted

#include <dlfcn.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collection/Collection.h"
#include "collection/FileSet.h"
#include "formats/BoxOfStrokes.h"

using namespace virko;

namespace {

constexpr char kUsage[] =
    "usage: virko_crash_driver open IDX | add IDX P OSW | modify IDX P | record IDX | replace IDX K | delete IDX E\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

bool Number(const char* text, std::int32_t& v) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, v);
    return ec == std::errc() && ptr == end;
}

int Failed(const Error& e) {
    std::fprintf(stderr, "%s\n", e.text.c_str());
    return 1;
}

// Where the counting of writing calls starts: after the open, before the change.
void Arm() {
    using ArmFn = void (*)();
    if (auto arm = reinterpret_cast<ArmFn>(dlsym(RTLD_DEFAULT, "virko_crash_arm"))) arm();
}

// 我们 in two strokes, each point timed as the pad times them.
std::unique_ptr<CurrentWord> Sample() {
    auto w = std::make_unique<CurrentWord>();
    const std::uint8_t text[] = {0xCE, 0xD2, 0xC3, 0xC7};
    w->contentLength = sizeof text;
    std::memcpy(w->content, text, sizeof text);
    const Point16 strokes[2][3] = {{{12, 14}, {30, 28}, {44, 40}}, {{80, 20}, {96, 46}, {110, 70}}};
    for (const auto& points : strokes) {
        Stroke& s = w->strokes[w->strokeCount++];
        for (const Point16& p : points) {
            s.points[s.pointCount++] = p;
            w->markPointIndex[w->markCount] = w->pointCount;
            w->markDelayMs[w->markCount] = w->pointCount == 0 ? 0 : 9;
            ++w->markCount;
            ++w->pointCount;
        }
    }
    return w;
}

// One box a character, stroke k in the k-th (the last ones in the last box).
SgmWord BoxesOf(const CurrentWord& w) {
    const std::int32_t chars = CharCountOf(w);
    std::vector<std::vector<std::int32_t>> groups(static_cast<std::size_t>(chars));
    for (std::int32_t s = 0; s < w.strokeCount; ++s)
        groups[static_cast<std::size_t>(std::min(s, chars - 1))].push_back(s);
    return BlockOfGroups(w, groups);
}

// The boxes of entry k's own record.
std::optional<SgmWord> BoxesOfEntry(const Collection& c, std::int32_t k, std::int32_t& osw) {
    const std::optional<IdxStruct> entry = c.Entry(k);
    if (!entry) return std::nullopt;
    auto w = std::make_unique<CurrentWord>();
    if (c.Decode(*entry, *w) != DatFile::Decode::Ok) return std::nullopt;
    osw = entry->oswNumber;
    return BoxesOf(*w);
}

int Saved(Collection& c, const std::optional<Error>& error) {
    if (error) return Failed(*error);
    for (const Error& w : c.TakeWriteWarnings()) std::printf("warning: %s\n", w.text.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string op = argv[1];
    std::vector<std::int32_t> n;
    for (int k = 3; k < argc; ++k) {
        std::int32_t v = 0;
        if (!Number(argv[k], v)) return Usage();
        n.push_back(v);
    }
    const std::size_t wanted = op == "add" ? 2 : op == "modify" || op == "replace" || op == "delete" ? 1 : 0;
    if ((op != "open" && op != "record" && wanted == 0) || n.size() != wanted) return Usage();

    Collection c;
    const OpenOutcome opened = c.Open({DeriveFileSet(argv[2]), OpenMode::Interactive, false});
    if (opened.error) return Failed(*opened.error);
    if (op == "open") {
        for (const Error& w : opened.warnings) std::printf("warning: %s\n", w.text.c_str());
        return 0;
    }
    Arm();
    if (op == "add" || op == "modify") {
        const SampleMode mode = op == "add" ? SampleMode::Add : SampleMode::Modify;
        const std::unique_ptr<CurrentWord> sample = Sample();
        const SampleBoxes need = c.BoxesForSample(mode, n[0]);
        if (need.refusal) return Failed(*need.refusal);
        const SgmWord boxes = BoxesOf(*sample);
        return Saved(c, c.SaveSample(mode, n[0], op == "add" ? n[1] : -1, *sample, need.needed ? &boxes : nullptr));
    }
    if (op == "record" || op == "replace") {
        const std::int32_t k = op == "record" ? c.SdxCount() : n[0];
        std::int32_t osw = 0;
        const std::optional<SgmWord> boxes = BoxesOfEntry(c, k, osw);
        if (!boxes) {
            std::fprintf(stderr, "entry %d has no record to box\n", k);
            return 1;
        }
        return Saved(c, op == "record" ? c.AppendSegmentation(osw, *boxes) : c.ReplaceSegmentation(k, *boxes));
    }
    return Saved(c, c.SetDeleted(n[0], true));
}
