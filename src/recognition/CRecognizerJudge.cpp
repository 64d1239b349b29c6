#include "recognition/CRecognizerJudge.h"

#include <string>

#include "recognition/CRecognizer.h"
#include "recognition/ProposedSplit.h"

namespace virko {

int CRecognizerJudge::ExpectedStrokes(std::string_view gbk) const {
    return m_recognizer.ExpectedStrokeCount(std::string(gbk));
}

int CRecognizerJudge::LabelRank(const CurrentWord& word, std::span<const int> strokes, std::string_view gbk,
                                int candidates) const {
    const std::string label(gbk);
    if (!m_recognizer.Knows(label)) return 0;
    const std::vector<Candidate> found = m_recognizer.Classify(word, strokes, candidates);
    if (found.empty()) return 0;  // no points
    for (std::size_t k = 0; k < found.size(); ++k)
        if (found[k].gbk == label) return int(k) + 1;
    return candidates + 1;
}

bool CRecognizerJudge::BoxConfidences(const CurrentWord& word, const std::vector<std::vector<int>>& groups,
                                      std::string_view gbk, std::vector<double>& out) const {
    out = GroupConfidences(&m_recognizer, word, gbk, groups);
    return true;
}

int CStrokeCountJudge::ExpectedStrokes(std::string_view gbk) const { return m_counts.Expected(gbk); }

}  // namespace virko
