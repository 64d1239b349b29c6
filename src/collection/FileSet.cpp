/*
 * Works out the paths of a collection from its index path by string work alone, without a look at
 * the disk. The last four characters of a path are taken as its extension whatever they are, so a
 * chosen name should pass IndexNameRefusal before DeriveFileSet cuts it.
 */
#include "FileSet.h"

#include <cstdio>

#include "Search.h"

namespace virko {

namespace {
constexpr char kSeparator = '/';

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string ReplaceExtension(const std::string& path, const char* ext) {
    // A path under four characters is dropped whole and only `ext` comes back.
    const std::size_t keep = path.size() >= 4 ? path.size() - 4 : 0;
    return path.substr(0, keep) + ext;
}

std::optional<Error> IndexNameRefusal(const std::string& idxPath) {
    const std::size_t slash = idxPath.rfind(kSeparator);
    const std::string name = slash == std::string::npos ? idxPath : idxPath.substr(slash + 1);
    if (name.size() < 4) return NameTooShortError(name);
    return std::nullopt;
}

FileSet DeriveFileSet(const std::string& idxPath, const FileSet& previous) {
    FileSet set;
    set.idxPath = idxPath;
    const std::size_t slash = idxPath.rfind(kSeparator);
    const std::string folder = slash == std::string::npos ? std::string() : idxPath.substr(0, slash + 1);
    const std::string name = idxPath.substr(folder.size());
    set.datPath = folder + "Sample.DAT";
    // For this name the data file stays Sample.DAT in the same folder and `hasSegmentation` stays
    // false.
    if (name.compare(0, 14, "WordOffset.IDX") == 0) {
        set.sdxPath = previous.sdxPath;
        set.sgmPath = previous.sgmPath;
        return set;
    }
    set.datPath = ReplaceExtension(idxPath, ".DAT");
    set.sdxPath = ReplaceExtension(idxPath, ".SDX");
    set.sgmPath = ReplaceExtension(idxPath, ".SGM");
    set.hasSegmentation = EndsWith(name, "Word.IDX");
    return set;
}

std::string NeighbourIndexPath(const std::string& idxPath, int step) {
    const std::size_t len = idxPath.size();
    // For `a/Set00012.IDX` start is 5 and end is 10, so `00012` is read as 12, and a step of 1
    // gives `a/Set00013.IDX`.
    const std::size_t start = len >= 9 ? len - 9 : 0;
    const std::size_t end = len >= 4 ? len - 4 : 0;
    const int number = LeadingNumber(std::string_view(idxPath).substr(start, end - start));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", number + step);
    return idxPath.substr(0, start) + digits + ".IDX";
}

}  // namespace virko
