#pragma once
// What every export does before it writes, whatever its format: the index
// files named, the output folder made and locked, and each target's name
// cleared of a stopped run's leftovers and refused where export must not write.

#include <filesystem>
#include <string>
#include <vector>

#include "Commands.h"
#include "formats/FileIo.h"

namespace virko::tool {

// The index files of `o.paths`, the output folder made and `lock` taken on
// it (one run at a time writes into a folder: the next would take the files
// the first is writing for a stopped run's leftovers). 0, or the exit status
// after saying why not.
int StartExport(const ExportOptions& o, std::vector<std::string>& indexFiles, FolderLock& lock);

// `target`, where the collection of `indexFile` goes, before anything is
// written: refused beside a collection or as a symbolic link, with what a
// stopped run left beside it removed. `st` is what is at the name. 0, or the
// exit status after saying why not.
int ClearTarget(const ExportOptions& o, const std::string& indexFile, const std::filesystem::path& target,
                std::filesystem::file_status& st);

}  // namespace virko::tool
