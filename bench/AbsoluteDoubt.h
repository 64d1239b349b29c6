#pragma once
// The doubt measure the proposals had before their margins: a word was
// doubtful when one of its groups scored below -1 as its own character
// (a logistic of 0.5 at that score). Kept for the benchmarks, to show what
// the margins mark beside what the absolute scores marked.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/CRecognizer.h"

namespace virko::bench {

inline bool AbsolutelyDoubtful(const CRecognizer& r, const CurrentWord& word, std::string_view gbk,
                               const std::vector<std::vector<int>>& groups) {
    std::vector<std::string> chars;
    for (std::size_t k = 0; k + 1 < gbk.size(); k += 2) chars.emplace_back(gbk.substr(k, 2));
    const std::unique_ptr<CNarrowRecognizer> narrow = r.Narrow(chars);
    for (std::size_t k = 0; k < groups.size() && k < chars.size(); ++k) {
        if (groups[k].empty()) return true;
        const std::optional<double> s = narrow->Scores(word, groups[k])[k];
        if (!s || *s < -1.0) return true;
    }
    return false;
}

}  // namespace virko::bench
