#pragma once
// The paths of one collection, and how they follow from a chosen index file.

#include <optional>
#include <string>

#include "Messages.h"

namespace virko {

struct FileSet {
    std::string idxPath;
    std::string datPath;
    std::string sdxPath;
    std::string sgmPath;
    bool hasSegmentation = false;  // the chosen name ends in "Word.IDX"
};

// Why no set is derived from a chosen index path: its name is shorter than
// the four characters that DeriveFileSet cuts off, which would reach into the folder.
std::optional<Error> IndexNameRefusal(const std::string& idxPath);
// Derives the set of a chosen index path. The SDX and SGM paths of `previous`
// are kept where the rules derive none ("WordOffset.IDX").
FileSet DeriveFileSet(const std::string& idxPath, const FileSet& previous = {});

// The path of the numbered neighbour collection: the five characters that end
// four before the end are read as a number, `step` is added and "%05d" written back.
std::string NeighbourIndexPath(const std::string& idxPath, int step);
// The index path without its last four characters, followed by `ext`.
std::string ReplaceExtension(const std::string& path, const char* ext);

}  // namespace virko
