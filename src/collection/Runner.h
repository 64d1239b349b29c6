#pragma once
// Work over whole collections a slice of entries at a time: each collection
// measured once and cut into slices, the slices worked on threads, and their
// results handed on in order on the calling thread. The caller says what a
// slice makes, what becomes of each result, when to stop and what to report
// as it goes; the runner itself prints nothing and makes no file, so that a
// window runs it as a command does.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collection/CollectionReader.h"
#include "formats/Error.h"

namespace virko {

// What stopped a run: an Error whose sentence names the file and the
// reason (the system's unless it says otherwise); none when nothing did.
using Failure = std::optional<Error>;

// Collections' entries cut into slices, the units of a run.
struct Slice {
    std::size_t index;  // its place among the slices of all collections
    std::size_t collection;
    std::int64_t first, last;  // entries [first, last)
    bool opens, closes;        // the first and the last slice of its collection
};
// Every collection gets at least one slice, even one with no entries.
std::vector<Slice> SliceCollections(const std::vector<std::int64_t>& entries, std::int64_t size);
// The threads `jobs` asks for: every core for 0.
unsigned Threads(unsigned jobs);
// Slices of `total` entries for `threads`: enough of them that every thread
// has several, none larger than `most` nor, unless the work is tiny, smaller
// than a few dozen entries (a slice opens the files anew).
std::int64_t SliceSize(std::int64_t total, unsigned threads, std::int64_t most);

// The collections of a run, each measured once, and the slices of their entries.
struct CollectionPlan {
    struct Collection {
        std::string index;
        CollectionShape shape;
        std::int64_t entries = 0;  // -1 when its index file cannot be opened
    };
    std::vector<Collection> collections;
    std::vector<Slice> slices;
    std::int64_t total = 0;  // entries over all collections
    unsigned threads = 1;    // the threads that work on them
};
// Slices of at most `most` entries, for `jobs` threads but no more threads
// than give each `fewestPerThread` entries: a thread costs more than it
// saves on a few thousand entries of quick work.
CollectionPlan PlanCollections(const std::vector<std::string>& indexFiles, unsigned jobs, std::int64_t most,
                               std::int64_t fewestPerThread = 1);

// The results that exist at once in a run of `plan`: two a thread (fewer
// when there are fewer slices), so that the threads stay at most that far
// ahead of the slice handed on, and memory does not grow with the slices.
std::size_t ResultsAtOnce(const CollectionPlan& plan);

struct RunProgress {
    std::int64_t entriesDone = 0, entries = 0;  // of the plan's total
};

// How a run ended.
struct RunEnd {
    Failure failure;       // the first failure in the order of the slices, or the stop; none when all were done
    bool stopped = false;  // the stop predicate ended it
};

// What a run does with the slices of a plan, each slice's result a Result
// (default-constructed, movable).
template <class Result>
struct CollectionRun {
    // A slice's result, made on a worker thread into a Result of its own;
    // called from several threads at once.
    std::function<Failure(const Slice&, Result&)> work;
    // On the calling thread, in the order of the slices: `begin` starts a
    // collection before its first slice, `take` gets each slice's result
    // (destroyed after it), and `end` finishes the collection after its
    // last. A collection of no entries, or one whose index cannot be
    // opened, has one slice of none: it is begun, taken and ended too.
    std::function<Failure(std::size_t collection)> begin;
    std::function<Failure(const Slice&, Result&&)> take;
    std::function<Failure(std::size_t collection)> end;
    // Asked between slices, from any thread of the run (and now and then
    // while the calling thread waits for a slice): true stops the run once
    // the slices at work are done; no slice is taken after it.
    std::function<bool()> stop;
    // After each slice taken (and its collection ended, when it was its last).
    std::function<void(const RunProgress&)> progress;
};

// The run without the type of its results: `work` makes a slice's result
// into slot `slot` (below ResultsAtOnce), `take` hands it on and empties the slot.
struct SlotRun {
    std::function<Failure(const Slice&, std::size_t slot)> work, take;
    std::function<Failure(std::size_t collection)> begin, end;
    std::function<bool()> stop;
    std::function<void(const RunProgress&)> progress;
};
RunEnd RunSlots(const CollectionPlan& plan, const SlotRun& run);

// Runs every slice of `plan` on the plan's threads. Any step may fail, and
// the first failure (in the order of the slices) ends the run: no slice
// after it is taken, and its collection is not ended.
template <class Result>
RunEnd RunCollections(const CollectionPlan& plan, const CollectionRun<Result>& run) {
    std::vector<Result> held(ResultsAtOnce(plan));  // not "slots": a widget that includes this header sees Qt's macro of that name
    SlotRun r;
    r.work = [&](const Slice& s, std::size_t k) { return run.work(s, held[k]); };
    r.take = [&](const Slice& s, std::size_t k) {
        Failure f = run.take ? run.take(s, std::move(held[k])) : Failure{};
        held[k] = Result{};  // what the slice held goes before the slot is made again
        return f;
    };
    r.begin = run.begin;
    r.end = run.end;
    r.stop = run.stop;
    r.progress = run.progress;
    return RunSlots(plan, r);
}

// Every word of the slice that decodes, in entry order, as the reader reads
// it; the failure of a file that could not be read.
Failure ForEachWord(const CollectionShape& shape, const Slice& slice, const std::function<void(const EntryRead&)>& f,
                    const LoadedFiles* loaded = nullptr);

}  // namespace virko
