#include "PotReader.h"

namespace virko {

std::optional<PotTagOrder> ChoosePotTagOrder(std::string_view, const std::set<std::uint16_t>*, std::string& why) {
    why = "the .pot reader is not built yet";
    return std::nullopt;
}

std::optional<std::string> ReadPot(std::string_view, const std::string& source, PotTagOrder,
                                   std::vector<ImportedWord>&) {
    return source + ": .pot files cannot be read yet";
}

}  // namespace virko
