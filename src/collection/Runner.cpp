/*
 * Cuts collections into slices of entries, works on the slices in parallel and hands the results
 * on in slice order on the calling thread. PlanCollections measures the collections and settles
 * the thread count and the slices. ResultsAtOnce tells how many result slots that plan needs, and
 * RunSlots must be given the same plan. Its workers fill the slots while the calling thread
 * empties them, both sides keeping their counters under one mutex. ForEachWord reads the decoded
 * entries of a single slice.
 */
#include "Runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace virko {

// Slices are numbered through all collections, in order. `size` must be positive, or the loop
// would not advance. Entries {70, 0} with size 32 give 0-32, 32-64 and 64-70, then 0-0 for the
// second collection.
std::vector<Slice> SliceCollections(const std::vector<std::int64_t>& entries, std::int64_t size) {
    std::vector<Slice> out;
    for (std::size_t c = 0; c < entries.size(); ++c) {
        const std::int64_t n = std::max<std::int64_t>(entries[c], 0);
        std::int64_t first = 0;
        // Tested at the end, so that a collection with no entries, or with -1 for an unopened
        // index, still gets one slice that both opens and closes it.
        do {
            const std::int64_t last = std::min(n, first + size);
            out.push_back(Slice{out.size(), c, first, last, first == 0, last == n});
            first = last;
        } while (first < n);
    }
    return out;
}

// hardware_concurrency may return 0 when the number is not known, hence the floor of 1.
unsigned Threads(unsigned jobs) { return jobs ? jobs : std::max(1u, std::thread::hardware_concurrency()); }

std::int64_t SliceSize(std::int64_t total, unsigned threads, std::int64_t most) {
    // Eight slices a thread even out slices that take longer than others.
    constexpr std::int64_t kPerThread = 8, kFewest = 32;
    // Rounded up: 10000 entries on 4 threads make 313 a slice. 100 entries would make 4, which the
    // clamp lifts to 32, or to `most` if that is smaller. `threads` must not be 0.
    const std::int64_t even = (total + kPerThread * threads - 1) / (kPerThread * threads);
    return std::clamp<std::int64_t>(even, std::min(kFewest, most), most);
}

CollectionPlan PlanCollections(const std::vector<std::string>& indexFiles, unsigned jobs, std::int64_t most,
                               std::int64_t fewestPerThread) {
    CollectionPlan plan;
    std::vector<std::int64_t> entries;
    for (const std::string& index : indexFiles) {
        CollectionPlan::Collection& c = plan.collections.emplace_back();
        c.index = index;
        c.shape = CollectionShape::Measure(index);
        // -1 tells an index that did not open from an empty one; neither adds to the total.
        c.entries = c.shape.idxOpen ? c.shape.entries : -1;
        entries.push_back(c.entries);
        plan.total += std::max<std::int64_t>(c.entries, 0);
    }
    // Rounded up as well: 2500 entries at 1000 a thread are worth 3 threads, cut to Threads(jobs)
    // if that is lower. A small run thus starts few threads.
    const std::int64_t worth = (plan.total + fewestPerThread - 1) / std::max<std::int64_t>(fewestPerThread, 1);
    plan.threads = static_cast<unsigned>(std::clamp<std::int64_t>(worth, 1, Threads(jobs)));
    plan.slices = SliceCollections(entries, SliceSize(plan.total, plan.threads, most));
    return plan;
}

namespace {

unsigned Workers(const CollectionPlan& plan) {
    return static_cast<unsigned>(
        std::clamp<std::size_t>(plan.slices.size(), 1, std::max(plan.threads, 1u)));
}

}  // namespace

// Two slots a worker let the workers run ahead of a slow slice while bounding the results held at
// once: 4 workers with 20 slices get 8 slots, with 5 slices 5.
std::size_t ResultsAtOnce(const CollectionPlan& plan) {
    return std::clamp<std::size_t>(plan.slices.size(), 1, 2 * static_cast<std::size_t>(Workers(plan)));
}

// `work` runs on several threads at once and must not throw there; `begin`, `take`, `end` and
// `progress` run on the calling thread only. `stop` is asked from both sides, so it must bear
// concurrent calls.
RunEnd RunSlots(const CollectionPlan& plan, const SlotRun& run) {
    const std::vector<Slice>& slices = plan.slices;
    const std::size_t n = slices.size();
    const std::size_t slots = ResultsAtOnce(plan);
    auto stopAsked = [&] { return run.stop && run.stop(); };

    // Slice k's result lives in slot k % slots from the moment a worker takes
    // k, which it may only once slice k - slots has been handed on.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(slots, 0);
    std::vector<Failure> failures(slots);
    std::size_t next = 0;   // the next slice a worker takes
    std::size_t taken = 0;  // the slices handed on
    std::size_t failedAt = std::numeric_limits<std::size_t>::max();  // the first slice whose work failed
    bool halt = false;      // nothing more is taken
    bool stopped = false;   // the stop predicate said so

    auto worker = [&] {
        for (;;) {
            std::size_t k;
            {
                std::unique_lock lock(mutex);
                // With 8 slots, slice 8 waits until slice 0 is handed on, as both use slot 0.
                changed.wait(lock, [&] { return halt || next >= n || next < taken + slots; });
                // No slice after one that failed is ever handed on.
                if (halt || next >= n || next > failedAt) return;
                k = next++;
            }
            if (stopAsked()) {
                std::lock_guard lock(mutex);
                stopped = halt = true;
                changed.notify_all();
                return;
            }
            // Worked without the lock; setting `done` under it afterwards is what makes the slot's
            // result visible to the calling thread.
            Failure failure = run.work(slices[k], k % slots);
            std::lock_guard lock(mutex);
            // Slices are taken in order, so those before a failed one are already under way and
            // still get handed on. The failure reported is therefore the earliest slice's,
            // whichever thread fails first.
            if (failure) failedAt = std::min(failedAt, k);
            failures[k % slots] = std::move(failure);
            done[k % slots] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    // The workers are stopped and joined however the calling thread leaves.
    struct Joiner {
        // Declared after `threads`, so it is destroyed first: destroying a thread that is still
        // joinable would end the program. Setting `halt` wakes workers waiting for a slot, which
        // could otherwise never be joined.
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& halt;
        std::vector<std::thread>& threads;
        ~Joiner() {
            {
                std::lock_guard lock(mutex);
                halt = true;
                changed.notify_all();
            }
            for (std::thread& t : threads) t.join();
        }
    } joiner{mutex, changed, halt, threads};
    for (unsigned j = 0; j < Workers(plan) && n > 0; ++j) threads.emplace_back(worker);

    RunEnd end;
    RunProgress progress{0, plan.total};
    for (std::size_t k = 0; k < n; ++k) {
        const Slice& s = slices[k];
        const std::size_t slot = k % slots;
        Failure failure;
        {
            std::unique_lock lock(mutex);
            // A stop may come from outside and wake nobody: ask now and then.
            while (!done[slot] && !stopped)
                if (!changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return done[slot] || stopped; }) &&
                    stopAsked())
                    stopped = true;
            if (stopped) break;
            failure = std::move(failures[slot]);
        }
        // A slice that failed is reported as a failure even if a stop is asked for at this point.
        if (!failure && stopAsked()) {
            std::lock_guard lock(mutex);
            stopped = true;
            break;
        }
        if (!failure && s.opens && run.begin) failure = run.begin(s.collection);
        if (!failure && run.take) failure = run.take(s, slot);
        if (!failure && s.closes && run.end) failure = run.end(s.collection);
        {
            std::lock_guard lock(mutex);
            // Only now may a worker reuse the slot: `taken` moves after `take` has finished with
            // the result, and `done` is cleared in the same locked step so that the old flag is
            // not read for slice k + slots.
            done[slot] = 0;
            taken = k + 1;
            if (failure) halt = true;
            changed.notify_all();
        }
        if (failure) {
            end.failure = std::move(failure);
            return end;
        }
        progress.entriesDone += s.last - s.first;
        if (run.progress) run.progress(progress);
    }
    {
        std::lock_guard lock(mutex);
        end.stopped = stopped;
    }
    // A stop sets both `stopped` and a failure text, so callers that tell the two apart must look
    // at `stopped` first.
    if (end.stopped) end.failure = "stopped before the end";
    return end;
}

// Calls `f` for each entry whose record is Ok and passes over the others, but a read error ends
// the slice with a failure, after `f` may already have seen earlier entries. `f` gets a reference
// to one object refilled for every entry, so it must copy what it keeps.
Failure ForEachWord(const CollectionShape& shape, const Slice& slice, const std::function<void(const EntryRead&)>& f,
                    const LoadedFiles* loaded) {
    // A file the words or their boxes are in that cannot be opened leaves nothing to go on.
    // The file's own error under the sentence: its code and kind stay the caller's to tell.
    if (!shape.datOpen && !(loaded && loaded->dat)) {
        const Error e = shape.datError.value_or(FileError(ErrorCode::FileNotFound, shape.set.datPath, ENOENT));
        return Because("cannot read " + IoErrorText(e), e);
    }
    if (shape.sdxError) return Because("cannot read " + IoErrorText(*shape.sdxError), *shape.sdxError);
    if (shape.sgmError) return Because("cannot read " + IoErrorText(*shape.sgmError), *shape.sgmError);
    CollectionReader reader(shape);
    if (loaded) reader.UseLoaded(*loaded);
    auto unreadable = [&](const std::string& path, std::int64_t entry, int error) {
        // An error number of 0 would read as success, so EIO stands in for it.
        return "cannot read " + path + " (entry " + std::to_string(entry) + "): " + std::strerror(error ? error : EIO);
    };
    if (!reader.Begin(slice.first, slice.last)) return unreadable(shape.set.idxPath, slice.first, errno);
    EntryRead e;
    while (reader.Next(e)) {
        if (e.record == EntryRead::Record::ReadFailed) return unreadable(shape.set.datPath, e.entry, e.readError);
        if (e.seg == EntryRead::Seg::RecordUnreadable) return unreadable(shape.set.sdxPath, e.entry, e.readError);
        if (e.block == EntryRead::Block::ReadFailed) return unreadable(shape.set.sgmPath, e.entry, e.readError);
        if (e.record == EntryRead::Record::Ok) f(e);
    }
    // Next also returns false when reading the index fails, so the end of the loop alone does not
    // prove that the slice was read through.
    if (reader.Failed()) return unreadable(shape.set.idxPath, reader.Position(), 0);
    return std::nullopt;
}

}  // namespace virko
