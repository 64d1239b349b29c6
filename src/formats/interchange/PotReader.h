#pragma once
// The samples of a CASIA .pot file, each a word of one character whose
// strokes are its one box.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/interchange/ImportedWord.h"

namespace virko {

// How a sample's two-byte tag holds its GB code.
enum class PotTagOrder {
    TrailFirst,  // the trail byte, then the lead byte (as our export writes it)
    LeadFirst,   // the lead byte first
};

// The order of the tags of `bytes`: the one under which the tags are the
// codes of `known` (the characters of a sample-words list, lead byte high),
// when given, else the one under which they are valid GB codes. `why`
// says how it was chosen, for the note the import prints. None when neither
// order fits.
std::optional<PotTagOrder> ChoosePotTagOrder(std::string_view bytes, const std::set<std::uint16_t>* known,
                                             std::string& why);

// Appends the samples of `bytes` (read from `source`) to `out`. An error
// names the source, the sample and its byte offset, and the reason; nothing
// is appended then.
std::optional<std::string> ReadPot(std::string_view bytes, const std::string& source, PotTagOrder order,
                                   std::vector<ImportedWord>& out);

// The samples one at a time, without keeping them: each is read into the
// same word, its memory reused, and handed to `take`. Once `take` says false
// none is handed on, but the rest of the file is still read, so that a
// damaged file gives the error ReadPot would, whatever `take` did before.
std::optional<std::string> ReadPotSamples(std::string_view bytes, const std::string& source, PotTagOrder order,
                                          const std::function<bool(ImportedWord&)>& take);

}  // namespace virko
