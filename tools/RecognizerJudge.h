#pragma once
// The model's word on characters and on a word's split, for the statistics
// and the review queue of the collection layer, which does not see the recogniser.

#include "collection/Review.h"
#include "recognition/CRecognizer.h"

namespace virko::tool {

class RecognizerJudge final : public WordJudge {
public:
    explicit RecognizerJudge(const CRecognizer& r) : m_r(r) {}
    int ExpectedStrokes(std::string_view gbk) const override;
    int LabelRank(const CurrentWord& word, std::span<const int> strokes, std::string_view gbk,
                  int candidates) const override;
    ProposalVerdict Propose(const CurrentWord& word, std::string_view gbk) const override;

private:
    const CRecognizer& m_r;
};

}  // namespace virko::tool
