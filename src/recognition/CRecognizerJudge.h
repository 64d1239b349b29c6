#pragma once
// The recogniser as the statistics and the review queue ask it of
// characters: the stroke count its model expects, the place of the labelled
// character among its candidates, how sure it is of a word's boxes, and a
// word's proposed split. The recogniser is shared
// and never changes, so the statistics' threads ask it at once.

#include "formats/CharacterJudge.h"

namespace virko {

class CRecognizer;
class CStrokeCounts;

class CRecognizerJudge final : public WordJudge {
public:
    explicit CRecognizerJudge(const CRecognizer& recognizer) : m_recognizer(recognizer) {}
    int ExpectedStrokes(std::string_view gbk) const override;
    int LabelRank(const CurrentWord& word, std::span<const int> strokes, std::string_view gbk,
                  int candidates) const override;
    bool BoxConfidences(const CurrentWord& word, const std::vector<std::vector<int>>& groups, std::string_view gbk,
                        std::vector<double>& out) const override;
    ProposalVerdict Propose(const CurrentWord& word, std::string_view gbk) const override;

private:
    const CRecognizer& m_recognizer;
};

// The model's stroke counts alone (CStrokeCounts, read without the rest of
// the model), for statistics that ask nothing else: no ranks, no confidence.
class CStrokeCountJudge final : public CharacterJudge {
public:
    explicit CStrokeCountJudge(const CStrokeCounts& counts) : m_counts(counts) {}
    int ExpectedStrokes(std::string_view gbk) const override;
    int LabelRank(const CurrentWord&, std::span<const int>, std::string_view, int) const override { return 0; }

private:
    const CStrokeCounts& m_counts;
};

}  // namespace virko
