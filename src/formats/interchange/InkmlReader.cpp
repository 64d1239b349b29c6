#include "InkmlReader.h"

namespace virko {

std::optional<std::string> ReadInkml(std::string_view, const std::string& source, std::vector<ImportedWord>&) {
    return source + ": InkML cannot be read yet";
}

}  // namespace virko
