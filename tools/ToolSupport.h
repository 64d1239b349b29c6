#pragma once
// What virkotool's commands share: JSON text, the paths they are given,
// running work in parallel with its output in order, and the progress line.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "collection/CollectionReader.h"
#include "formats/Utf8.h"

namespace virko::tool {

// A JSON string of any bytes: UTF-8 as it is, and each byte that is not
// part of well-formed UTF-8 as "\udcXX" (XX the byte), which Python reads
// back to the byte with the "surrogateescape" error handler.
std::string JsonString(const std::string& s);

// The document takes '/' between folders on every platform.
std::string DocumentPath(std::string path);

// The index files named, folders searched recursively for "*.IDX" (links
// to folders not followed), in a stable order; nothing, and `failure`
// naming the path and the reason, when a path or a folder under it cannot
// be read or a folder holds no index file.
std::vector<std::string> CollectIndexFiles(const std::vector<std::string>& paths, std::string& failure);

// What stopped a command: a sentence naming the file and the reason; none when nothing did.
using Failure = std::optional<std::string>;

// Units of work run on threads, their output handled in order: work(k,
// tmp) writes unit k's output to a file of its own on a worker thread, and
// drain(k, tmp) gets that file back (rewound) on the calling thread in the
// order of k. Workers stay at most a few units ahead of the drain, so
// neither memory nor the temporary files grow with the number of units.
// The first unit that fails, in its work, its temporary file or its drain,
// stops the rest: no unit after it is drained.
struct OrderedUnits {
    std::size_t count = 0;
    unsigned jobs = 0;  // 0: every core
    std::function<Failure(std::size_t, std::FILE*)> work;
    std::function<Failure(std::size_t, std::FILE*)> drain;
    // The progress line after each unit drained, shown on standard error
    // when it is a terminal.
    std::function<std::string(std::size_t drained)> progress;
    // Makes a unit's temporary file; by default an unnamed one in $TMPDIR or /tmp.
    std::function<std::FILE*(std::string& failure)> makeTemporary;
};
Failure RunInOrder(const OrderedUnits& units);

// An unnamed temporary file, read and write, in $TMPDIR or /tmp; null, with
// `failure` saying why, when none can be made.
std::FILE* MakeTemporaryFile(std::string& failure);

// SIGINT, SIGTERM and SIGHUP stop a run between its units instead of ending
// the process on the spot, so that the files being made are removed; the
// program then ends by the signal (FinishOutput).
void StopOnSignals();
// The signal that asked to stop, or 0.
int StopSignal();

// Standard output, flushed; false once a write to it has failed.
bool FlushStdout();
// The failure of standard output, for a command that stops on it.
std::string StdoutFailure();
// Says `failure` on standard error as virkotool's and returns `status`. A
// broken pipe on standard output is not said: FinishOutput ends quietly then.
int Fail(const std::string& failure, int status);
// Flushes and closes standard output before the program ends with `status`:
// 2 when anything could not be written, said unless said already; a reader
// that went away ends the program as SIGPIPE would, quietly, and a signal
// that stopped the run ends it as that signal would.
int FinishOutput(int status);

// Copies the rest of `from` to `to`; false when a write fails.
bool CopyRest(std::FILE* from, std::FILE* to);

// Each collection's name for what is written of it: its index file's name
// without ".IDX", with "-2", "-3", ... after a name taken already.
std::vector<std::string> OutputNames(const std::vector<std::string>& indexFiles);
// Whether `folder` is the folder that holds the collection of `indexPath`.
bool IsCollectionFolder(const std::string& folder, const std::string& indexPath);

// Collections' entries cut into slices, the units their commands run.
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
// than a few dozen entries (a slice opens the files and makes a temporary file).
std::int64_t SliceSize(std::int64_t total, unsigned threads, std::int64_t most);

// The collections a command runs over, each measured once, and the slices of their entries.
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

// What a command does with the collections of a plan: `work` makes a
// slice's output on a worker thread; on the calling thread, in order,
// `begin` starts a collection, `drain` takes each of its slices' output (the
// file rewound) and `end` finishes it. Any of them may fail, and the first
// failure stops the run; so does a failed write of standard output, which
// is flushed after each slice. The plan's threads do the work. The progress
// line names the command as `what`.
struct CollectionRunner {
    const char* what = "";
    std::function<Failure(const Slice&, std::FILE* out)> work;
    std::function<Failure(std::size_t collection)> begin;
    std::function<Failure(const Slice&, std::FILE* in)> drain;
    std::function<Failure(std::size_t collection)> end;
    std::function<std::FILE*(std::string& failure)> makeTemporary;  // as OrderedUnits'
};
Failure RunCollections(const CollectionPlan& plan, const CollectionRunner& runner);

// Every word of the slice that decodes, in entry order, as the reader reads
// it; the failure of a file that could not be read.
Failure ForEachWord(const CollectionShape& shape, const Slice& slice, const std::function<void(const EntryRead&)>& f);

}  // namespace virko::tool
