#pragma once
// What virkotool's commands share: JSON text, the paths they are given,
// running work in parallel with its output in order, and the progress line.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "collection/CollectionReader.h"

namespace virko::tool {

std::string JsonString(const std::string& s);

// The document takes '/' between folders on every platform.
std::string DocumentPath(std::string path);

// The index files named, folders searched recursively for "*.IDX", in a
// stable order; nothing, and `bad` set to the path, when one cannot be read.
std::vector<std::string> CollectIndexFiles(const std::vector<std::string>& paths, std::string& bad);

// Units of work run on threads, their output handled in order: work(k,
// tmp) writes unit k's output to a file of its own on a worker thread, and
// drain(k, tmp) gets that file back (rewound) on the calling thread in the
// order of k. Workers stay at most a few units ahead of the drain, so
// neither memory nor the temporary files grow with the number of units.
struct OrderedUnits {
    std::size_t count = 0;
    unsigned jobs = 0;  // 0: every core
    std::function<void(std::size_t, std::FILE*)> work;
    std::function<void(std::size_t, std::FILE*)> drain;
    // The progress line after each unit drained, shown on standard error
    // when it is a terminal.
    std::function<std::string(std::size_t drained)> progress;
};
void RunInOrder(const OrderedUnits& units);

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
std::vector<Slice> SliceCollections(const std::vector<std::int64_t>& entries, std::int64_t size = 1024);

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
};
CollectionPlan PlanCollections(const std::vector<std::string>& indexFiles, std::int64_t sliceSize = 1024);

// What a command does with the collections of a plan: `work` makes a
// slice's output on a worker thread; on the calling thread, in order,
// `begin` starts a collection, `drain` takes each of its slices' output (the
// file rewound, or null when none could be made) and `end` finishes it.
// The progress line names the command as `what`.
struct CollectionRunner {
    const char* what = "";
    unsigned jobs = 0;  // 0: every core
    std::function<void(const Slice&, std::FILE* out)> work;
    std::function<void(std::size_t collection)> begin;
    std::function<void(const Slice&, std::FILE* in)> drain;
    std::function<void(std::size_t collection)> end;
};
void RunCollections(const CollectionPlan& plan, const CollectionRunner& runner);

// Every word of the slice that decodes, in entry order, as the reader reads it.
void ForEachWord(const CollectionShape& shape, const Slice& slice, const std::function<void(const EntryRead&)>& f);

// A command's arguments: the options it takes, with and without a value,
// and the rest as paths.
struct Arguments {
    std::set<std::string> flags;
    std::map<std::string, std::string> values;
    std::vector<std::string> paths;
    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::string Value(const std::string& option) const {
        const auto it = values.find(option);
        return it == values.end() ? std::string() : it->second;
    }
};
// Nothing for an option not taken or one without its value; --jobs is taken
// by every command and must be a count above 0.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, const std::set<std::string>& flags,
                                        const std::set<std::string>& valued);
// The --jobs count, 0 (every core) when not given.
unsigned JobsOf(const Arguments& a);

// The number after an option as the tools read it: digits only, in range.
std::optional<unsigned> ParseCount(const std::string& s);

}  // namespace virko::tool
