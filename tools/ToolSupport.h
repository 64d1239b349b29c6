#pragma once
// What virkotool's commands share: JSON text, the paths they are given,
// running work in parallel with its output in order, and the progress line.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    std::size_t collection;
    std::int64_t first, last;  // entries [first, last)
    bool opens, closes;        // the first and the last slice of its collection
};
// Every collection gets at least one slice, even one with no entries.
std::vector<Slice> SliceCollections(const std::vector<std::int64_t>& entries, std::int64_t size = 1024);

// The number after an option as the tools read it: digits only, in range.
std::optional<unsigned> ParseCount(const std::string& s);

}  // namespace virko::tool
