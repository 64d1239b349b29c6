/*
 * Loads a zinnia handwriting model, ranks characters for the strokes of a word, and reads from the
 * same model how many strokes a character is expected to have. The model file stays in memory as
 * long as the recognizer, because class records, names and count weights are all read from those
 * bytes by offset or pointer. Ink passes through one path for full and narrowed recognition:
 * usable strokes are picked, fitted into the model's frame and handed to zinnia, whose results are
 * mapped back to GBK text. Stroke counts can also be gathered without a recognizer, by scanning
 * the file once into a table indexed by the two GBK bytes.
 */
#include "CRecognizer.h"

#include <zinnia.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZinniaModel.h"
#include "formats/BoxOfStrokes.h"
#include "formats/FileIo.h"
#include "formats/GbkCodec.h"

namespace virko {

namespace {

// The Debian model is 27 MB; anything near this is not a model.
constexpr std::uint64_t kMaxModelBytes = 1ull << 30;

// Codes without a sentence of their own fall through to the system's error text, or to "read
// error" when no system code was recorded.
std::string Describe(const Error& e) {
    switch (e.code) {
        case ErrorCode::FileNotFound: return "no such file";
        case ErrorCode::NotRegularFile: return "not a regular file";
        case ErrorCode::FileTooLarge: return "too large for a model (" + std::to_string(e.size) + " bytes)";
        case ErrorCode::AccessDenied: return "permission denied";
        case ErrorCode::FileEndedEarly: return "the file ended before its size said";
        case ErrorCode::LinkAtName: return "a symbolic link, not followed";
        default: break;
    }
    return e.system ? std::string(std::strerror(e.system)) : std::string("read error");
}

// The strokes of `word` that exist and have points, in the order given.
std::vector<const Stroke*> UsableStrokes(const CurrentWord& word, std::span<const int> strokes) {
    std::vector<const Stroke*> out;
    // The stored count is capped at the array's size, so a damaged word cannot lead past the end
    // of strokes. An index given twice yields the stroke twice.
    const int count = std::min<int>(word.strokeCount, kMaxStrokes);
    for (int s : strokes)
        if (s >= 0 && s < count && word.strokes[s].pointCount > 0) out.push_back(&word.strokes[s]);
    return out;
}

int PointsOf(const Stroke& s) { return std::min<int>(s.pointCount, kMaxStrokePoints); }

// The strokes as zinnia's character, scaled into the model's frame; null without ink.
std::unique_ptr<zinnia::Character> MakeCharacter(const CurrentWord& word, std::span<const int> strokes) {
    const std::vector<const Stroke*> usable = UsableStrokes(word, strokes);
    const CRect box = BoxOfStrokes(word, strokes);
    if (usable.empty() || HoldsNoPoint(box)) return nullptr;
    // The rectangle's right and bottom lie one past the last point, while InkBox wants the last
    // point itself: ink from x 10 to 110 has right 111 and is passed on as 110.
    const FrameFit fit = FitToFrame(InkBox{box.left, box.top, box.right - 1, box.bottom - 1});
    std::unique_ptr<zinnia::Character> c(zinnia::Character::create());
    c->set_width(kModelFrame);
    c->set_height(kModelFrame);
    for (std::size_t id = 0; id < usable.size(); ++id) {
        const Stroke& s = *usable[id];
        for (int j = 0; j < PointsOf(s); ++j) {
            // Rounding, or a fit that fills the frame entirely, must not push a point outside the
            // range announced by set_width and set_height.
            const int x = std::clamp(fit.X(s.points[j].x), 0, kModelFrame);
            const int y = std::clamp(fit.Y(s.points[j].y), 0, kModelFrame);
            // The id is the position among the usable strokes, not the index in the word. With
            // strokes 0, 1, 2 of which 1 is empty, zinnia gets ids 0 and 1, without a gap.
            c->add(id, x, y);
        }
    }
    return c;
}

}  // namespace

int FrameFit::X(int x) const { return static_cast<int>(std::lround(x * scale + offsetX)); }
int FrameFit::Y(int y) const { return static_cast<int>(std::lround(y * scale + offsetY)); }

// Scales by the longer side, so proportions are kept, and centres the ink on both axes. For a box
// from (10, 20) to (110, 70), frame 100 and fill 0.8, the scale is 0.8 and the offsets are 2 and
// 14, so x runs from 10 to 90 and y from 30 to 70.
FrameFit FitToFrame(const InkBox& box, int frame, double fill) {
    const double w = box.right - box.left, h = box.bottom - box.top;
    const double side = std::max(w, h);
    FrameFit f;
    // A single dot has no extent; scale 1 avoids dividing by zero, and the offsets then put the
    // dot in the middle of the frame.
    f.scale = side > 0 ? fill * frame / side : 1.0;
    f.offsetX = (frame - w * f.scale) / 2 - box.left * f.scale;
    f.offsetY = (frame - h * f.scale) / 2 - box.top * f.scale;
    return f;
}

// ---- CRecognizer ----

struct CRecognizer::Model {
    // Declared before zinnia and so destroyed after it, since the recognizer works on these bytes.
    // They must not be moved or changed once Open has filled them.
    FileBytes file;
    std::vector<zinnia_model::ClassRecord> classes;
    std::unique_ptr<zinnia::Recognizer> zinnia;
    // The key is hashed and compared as an address, not as text, so a lookup succeeds only with
    // the very pointer that was stored.
    std::unordered_map<const char*, std::size_t> classOfName;  // zinnia's result names point into `file`
    std::size_t withoutGbk = 0;                                // classes GBK cannot hold
};

// Constructor and destructor are defined here because Model is a complete type only from this
// point on.
CRecognizer::CRecognizer() : m_model(std::make_unique<Model>()) {}
CRecognizer::~CRecognizer() = default;

// Each failure returns with error set and recognizer empty. The recognizer is moved into the
// result only after every step has succeeded, so a caller never receives a half-loaded one.
CRecognizer::Opened CRecognizer::Open(const std::string& modelPath) {
    Opened out;
    const std::string what = "cannot open the recognition model " + modelPath + ": ";
    std::unique_ptr<CRecognizer> r(new CRecognizer);
    Model& m = *r->m_model;
    if (const std::optional<Error> e = ReadWholeFile(modelPath, kMaxModelBytes, Access::ReadOnly, m.file)) {
        out.error = what + Describe(*e);
        // Tells an absent model apart from one that is there but cannot be used.
        out.missing = e->code == ErrorCode::FileNotFound;
        return out;
    }
    // This must come before the loop below and before CountWeights, which follow the record
    // offsets and lengths without checking them again.
    if (const std::optional<std::string> e = zinnia_model::ParseModel(m.file.data.get(), m.file.size, m.classes)) {
        out.error = what + *e;
        return out;
    }
    if (m.classes.empty()) {
        out.error = what + "the model has no characters";
        return out;
    }
    m.zinnia.reset(zinnia::Recognizer::create());
    if (!m.zinnia->open(reinterpret_cast<const char*>(m.file.data.get()), m.file.size)) {
        out.error = what + m.zinnia->what();
        return out;
    }
    r->m_classGbk.resize(m.classes.size());
    for (std::size_t k = 0; k < m.classes.size(); ++k) {
        const char* name = reinterpret_cast<const char*>(m.file.data.get() + m.classes[k].offset);
        m.classOfName.emplace(name, k);
        std::string gbk;
        // A class that GBK cannot hold keeps an empty string in m_classGbk; Classify skips it by
        // that mark.
        if (GbkCodec::FromUtf8(m.classes[k].utf8, gbk) && !gbk.empty()) {
            // When two classes give the same GBK text, the first keeps the entry. The text is
            // copied here, before the move on the next line empties it.
            r->m_byGbk.emplace(gbk, k);
            r->m_classGbk[k] = std::move(gbk);
        } else {
            ++m.withoutGbk;
        }
    }
    out.recognizer = std::move(r);
    return out;
}

std::vector<Candidate> CRecognizer::Classify(const CurrentWord& word, std::span<const int> strokes, int nbest) const {
    std::vector<Candidate> out;
    if (nbest < 1) return out;
    const std::unique_ptr<zinnia::Character> c = MakeCharacter(word, strokes);
    if (!c) return out;
    // Ask for as many more as GBK may drop, so that nbest remain where the model has them.
    const std::size_t want = static_cast<std::size_t>(nbest);
    // With nbest 10 and 3 classes outside GBK, 13 are requested; even if all 3 rank at the top, 10
    // remain. The class count is the upper limit.
    const std::size_t ask = std::min(m_model->classes.size(), want + m_model->withoutGbk);
    const std::unique_ptr<zinnia::Result> result(m_model->zinnia->classify(*c, ask));
    if (!result) return out;
    for (std::size_t i = 0; i < result->size() && out.size() < want; ++i) {
        const auto it = m_model->classOfName.find(result->value(i));
        if (it == m_model->classOfName.end() || m_classGbk[it->second].empty()) continue;
        out.push_back({m_classGbk[it->second], result->score(i)});
    }
    return out;
}

// zinnia describes a character's stroke count n by feature kCountFeature
// with value n and feature kCountFeature + n with value 10.
constexpr std::int32_t kCountFeature = 2000000;
constexpr double kIndicatorValue = 10.0;

namespace {

// The count weights of one class record that passed ParseModel: its nodes
// lie within it and end with index -1.
void CountWeightsOf(const std::uint8_t* record, std::size_t length, double& linear, std::vector<double>& indicator) {
    // Both outputs are reset first, so a feature absent from the record counts as weight 0.
    linear = 0;
    indicator.assign(CRecognizer::kMaxCountedStrokes + 1, 0.0);
    const std::uint8_t* p = record + zinnia_model::kNameBytes + 4;
    const std::uint8_t* end = record + length;
    for (; p + zinnia_model::kNodeBytes <= end; p += zinnia_model::kNodeBytes) {
        std::int32_t index = 0;
        float weight = 0;
        // Copied rather than read through a cast pointer, because nodes in the file need not be
        // aligned for int or float.
        std::memcpy(&index, p, 4);
        std::memcpy(&weight, p + 4, 4);
        if (index < 0) break;
        // Index 2000000 gives the linear weight and 2000005 goes to indicator[5]. Counts above
        // kMaxCountedStrokes are dropped, as the vector has no place for them.
        if (index == kCountFeature) linear = weight;
        else if (index > kCountFeature && index - kCountFeature <= CRecognizer::kMaxCountedStrokes)
            indicator[static_cast<std::size_t>(index - kCountFeature)] = weight;
    }
}

// The count the indicator weights favour most (the first of equals), 0 when none does.
int FavouredCount(const std::vector<double>& indicator) {
    // Entry 0 is never filled and stays 0, so a count wins only with a weight above zero. Weights
    // 0, -0.2, 0.5, 0.5 give 2.
    int best = 0;
    for (int n = 1; n <= CRecognizer::kMaxCountedStrokes; ++n)
        if (indicator[static_cast<std::size_t>(n)] > indicator[static_cast<std::size_t>(best)]) best = n;
    return best;
}

}  // namespace

// Returns false for a character the model lacks and then leaves both outputs untouched.
bool CRecognizer::CountWeights(const std::string& gbk, double& linear, std::vector<double>& indicator) const {
    const auto it = m_byGbk.find(gbk);
    if (it == m_byGbk.end()) return false;
    const zinnia_model::ClassRecord& rec = m_model->classes[it->second];
    CountWeightsOf(m_model->file.data.get() + rec.offset, rec.length, linear, indicator);
    return true;
}

// Entry n is what the count features add to the character's score when n strokes are drawn. With
// linear 0.1 and indicator[3] 0.5, entry 3 is 0.3 + 5 = 5.3. The result is empty for an unknown
// character.
std::vector<double> CRecognizer::StrokeCountTerms(const std::string& gbk) const {
    std::vector<double> out;
    double linear = 0;
    std::vector<double> indicator;
    if (!CountWeights(gbk, linear, indicator)) return out;
    out.resize(indicator.size());
    for (std::size_t n = 0; n < out.size(); ++n) out[n] = linear * static_cast<double>(n) + kIndicatorValue * indicator[n];
    return out;
}

// Only the indicator weights decide; the linear one is ignored. 0 means either an unknown
// character or no favoured count.
int CRecognizer::ExpectedStrokeCount(const std::string& gbk) const {
    double linear = 0;
    std::vector<double> indicator;
    if (!CountWeights(gbk, linear, indicator)) return 0;
    return FavouredCount(indicator);
}

// ---- CStrokeCounts ----

CStrokeCounts::Opened CStrokeCounts::Open(const std::string& modelPath) {
    Opened out;
    const std::string what = "cannot open the recognition model " + modelPath + ": ";
    CFile file;
    std::optional<Error> e = CFile::Open(modelPath, CFile::Mode::ReadOnly, file);
    // Each check runs only while no error is set, so the first failure is the one reported. A
    // negative size has to be caught before the cast to unsigned, which would turn it into a huge
    // one.
    const std::int64_t size = e ? 0 : file.Size();
    if (!e && size < 0) e = ErrorFromSystem(file.LastError(), modelPath);
    if (!e && static_cast<std::uint64_t>(size) > kMaxModelBytes)
        e = FileError(ErrorCode::FileTooLarge, modelPath, 0, static_cast<std::uint64_t>(size), kMaxModelBytes);
    if (e) {
        out.error = what + Describe(*e);
        out.missing = e->code == ErrorCode::FileNotFound;
        return out;
    }
    // Only the count features are kept, as they pass: the model is read
    // through one small buffer instead of into memory whole.
    std::unique_ptr<CStrokeCounts> c(new CStrokeCounts);
    c->m_byCode.assign(65536, 0);
    // A separate mark is needed because 0 in the table is also a valid result, for a class that
    // favours no count.
    std::vector<bool> seen(65536, false);
    std::vector<double> indicator(CRecognizer::kMaxCountedStrokes + 1);
    std::size_t classes = 0;
    std::string gbk;
    auto each = [&](std::string_view utf8, std::span<const zinnia_model::Feature> features) {
        // Counted before the GBK filter, so the emptiness check below concerns the model itself
        // and not how much of it fits the table.
        ++classes;
        if (!GbkCodec::FromUtf8(utf8, gbk) || gbk.size() != 2) return;
        // The first byte is the low one: B0 A1 becomes 0xA1B0. Expected builds its index the same
        // way, and the two must stay in step.
        const std::size_t code = static_cast<std::uint8_t>(gbk[0]) | (static_cast<std::uint8_t>(gbk[1]) << 8);
        // The first class of a character is the one CRecognizer finds.
        if (seen[code]) return;
        seen[code] = true;
        // The vector is shared by all calls, so weights of the previous class have to be cleared.
        std::fill(indicator.begin(), indicator.end(), 0.0);
        for (const zinnia_model::Feature& f : features)
            if (f.index > kCountFeature && f.index - kCountFeature <= CRecognizer::kMaxCountedStrokes)
                indicator[static_cast<std::size_t>(f.index - kCountFeature)] = f.weight;
        c->m_byCode[code] = static_cast<std::uint8_t>(FavouredCount(indicator));
    };
    constexpr std::size_t kBufferBytes = 256 * 1024;
    std::optional<Error> readError;
    const std::optional<std::string> bad = zinnia_model::ScanModel(file, static_cast<std::uint64_t>(size),
                                                                   kCountFeature, kBufferBytes, each, readError);
    // Checked ahead of the format complaint, so that a failing disk is not reported as a bad
    // model.
    if (readError) {
        out.error = what + Describe(*readError);
        return out;
    }
    if (bad) {
        out.error = what + *bad;
        return out;
    }
    if (classes == 0) {
        out.error = what + "the model has no characters";
        return out;
    }
    out.counts = std::move(c);
    return out;
}

int CStrokeCounts::Expected(std::string_view gbk) const {
    if (gbk.size() != 2) return 0;
    return m_byCode[static_cast<std::uint8_t>(gbk[0]) | (static_cast<std::uint8_t>(gbk[1]) << 8)];
}

bool CRecognizer::Knows(const std::string& gbk) const { return m_byGbk.count(gbk) != 0; }

// Builds a small model of just the given characters and notes for each one its slot there. If A
// and B are known and X is not, the list A, X, B, A gives slots 0, -1, 1, 0, and the model holds
// two records.
std::unique_ptr<CNarrowRecognizer> CRecognizer::Narrow(const std::vector<std::string>& gbkChars) const {
    std::unique_ptr<CNarrowRecognizer> n(new CNarrowRecognizer);
    std::vector<const zinnia_model::ClassRecord*> records;
    std::vector<std::size_t> chosen;
    for (const std::string& g : gbkChars) {
        const auto it = m_byGbk.find(g);
        if (it == m_byGbk.end()) {
            n->m_slotOf.push_back(-1);
            continue;
        }
        const auto at = std::find(chosen.begin(), chosen.end(), it->second);
        // For a character not chosen yet, the distance equals the current size, which is the slot
        // the push below will fill. It is read first because that push may invalidate the
        // iterator.
        n->m_slotOf.push_back(static_cast<int>(at - chosen.begin()));
        if (at == chosen.end()) {
            chosen.push_back(it->second);
            records.push_back(&m_model->classes[it->second]);
        }
    }
    // Without a zinnia instance and with every slot at -1, the returned object stays usable and
    // Scores gives no value for any character.
    if (records.empty()) return n;
    n->m_bytes = zinnia_model::SubsetModel(m_model->file.data.get(), records);
    // The records follow the header back to back in the order of the list, and each begins with
    // its name, so adding up the lengths finds the names. m_bytes must not change afterwards.
    std::size_t at = zinnia_model::kHeaderBytes;
    for (const auto* rec : records) {
        n->m_names.push_back(reinterpret_cast<const char*>(n->m_bytes.data() + at));
        at += rec->length;
    }
    n->m_zinnia.reset(zinnia::Recognizer::create());
    // The records passed the checks of the whole file, so the small model is sound.
    if (!n->m_zinnia->open(reinterpret_cast<const char*>(n->m_bytes.data()), n->m_bytes.size())) {
        n->m_zinnia.reset();
        std::fill(n->m_slotOf.begin(), n->m_slotOf.end(), -1);
    }
    return n;
}

// ---- CNarrowRecognizer ----

CNarrowRecognizer::CNarrowRecognizer() = default;
CNarrowRecognizer::~CNarrowRecognizer() = default;

// Gives one entry per character passed to Narrow, in that order. An entry is empty when the model
// lacks the character, and all are empty when there is no usable ink.
std::vector<std::optional<double>> CNarrowRecognizer::Scores(const CurrentWord& word,
                                                             std::span<const int> strokes) const {
    std::vector<std::optional<double>> out(m_slotOf.size());
    if (!m_zinnia) return out;
    const std::unique_ptr<zinnia::Character> c = MakeCharacter(word, strokes);
    if (!c) return out;
    const std::unique_ptr<zinnia::Result> result(m_zinnia->classify(*c, m_names.size()));
    if (!result) return out;
    std::vector<std::optional<double>> bySlot(m_names.size());
    for (std::size_t i = 0; i < result->size(); ++i) {
        // Results come in zinnia's order, not in slot order, so each is matched to its slot by
        // name.
        const auto it = std::find(m_names.begin(), m_names.end(), result->value(i));
        if (it != m_names.end()) bySlot[static_cast<std::size_t>(it - m_names.begin())] = result->score(i);
    }
    // Characters listed more than once share a slot and so receive the same score.
    for (std::size_t k = 0; k < m_slotOf.size(); ++k)
        if (m_slotOf[k] >= 0) out[k] = bySlot[static_cast<std::size_t>(m_slotOf[k])];
    return out;
}

}  // namespace virko
