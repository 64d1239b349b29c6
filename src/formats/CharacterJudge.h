#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "formats/CurrentWord.h"

namespace virko {

// What the model of the recogniser says of characters, for the statistics
// (collection/Statistics.h): the collection layer does not see the
// recogniser, so the caller hands one over (recognition/CRecognizerJudge.h
// is the one over CRecognizer). Called from several threads at once.
class CharacterJudge {
public:
    virtual ~CharacterJudge() = default;
    // The stroke count the model expects of the character (its two GBK
    // bytes); 0 when it does not know it.
    virtual int ExpectedStrokes(std::string_view gbk) const = 0;
    // The place (1 = first) of the character among the model's first
    // `candidates` for these strokes of the word, candidates + 1 when it is
    // not among them; 0 when the model does not know the character or the
    // strokes have no points.
    virtual int LabelRank(const CurrentWord& word, std::span<const int> strokes, std::string_view gbk,
                          int candidates) const = 0;
    // How sure the model is of the word's boxes (`groups`, one per character
    // of `gbk`): per box the confidence a proposal of them would carry, 0 to
    // 1, 0 for a character it does not know. False when it cannot say.
    virtual bool BoxConfidences(const CurrentWord& word, const std::vector<std::vector<int>>& groups,
                                std::string_view gbk, std::vector<double>& out) const {
        (void)word, (void)groups, (void)gbk, (void)out;
        return false;
    }
};

// What the model proposes for a word's split.
struct ProposalVerdict {
    bool judged = false;                   // the model knows every character of the text
    bool found = false;                    // every group has its character among the first candidates
    std::vector<std::vector<int>> groups;  // per character, its strokes (ascending)
    std::vector<double> confidence;        // per group, in (0, 1)
};

// The judge of the review queue (collection/Review.h), which also proposes
// a word's split. Called from several threads at once.
class WordJudge : public CharacterJudge {
public:
    virtual ProposalVerdict Propose(const CurrentWord& word, std::string_view gbk) const = 0;
};

}  // namespace virko
