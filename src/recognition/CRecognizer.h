#pragma once
// Recognition of one handwritten character: a group of a word's strokes is
// scaled into the frame the model was trained in and classified by zinnia.
//
// Thread safety: a CRecognizer never changes after Open, and zinnia's
// classification keeps all its work in locals, so Classify and Narrow may be
// called from any number of threads on one shared recognizer; so may Scores
// on one shared CNarrowRecognizer. One model in memory serves them all.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/CurrentWord.h"

namespace zinnia {
class Recognizer;
}

namespace virko {

// Where Debian's tegaki-zinnia-simplified-chinese puts its model.
constexpr const char* kDefaultModelPath = "/usr/share/tegaki/models/zinnia/handwriting-zh_CN.model";

// The tegaki models were trained on characters written in a 1000 x 1000 box.
constexpr int kModelFrame = 1000;
// Share of the frame the longer side of the ink takes. tegaki normalises its
// writings to 70 % of the box, and on the demo's words 0.6 to 0.8 recognise
// best (1.0 loses about 5 % of first candidates).
constexpr double kModelFill = 0.7;

// The extreme coordinates of some ink, inclusive.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A uniform scale and shift: frame x = x * scale + offsetX, likewise y.
struct FrameFit {
    double scale = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;

    int X(int x) const;
    int Y(int y) const;
};

// The fit that puts `box` into a square frame of side `frame`: its longer
// side made `fill` * frame long, its proportions kept, centred both ways;
// y keeps pointing down. A box without width or height is not stretched
// along that direction; a single point goes to the centre of the frame.
FrameFit FitToFrame(const InkBox& box, int frame = kModelFrame, double fill = kModelFill);

struct Candidate {
    std::string gbk;  // one character
    double score = 0;
};

class CNarrowRecognizer;

class CRecognizer {
public:
    struct Opened {
        std::unique_ptr<CRecognizer> recognizer;  // null on failure
        std::string error;                        // why, when it failed
        bool missing = false;                     // no file at that path: nothing to repair, only to install
    };
    // Reads and checks the model file, then hands it to zinnia.
    static Opened Open(const std::string& modelPath = kDefaultModelPath);

    ~CRecognizer();
    CRecognizer(const CRecognizer&) = delete;
    CRecognizer& operator=(const CRecognizer&) = delete;

    // The `nbest` characters the strokes look most like, best first; model
    // characters GBK has no bytes for are dropped from the list. Empty when
    // the strokes have no points or nbest < 1.
    std::vector<Candidate> Classify(const CurrentWord& word, std::span<const int> strokes, int nbest) const;

    // Whether the model has a class for this character (GBK bytes).
    bool Knows(const std::string& gbk) const;
    // What the stroke count adds to this character's score (GBK bytes), per
    // count 0 .. kMaxCountedStrokes: the model weighs the count of a group's
    // strokes as a feature of its own. Empty for a character it does not know.
    static constexpr int kMaxCountedStrokes = 64;
    std::vector<double> StrokeCountTerms(const std::string& gbk) const;
    // The stroke count the model expects of this character: the one its
    // weights favour most, which for nine in ten characters is the count
    // they are taught with; the model has no weights for the strokes after
    // it. 0 for a character it does not know or weighs no count of.
    int ExpectedStrokeCount(const std::string& gbk) const;
    // How many characters the model tells apart.
    int ClassCount() const { return static_cast<int>(m_classGbk.size()); }

    // A recogniser of these characters only (GBK, one each): it scores a group
    // of strokes as each of them for a small part of a full classification.
    std::unique_ptr<CNarrowRecognizer> Narrow(const std::vector<std::string>& gbkChars) const;

private:
    CRecognizer();
    // The model's weights of the stroke count of this character: the
    // linear one and one per count 0 .. kMaxCountedStrokes; false when it does not know it.
    bool CountWeights(const std::string& gbk, double& linear, std::vector<double>& indicator) const;
    struct Model;
    std::unique_ptr<Model> m_model;
    std::vector<std::string> m_classGbk;                    // per class; empty when GBK cannot hold it
    std::unordered_map<std::string, std::size_t> m_byGbk;  // GBK -> class
};

// The stroke count the model expects of each character, and nothing else of
// it: the file read and checked as Open checks it, but not handed to zinnia,
// whose own load is most of Open's time. For statistics that need only
// the counts. Never changes after Open: any number of threads may ask.
class CStrokeCounts {
public:
    struct Opened {
        std::unique_ptr<CStrokeCounts> counts;  // null on failure
        std::string error;                      // why, when it failed
        bool missing = false;                   // no file at that path
    };
    static Opened Open(const std::string& modelPath = kDefaultModelPath);
    // As CRecognizer::ExpectedStrokeCount of the same model: 0 for a
    // character it does not know or weighs no count of (GBK bytes).
    int Expected(std::string_view gbk) const;

private:
    CStrokeCounts() = default;
    std::vector<std::uint8_t> m_byCode;  // per GBK code (first byte low): the count, 0 unknown
};

class CNarrowRecognizer {
public:
    ~CNarrowRecognizer();
    CNarrowRecognizer(const CNarrowRecognizer&) = delete;
    CNarrowRecognizer& operator=(const CNarrowRecognizer&) = delete;

    // The model's score of the strokes as each of the characters it was made
    // for, in their order; nothing for a character the model does not know,
    // and all nothing when the strokes have no points.
    std::vector<std::optional<double>> Scores(const CurrentWord& word, std::span<const int> strokes) const;

private:
    friend class CRecognizer;
    CNarrowRecognizer();
    std::vector<std::uint8_t> m_bytes;  // the small model; zinnia points into it
    std::unique_ptr<zinnia::Recognizer> m_zinnia;
    std::vector<int> m_slotOf;          // per requested character: its class in the small model, or -1
    std::vector<const char*> m_names;   // per class of the small model: its name inside m_bytes
};

}  // namespace virko
