#pragma once
// Finding entries of an open collection by content, OSW number or IDX
// number: the matching that the search page and virkotool share. Nothing here
// changes the collection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Messages.h"

namespace virko {

class Collection;

// A number as the search reads it: leading white space, an optional sign, the
// digits that follow; 0 when there are none. Kept within 32 bits.
std::int32_t LeadingNumber(std::string_view text);

// The idxNumbers of the entries whose content, taken up to its first zero
// byte, equals `gbk`, in entry order. A record the application would refuse
// to decode matches nothing.
std::vector<std::int32_t> FindByContent(const Collection& collection, std::string_view gbk);
// The idxNumbers of the entries whose oswNumber is n, in entry order.
std::vector<std::int32_t> FindByOsw(const Collection& collection, std::int32_t n);
// Whether n lies between the idxNumbers of the first and the last entry;
// otherwise the page's refusal. A collection without entries accepts nothing.
std::optional<Error> CheckIdxNumber(const Collection& collection, std::int32_t n);

}  // namespace virko
