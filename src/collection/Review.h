#pragma once
// The review queue of a collection: the samples worth a curator's look,
// each with the reasons it is suspect and one score that ranks them
// (docs/review.md defines both), and the curator's decisions on them, kept
// beside the collection in a file of their own so that a review can stop and
// go on another day. The recogniser stays out of this layer: the caller hands
// a judge over (virkotool's and the window's are over CRecognizer).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collection/Runner.h"
#include "collection/Statistics.h"
#include "formats/CurrentWord.h"
#include "formats/Error.h"

namespace virko {

// What the recogniser makes of a word split into its characters.
// Why a sample is in the queue.
enum class ReviewReason : int {
    Label,     // a character's text ranks low among the model's candidates for its strokes (or no split reads the text)
    Boxes,     // the stored boxes differ from a split the model is sure of
    Proposal,  // a word without boxes whose proposed split is doubtful
    Strokes,   // far more or fewer strokes than the model expects of the text
    Timing,    // a timing outlier: duration, speed, pauses, the points' interval, timing anomalies
    Size,      // a size or shape outlier: size, aspect, slant
};
constexpr int kReviewReasonCount = 6;
const char* ReviewReasonName(ReviewReason r);  // "label", "boxes", ...
// How much each reason weighs in the score (docs/review.md).
double ReviewReasonWeight(ReviewReason r);

struct SuspectReason {
    ReviewReason kind = ReviewReason::Label;
    std::int32_t character = -1;  // the character it concerns, or -1 for the word
    double strength = 0;          // in (0, 1]
    double value = 0;             // what it was reckoned from: a rank, a confidence, a robust z
};

struct ReviewItem {
    std::int64_t entry = 0;
    std::int32_t idx = 0;
    std::string text;  // UTF-8
    bool boxes = false;  // the word has stored boxes
    double score = 0;
    std::vector<SuspectReason> reasons;  // strongest first
};

// The score of a set of reasons: 1 - prod(1 - weight x strength).
double ReviewScore(const std::vector<SuspectReason>& reasons);

// Below this score a sample is left out of the queue.
constexpr double kReviewThreshold = 0.15;

struct ReviewQueue {
    std::string index;
    std::int64_t words = 0;         // the words looked at (not deleted, decoded)
    std::vector<ReviewItem> items;  // highest score first, ties in entry order
};

struct ReviewOptions {
    const WordJudge* judge = nullptr;  // none: only the statistics' outliers
    double threshold = kReviewThreshold;
    unsigned jobs = 0;
    std::function<bool()> stop;
    std::function<void(const RunProgress&)> progress;
};

// What one word of a slice says, before the collection's outliers are known.
struct ReviewedWord {
    ReviewItem item;                                     // its own reasons (label, boxes, proposal)
    std::array<double, kStatCount> values{};             // its statistics (kNoValue where none)
};
// The own reasons of one decoded word; `groups` its stored boxes' strokes or null.
ReviewedWord ReviewWord(std::int64_t entry, std::int32_t idx, const CurrentWord& word,
                        const std::vector<std::vector<std::int32_t>>* groups, const WordJudge* judge);
// The queue from the words of a collection: the statistics' outliers added
// to each word's reasons, then scored, cut and ranked.
ReviewQueue RankReview(std::string index, std::vector<ReviewedWord>&& words, double threshold = kReviewThreshold);

// The queue of one collection; the run's failure when a file could not be read.
RunEnd BuildReviewQueue(const std::string& indexFile, const ReviewOptions& options, ReviewQueue& out);

// ---- decisions ----

enum class ReviewDecision { Segmentation, Label, Ambiguous, Remove, Fine };
constexpr int kReviewDecisionCount = 5;
const char* ReviewDecisionName(ReviewDecision d);  // "segmentation", "label", "ambiguous", "remove", "fine"
std::optional<ReviewDecision> ReviewDecisionByName(std::string_view name);

struct DecisionRecord {
    std::int64_t entry = 0;
    std::int32_t idx = 0;
    ReviewDecision category = ReviewDecision::Fine;
    std::string before;  // the text as it was (UTF-8)
    std::string after;   // a label decision: the text the curator gave; else the same as before
    std::vector<std::string> reasons;  // the reasons' names when decided
};

// Where the decisions on the collection of `indexFile` are kept: "NAME.IDX-review.jsonl".
std::string DecisionsPathOf(const std::string& indexFile);

// One line of the file, without its newline; and back (an error sentence when it is not one).
std::string DecisionLine(const DecisionRecord& r);
std::optional<std::string> ParseDecisionLine(std::string_view line, DecisionRecord& out);

// The decisions on one collection, in the order they were made; the file is
// rewritten whole after each (its previous content kept as its backup), so
// that a stopped program leaves it as it was before or after.
class ReviewDecisions {
public:
    // Reads the file; none there is no decision yet. A damaged line refuses
    // the whole file, which is then never written over.
    std::optional<Error> Load(const std::string& path);
    const std::string& Path() const { return m_path; }
    const std::vector<DecisionRecord>& All() const { return m_records; }
    // The last decision on `entry`, or null.
    const DecisionRecord* Of(std::int64_t entry) const;
    // Adds a decision and writes the file; on failure nothing changes.
    std::optional<Error> Add(const DecisionRecord& r);
    // Takes the last decision back and writes the file; false when there is none.
    std::optional<Error> UndoLast(bool& undone);

private:
    std::optional<Error> Write(const std::vector<DecisionRecord>& records);
    std::string m_path;
    std::vector<DecisionRecord> m_records;
    bool m_exists = false;
};

// The errata of a collection: each entry's last decision that changes
// something (not "fine"), as a JSON Lines line (collection, idxNumber,
// category, before, after, reasons).
std::string ErratumLine(const std::string& collection, const DecisionRecord& r);
bool IsErratum(const DecisionRecord& r);

}  // namespace virko
