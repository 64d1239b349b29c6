#pragma once
// The recogniser as the statistics and the review queue ask it of
// characters: the stroke count its model expects, the place of the labelled
// character among its candidates, and a word's proposed split. The
// recogniser is shared and never changes, so their threads ask it at once.

#include "collection/Review.h"

namespace virko {

class CRecognizer;

class CRecognizerJudge : public WordJudge {
public:
    explicit CRecognizerJudge(const CRecognizer& recognizer) : m_recognizer(recognizer) {}
    int ExpectedStrokes(std::string_view gbk) const override;
    int LabelRank(const CurrentWord& word, std::span<const int> strokes, std::string_view gbk,
                  int candidates) const override;
    ProposalVerdict Propose(const CurrentWord& word, std::string_view gbk) const override;

private:
    const CRecognizer& m_recognizer;
};

}  // namespace virko
