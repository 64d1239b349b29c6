/*
 * Passes the judges' questions about a word's characters to one shared recognizer or stroke count
 * table, turning the answers into ranks, confidences and verdicts without keeping state between
 * calls.
 */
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
    // Classify drops characters GBK cannot hold, so the list may be shorter than asked: with 10
    // candidates and 9 returned, a missed label still ranks 11, never 10.
    return candidates + 1;
}

bool CRecognizerJudge::BoxConfidences(const CurrentWord& word, const std::vector<std::vector<int>>& groups,
                                      std::string_view gbk, std::vector<double>& out) const {
    out = GroupConfidences(&m_recognizer, word, gbk, groups);
    return true;
}

int CStrokeCountJudge::ExpectedStrokes(std::string_view gbk) const { return m_counts.Expected(gbk); }

ProposalVerdict CRecognizerJudge::Propose(const CurrentWord& word, std::string_view gbk) const {
    ProposalVerdict v;
    // One unknown character leaves the whole word unjudged, before any costly search; an odd last
    // byte is not looked at.
    for (std::size_t k = 0; k + 1 < gbk.size(); k += 2)
        if (static_cast<unsigned char>(gbk[k]) < 0x81 || !m_recognizer.Knows(std::string(gbk.substr(k, 2)))) return v;
    const ProposedSplit split = ProposeSplit(&m_recognizer, word, gbk);
    // Empty text passes the loop above but yields no groups, so it counts as unjudged too.
    v.judged = !split.groups.empty();
    v.found = split.found;
    v.groups = split.groups;
    v.confidence = split.confidence;
    return v;
}

}  // namespace virko
