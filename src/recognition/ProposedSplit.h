#pragma once
// A proposed split of a word into its characters: the strokes, in writing
// order, cut into as many consecutive runs as the text has characters, each
// run scored by the recogniser as its own character, plus a geometric term
// that favours cuts where the ink after the cut lies right of the ink before.
// When that split is doubtful, a stroke that jumps back left (a dot written
// after the next character) may instead join the run whose ink it lies in.
// On held-out words (bench/bench_split_kinds, seeds 424242 / 777 / 31337 /
// 2027) the exact share is: side by side 99.7 / 100 / 100 / 100 %,
// overlapping 98.3 / 98.7 / 98.0 / 99.3, turned 100 / 99.0 / 100 / 100,
// unequal 99.3 / 99.7 / 100 / 100, all three at once 97.0 / 99.7 / 99.0 /
// 99.7, one late stroke 99.0 / 98.0 / 97.7 / 99.3; 6-9 ms a word, at most
// 50 ms, on one core.

#include <string_view>
#include <vector>

#include "formats/CurrentWord.h"

namespace virko {

class CRecognizer;

struct SplitOptions {
    // Weight of the geometric term against the recogniser's scores, per unit
    // of gap (CutGaps) and capped at half a unit: a clear gap outweighs a
    // doubtful recognition, while characters that touch or overlap are left to
    // the recogniser. 0 leaves the split to the recogniser alone (where it
    // cannot tell either, the runs come out as even as they can).
    double geometryWeight = 3.0;
    // Only this many cut positions are tried (at least four per cut needed),
    // those with the widest gaps; 0 tries every position. Bounds the work on
    // long words; on the demo's words 12 already loses nothing.
    int candidateCuts = 16;
    // A run holds at most this many strokes (more than a GB2312 character has).
    int maxGroupStrokes = 36;
    // A group has found its character when it is among the recogniser's first
    // this many candidates; 0 skips the check (and `found` stays false).
    int foundRank = 10;
    // At most this many strokes are tried as written late, and only when the
    // consecutive split is doubtful; 0 keeps every character one run.
    int lateCandidates = 4;
    // What a split with a late stroke must score above the consecutive one,
    // both scored with every stroke's ink in its group.
    double lateMargin = 0.0;
    // At most this many times a split one stroke away that scores at least
    // improveMargin better is taken instead; 0 keeps the search's split.
    int improveSteps = 3;
    double improveMargin = 0.8;
    // How many times more the model's own weight of a group's stroke count
    // is added to its score. Where characters overlap, a left component
    // (亻, 扌, 氵 ...) added to the character before scores about as well as
    // the right cut; the count the model expects of each character tells them
    // apart. Weighed in every word it cost side-by-side words, whose gaps
    // already place the cuts well; weighed only where ink overlaps or
    // touches, 3 improves or holds every held-out kind and the demo
    // (bench/bench_split_kinds, bench/bench_proposals). 0 leaves the count to
    // the recogniser's own weight.
    double strokeCountWeight = 3.0;
    // What each stroke of a group past the count the model expects of its
    // character costs (CRecognizer::ExpectedStrokeCount), weighed with the
    // count: the model has no weights for such strokes, so a left component
    // of the next character added to a group costs the recogniser little
    // more than its count. 0 leaves them free.
    double extraStrokeWeight = 0.2;
    // What each stroke a group has fewer than that count costs, weighed with
    // the count: the model's own count term costs three strokes short no
    // more than one. Less than a stroke too many, since a writer who joins
    // strokes writes fewer. 0 leaves them free.
    double missingStrokeWeight = 0.1;
    // The count is weighed only in words whose split without it puts
    // overlapping or touching ink (less than a twentieth of a character
    // apart, where a gap no longer tells the cut) in neighbouring groups
    // (false: in every word).
    bool countOnlyWhereInkOverlaps = true;
    // The other searches whose disagreement marks the word doubtful
    // (kDoubtfulProduct); false: the doubt rests on the confidences alone.
    bool crossCheck = true;
};

// How sure the split is of a group: the logistic of its margin, how much
// better the split scores than the best one that differs next to the group
// (strokes moved across one of its cuts),
// 1 / (1 + exp(-kConfidenceSlope * (margin - kConfidenceCentre))), in (0, 1);
// for a group nothing else could be (a word of one character, one stroke per
// character) the logistic of its own score about -1 instead; 0 for one
// without strokes or of a character the model does not know. A group whose
// own score lies low (kNotTheCharacterScore: on held-out words below that of
// all but one in forty right groups, as ink that is not the text does) gets
// no more than the same logistic of that score about kNotTheCharacterScore.
constexpr double kConfidenceSlope = 4.0;
constexpr double kConfidenceCentre = 0.3;
constexpr double kNotTheCharacterScore = -2.0;
double BoxConfidence(double margin);
// A box below this confidence is doubtful. A word is doubtful when the
// product of its boxes' confidences lies below kDoubtfulProduct, or when one
// of three other searches (the stroke count left to the recogniser, the
// geometry weighed half or twice as much) proposes other groups: a split that
// depends on how the evidence is weighed is worth a look however sure its
// margins. Calibrated on held-out words of two seeds
// (bench/bench_split_kinds, 424242 and 777: 91 % of the wrong proposals
// marked, 3.7 % of the right); on two seeds not looked at while choosing
// (31337, 2027) 69 % and 40 % of the wrong (16 and 5 of them), 4.6 % and
// 3.9 % of the right.
constexpr double kDoubtfulConfidence = 0.5;
constexpr double kDoubtfulProduct = 0.25;

struct ProposedSplit {
    std::vector<std::vector<int>> groups;  // per character, its stroke indices (ascending)
    double score = 0;                      // what the split maximised
    // Every group has its character among its first candidates (false when a
    // character is unknown to the model or has no strokes).
    bool found = false;
    // Per group, the recogniser's confidence (BoxConfidence); 0 without a recogniser.
    std::vector<double> confidence;
    // A stroke joined a group it does not follow in writing order.
    bool lateStroke = false;
    // Per group, whether it is worth a look: in a word whose product lies
    // below kDoubtfulProduct its least sure one and those below
    // kDoubtfulConfidence; one that another search puts other strokes in. Empty without a recogniser.
    std::vector<bool> doubtful;
    // The word's confidence: its least sure group's (0 without groups).
    double Confidence() const;
    // Whether some group is doubtful (every word is without a recogniser).
    bool Doubtful() const;
    // Per group the confidence, lowered below kDoubtfulConfidence for a
    // doubtful group: what the boxes are drawn from.
    std::vector<double> BoxDoubt() const;
};

// The split of `word` for the GBK text `gbk`, two bytes per character. With
// no recogniser, and for characters its model does not know, the split rests
// on the geometry alone. A text of one character gets every stroke; a text of
// more characters than strokes gets one stroke per group and empty groups
// after them. Safe to call from several threads on one recogniser.
ProposedSplit ProposeSplit(const CRecognizer* recognizer, const CurrentWord& word, std::string_view gbk,
                           const SplitOptions& options = {});
// The same for the word's own text, one group per box the document gives
// the word (a word of no or one content byte gets one).
ProposedSplit ProposeSplit(const CRecognizer* recognizer, const CurrentWord& word, const SplitOptions& options = {});

// How sure the recogniser is of given groups of `word` for the GBK text
// `gbk` (a word's stored boxes, each group's strokes ascending and within
// the word): per group the confidence a proposal of them would carry
// (ProposedSplit::confidence), their stroke counts not weighed; all 0
// without a recogniser.
std::vector<double> GroupConfidences(const CRecognizer* recognizer, const CurrentWord& word, std::string_view gbk,
                                     const std::vector<std::vector<int>>& groups, const SplitOptions& options = {});

// The geometric evidence for a cut in front of each stroke k of a word of
// `characters` characters: how far all ink of strokes k.. lies right of all
// ink of strokes ..k-1 (negative when they overlap), in units of the size a
// character has: the ink's height, or its width per character when that is
// more (a word of flat strokes). Entry 0 is 0, and so is a cut with no ink on
// one side; strokes without points count on neither side.
std::vector<double> CutGaps(const CurrentWord& word, int characters);

}  // namespace virko
