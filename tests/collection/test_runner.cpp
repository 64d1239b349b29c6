// The runner of work over whole collections: whatever the threads and however
// long each slice takes, the results are handed on in the order of the
// slices, every collection begun and ended around its own, the first failure
// and a stop end the run, and the results in hand never outnumber what the
// runner promises.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CollectionBuilder.h"
#include "collection/Runner.h"

namespace virko::test {
namespace {

// A plan of collections with these entry counts (-1: an index that cannot
// be opened), cut into slices of `size`, for `threads`.
CollectionPlan PlanOf(const std::vector<std::int64_t>& entries, std::int64_t size, unsigned threads) {
    CollectionPlan plan;
    for (std::int64_t n : entries) {
        plan.collections.push_back({"C" + std::to_string(plan.collections.size()), {}, n});
        plan.total += std::max<std::int64_t>(n, 0);
    }
    plan.slices = SliceCollections(entries, size);
    plan.threads = threads;
    return plan;
}

// Work that takes a different, random time for each slice, so that the
// slices are done in any order.
void Dawdle(const Slice& s) {
    std::mt19937 random(static_cast<unsigned>(s.index) * 7919u + 1u);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
}

// What the calling thread saw, one word a step: "begin 0", "take 0 [0,4)", "end 0", ...
struct Seen {
    std::vector<std::string> steps;
    void Add(const std::string& s) { steps.push_back(s); }
};

std::string Range(const Slice& s) {
    return "[" + std::to_string(s.first) + "," + std::to_string(s.last) + ")";
}

// The steps a run over `plan` must show: each collection begun, its slices
// in order covering its entries, then ended.
std::vector<std::string> Expected(const CollectionPlan& plan, std::int64_t size) {
    std::vector<std::string> out;
    for (std::size_t c = 0; c < plan.collections.size(); ++c) {
        out.push_back("begin " + std::to_string(c));
        const std::int64_t n = std::max<std::int64_t>(plan.collections[c].entries, 0);
        std::int64_t first = 0;
        do {
            const std::int64_t last = std::min(n, first + size);
            out.push_back("take " + std::to_string(c) + " [" + std::to_string(first) + "," + std::to_string(last) + ")");
            first = last;
        } while (first < n);
        out.push_back("end " + std::to_string(c));
    }
    return out;
}

// A slice's result as the work made it.
struct Made {
    std::size_t slice = 0;
    std::vector<std::int64_t> entries;
};

struct Order : ::testing::TestWithParam<unsigned> {};

TEST_P(Order, ResultsComeInTheOrderOfTheSlicesAroundTheirCollections) {
    // Collections large and small, one of no entries and one whose index cannot be opened.
    const std::vector<std::int64_t> entries = {37, 0, 5, -1, 100, 1};
    const std::int64_t size = 4;
    const CollectionPlan plan = PlanOf(entries, size, GetParam());
    Seen seen;
    std::vector<RunProgress> progress;
    CollectionRun<Made> run;
    run.work = [&](const Slice& s, Made& r) -> Failure {
        Dawdle(s);
        r.slice = s.index;
        for (std::int64_t e = s.first; e < s.last; ++e) r.entries.push_back(e);
        return std::nullopt;
    };
    run.begin = [&](std::size_t c) -> Failure {
        seen.Add("begin " + std::to_string(c));
        return std::nullopt;
    };
    run.take = [&](const Slice& s, Made&& r) -> Failure {
        EXPECT_EQ(r.slice, s.index);
        EXPECT_EQ(r.entries.size(), static_cast<std::size_t>(s.last - s.first));
        for (std::size_t k = 0; k < r.entries.size(); ++k) EXPECT_EQ(r.entries[k], s.first + std::int64_t(k));
        seen.Add("take " + std::to_string(s.collection) + " " + Range(s));
        return std::nullopt;
    };
    run.end = [&](std::size_t c) -> Failure {
        seen.Add("end " + std::to_string(c));
        return std::nullopt;
    };
    run.progress = [&](const RunProgress& p) { progress.push_back(p); };

    const RunEnd end = RunCollections(plan, run);
    EXPECT_FALSE(end.failure);
    EXPECT_FALSE(end.stopped);
    EXPECT_EQ(seen.steps, Expected(plan, size));
    // A report after every slice, the entries counting up to the total.
    ASSERT_EQ(progress.size(), plan.slices.size());
    EXPECT_EQ(progress.back().entriesDone, 143);
    for (const RunProgress& p : progress) EXPECT_EQ(p.entries, 143);
    for (std::size_t k = 1; k < progress.size(); ++k) EXPECT_GE(progress[k].entriesDone, progress[k - 1].entriesDone);
}

INSTANTIATE_TEST_SUITE_P(Threads, Order, ::testing::Values(1u, 2u, 3u, 8u, 40u));

TEST(Runner, NoCollectionsIsARunOfNothing) {
    CollectionRun<Made> run;
    bool called = false;
    run.work = [&](const Slice&, Made&) -> Failure {
        called = true;
        return std::nullopt;
    };
    run.begin = [&](std::size_t) -> Failure {
        called = true;
        return std::nullopt;
    };
    const RunEnd end = RunCollections(PlanOf({}, 4, 4), run);
    EXPECT_FALSE(end.failure);
    EXPECT_FALSE(called);
}

// Where a run fails: in the work of a slice, or on the calling thread as it
// begins, takes or ends.
enum class Step { Work, Begin, Take, End };
struct FailureCase {
    const char* name;
    Step step;
    std::size_t slice;  // the slice (for begin and end: the collection) that fails
    std::size_t at;     // the slice at which it fails
    std::vector<std::string> seen;  // the steps before the run stopped
};

struct FirstFailure : ::testing::TestWithParam<FailureCase> {};

TEST_P(FirstFailure, EndsTheRunThereForEveryNumberOfThreads) {
    const FailureCase& c = GetParam();
    for (unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        // Two collections of three slices each: [0,2) [2,4) [4,5) and [0,2) [2,4) [4,6).
        const CollectionPlan plan = PlanOf({5, 6}, 2, threads);
        Seen seen;
        std::atomic<int> worked{0};
        CollectionRun<Made> run;
        run.work = [&](const Slice& s, Made&) -> Failure {
            ++worked;
            if (c.step != Step::Work) return std::nullopt;
            // The failing slice is the slowest, and every slice after it fails
            // at once: still the first in order is the one that ends the run.
            if (s.index == c.slice) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                return "slice " + std::to_string(s.index);
            }
            if (s.index > c.slice) return "later slice " + std::to_string(s.index);
            return std::nullopt;
        };
        run.begin = [&](std::size_t col) -> Failure {
            if (c.step == Step::Begin && col == c.slice) return "begin " + std::to_string(col);
            seen.Add("begin " + std::to_string(col));
            return std::nullopt;
        };
        run.take = [&](const Slice& s, Made&&) -> Failure {
            if (c.step == Step::Take && s.index == c.slice) return "slice " + std::to_string(s.index);
            seen.Add("take " + std::to_string(s.collection) + " " + Range(s));
            return std::nullopt;
        };
        run.end = [&](std::size_t col) -> Failure {
            if (c.step == Step::End && col == c.slice) return "end " + std::to_string(col);
            seen.Add("end " + std::to_string(col));
            return std::nullopt;
        };
        const RunEnd end = RunCollections(plan, run);
        ASSERT_TRUE(end.failure);
        EXPECT_FALSE(end.stopped);
        const std::string expected = c.step == Step::Begin ? "begin " : c.step == Step::End ? "end " : "slice ";
        EXPECT_EQ(end.failure->text, expected + std::to_string(c.slice));
        EXPECT_EQ(seen.steps, c.seen);
        // No worker goes on past the results the run keeps.
        EXPECT_LE(worked.load(), static_cast<int>(c.at + 1 + ResultsAtOnce(plan)));
    }
}

const FailureCase kFailures[] = {
    {"WorkOfTheFirstSlice", Step::Work, 0, 0, {}},
    {"WorkInTheMiddle", Step::Work, 4, 4,
     {"begin 0", "take 0 [0,2)", "take 0 [2,4)", "take 0 [4,5)", "end 0", "begin 1", "take 1 [0,2)"}},
    {"WorkOfTheLastSliceOfACollection", Step::Work, 2, 2, {"begin 0", "take 0 [0,2)", "take 0 [2,4)"}},
    {"BeginOfTheSecondCollection", Step::Begin, 1, 3, {"begin 0", "take 0 [0,2)", "take 0 [2,4)", "take 0 [4,5)", "end 0"}},
    {"TakeOfASlice", Step::Take, 1, 1, {"begin 0", "take 0 [0,2)"}},
    {"EndOfTheFirstCollection", Step::End, 0, 2, {"begin 0", "take 0 [0,2)", "take 0 [2,4)", "take 0 [4,5)"}},
};

INSTANTIATE_TEST_SUITE_P(Steps, FirstFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Runner, TheStopPredicateStopsBetweenSlices) {
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        const CollectionPlan plan = PlanOf({40, 40}, 2, threads);  // 40 slices
        std::atomic<int> taken{0}, worked{0};
        CollectionRun<Made> run;
        run.work = [&](const Slice& s, Made&) -> Failure {
            ++worked;
            Dawdle(s);
            return std::nullopt;
        };
        std::vector<std::string> ended;
        run.take = [&](const Slice&, Made&&) -> Failure {
            ++taken;
            return std::nullopt;
        };
        run.end = [&](std::size_t c) -> Failure {
            ended.push_back(std::to_string(c));
            return std::nullopt;
        };
        // Asked from the workers as well as the calling thread.
        run.stop = [&] { return taken.load() >= 7; };
        const RunEnd end = RunCollections(plan, run);
        EXPECT_TRUE(end.stopped);
        EXPECT_TRUE(end.failure);
        EXPECT_EQ(taken.load(), 7);
        EXPECT_TRUE(ended.empty());
        EXPECT_LE(worked.load(), 7 + static_cast<int>(ResultsAtOnce(plan)));
    }
}

TEST(Runner, AStopBeforeTheFirstSliceDoesNothing) {
    const CollectionPlan plan = PlanOf({10}, 2, 2);
    std::atomic<int> called{0};
    CollectionRun<Made> run;
    run.work = [&](const Slice&, Made&) -> Failure {
        ++called;
        return std::nullopt;
    };
    run.begin = [&](std::size_t) -> Failure {
        ++called;
        return std::nullopt;
    };
    run.stop = [] { return true; };
    const RunEnd end = RunCollections(plan, run);
    EXPECT_TRUE(end.stopped);
    EXPECT_EQ(called.load(), 0);
}

TEST(Runner, AStopWhileTheCallingThreadWaitsIsSeen) {
    // The stop comes from outside while the first slice is at work; the
    // slice gives up only once it sees it, and nothing is taken.
    const CollectionPlan plan = PlanOf({4}, 2, 1);
    std::atomic<bool> stop{false};
    CollectionRun<Made> run;
    run.work = [&](const Slice& s, Made&) -> Failure {
        if (s.index == 0)
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::nullopt;
    };
    bool taken = false;
    run.take = [&](const Slice&, Made&&) -> Failure {
        taken = true;
        return std::nullopt;
    };
    // Only the calling thread asks once the one worker is busy: it must ask while it waits.
    std::atomic<int> asked{0};
    run.stop = [&] {
        if (++asked > 3) stop = true;
        return stop.load();
    };
    const RunEnd end = RunCollections(plan, run);
    EXPECT_TRUE(end.stopped);
    EXPECT_FALSE(taken);
}

// A result that counts how many of its kind hold something at once.
struct Held {
    static std::atomic<int> alive, most;
    Held() {
        const int now = ++alive;
        for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
        }
    }
    ~Held() { --alive; }
    Held(const Held&) = delete;
};
std::atomic<int> Held::alive{0}, Held::most{0};

struct Big {
    std::unique_ptr<Held> held;
};

TEST(Runner, ResultsInHandStayWithinTheLookAheadHoweverSlowTheTaking) {
    for (unsigned threads : {1u, 2u, 6u}) {
        SCOPED_TRACE(threads);
        const CollectionPlan plan = PlanOf({300, 5, 200}, 3, threads);
        Held::most = 0;
        CollectionRun<Big> run;
        run.work = [&](const Slice&, Big& r) -> Failure {
            r.held = std::make_unique<Held>();
            return std::nullopt;
        };
        // A slow taker: the workers run ahead as far as they may.
        run.take = [&](const Slice&, Big&& r) -> Failure {
            EXPECT_TRUE(r.held);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            return std::nullopt;
        };
        EXPECT_EQ(ResultsAtOnce(plan), 2u * threads);
        EXPECT_FALSE(RunCollections(plan, run).failure);
        EXPECT_LE(Held::most.load(), static_cast<int>(ResultsAtOnce(plan)));
        EXPECT_GE(Held::most.load(), 1);
        EXPECT_EQ(Held::alive.load(), 0);  // nothing is kept after the run
    }
}

TEST(Runner, RunsOverTheWordsOfCollectionsOnDisk) {
    TempDir dir;
    WriteCollection(BuildCollection({Word("我们"), Word("中国人", 3), Word("人")}), dir / "ThreeWord.IDX",
                    dir / "ThreeWord.DAT");
    WriteCollection(BuildCollection({}), dir / "NoneWord.IDX", dir / "NoneWord.DAT");
    const CollectionPlan plan =
        PlanCollections({dir / "ThreeWord.IDX", dir / "NoneWord.IDX", dir / "MissingWord.IDX"}, 2, 2);
    ASSERT_EQ(plan.collections.size(), 3u);
    EXPECT_EQ(plan.collections[0].entries, 3);
    EXPECT_EQ(plan.collections[1].entries, 0);
    EXPECT_EQ(plan.collections[2].entries, -1);
    EXPECT_EQ(plan.total, 3);

    struct Strokes {
        std::vector<int> strokes;
    };
    Seen seen;
    CollectionRun<Strokes> run;
    run.work = [&](const Slice& s, Strokes& r) -> Failure {
        const CollectionPlan::Collection& c = plan.collections[s.collection];
        if (c.entries <= 0) return std::nullopt;
        return ForEachWord(c.shape, s, [&](const EntryRead& e) { r.strokes.push_back(e.word->strokeCount); });
    };
    run.begin = [&](std::size_t c) -> Failure {
        seen.Add("begin " + std::to_string(c));
        return std::nullopt;
    };
    run.take = [&](const Slice& s, Strokes&& r) -> Failure {
        std::string step = "take " + std::to_string(s.collection) + " " + Range(s);
        for (int n : r.strokes) step += " " + std::to_string(n);
        seen.Add(step);
        return std::nullopt;
    };
    run.end = [&](std::size_t c) -> Failure {
        seen.Add("end " + std::to_string(c));
        return std::nullopt;
    };
    EXPECT_FALSE(RunCollections(plan, run).failure);
    EXPECT_EQ(seen.steps, (std::vector<std::string>{"begin 0", "take 0 [0,2) 1 3", "take 0 [2,3) 1", "end 0",
                                                    "begin 1", "take 1 [0,0)", "end 1", "begin 2", "take 2 [0,0)",
                                                    "end 2"}));
}

TEST(Runner, AWordsFileThatCannotBeReadIsTheSlicesFailure) {
    TempDir dir;
    WriteCollection(BuildCollection({Word("我们"), Word("人")}), dir / "TwoWord.IDX", dir / "TwoWord.DAT");
    std::filesystem::remove(dir / "TwoWord.DAT");
    const CollectionPlan plan = PlanCollections({dir / "TwoWord.IDX"}, 1, 1024);
    CollectionRun<Made> run;
    bool ended = false;
    run.work = [&](const Slice& s, Made&) -> Failure {
        return ForEachWord(plan.collections[s.collection].shape, s, [](const EntryRead&) {});
    };
    run.end = [&](std::size_t) -> Failure {
        ended = true;
        return std::nullopt;
    };
    const RunEnd end = RunCollections(plan, run);
    ASSERT_TRUE(end.failure);
    EXPECT_NE(end.failure->text.find("TwoWord.DAT"), std::string::npos) << end.failure->text;
    EXPECT_FALSE(ended);
}

}  // namespace
}  // namespace virko::test
