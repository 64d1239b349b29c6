/*
 * Answers the collection layer's questions by asking one recogniser, held by reference, which must
 * therefore outlive the judge.
 */
#include "RecognizerJudge.h"

#include "recognition/ProposedSplit.h"

namespace virko::tool {

int RecognizerJudge::ExpectedStrokes(std::string_view gbk) const { return m_r.ExpectedStrokeCount(std::string(gbk)); }

int RecognizerJudge::LabelRank(const CurrentWord& word, std::span<const int> strokes, std::string_view gbk,
                               int candidates) const {
    const std::string ch(gbk);
    if (!m_r.Knows(ch)) return 0;
    const std::vector<Candidate> best = m_r.Classify(word, strokes, candidates);
    if (best.empty()) return 0;
    for (std::size_t i = 0; i < best.size(); ++i)
        if (best[i].gbk == ch) return static_cast<int>(i) + 1;
    // Known but not listed is one past the end: a miss among 10 gives 11, while 0 means no
    // judgement.
    return candidates + 1;
}

ProposalVerdict RecognizerJudge::Propose(const CurrentWord& word, std::string_view gbk) const {
    ProposalVerdict v;
    // One unknown pair or a lead byte under 0x81 returns the untouched verdict before a split is
    // tried.
    for (std::size_t k = 0; k + 1 < gbk.size(); k += 2)
        if (static_cast<unsigned char>(gbk[k]) < 0x81 || !m_r.Knows(std::string(gbk.substr(k, 2)))) return v;
    const ProposedSplit split = ProposeSplit(&m_r, word, gbk);
    v.judged = !split.groups.empty();
    v.found = split.found;
    v.groups = split.groups;
    v.confidence = split.confidence;
    return v;
}

}  // namespace virko::tool
