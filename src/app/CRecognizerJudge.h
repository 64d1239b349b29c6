#pragma once
// The recogniser as the statistics ask it of characters: the stroke count
// its model expects, and the place of the labelled character among its
// candidates. The recogniser is shared and never changes, so the statistics'
// threads ask it at once.

#include "collection/Statistics.h"

namespace virko {

class CRecognizer;

class CRecognizerJudge : public CharacterJudge {
public:
    explicit CRecognizerJudge(const CRecognizer& recognizer) : m_recognizer(recognizer) {}
    int ExpectedStrokes(std::string_view gbk) const override;
    int LabelRank(const CurrentWord& word, std::span<const int> strokes, std::string_view gbk,
                  int candidates) const override;

private:
    const CRecognizer& m_recognizer;
};

}  // namespace virko
