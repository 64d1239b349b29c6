/*
 * Supplies tests with the installed model and with words written from stroke fixtures. LoadGlyph
 * reads a character's JSON file, has a small parser pull out the medians and scales them into a
 * unit box; WriteGlyphs places such glyphs in cells, resamples their strokes in pixels and hands
 * them to FillWord. Bad input is reported with the non-fatal ADD_FAILURE, so the caller carries on
 * with an empty glyph or a shortened stroke in a test already marked as failed.
 */
#include "RecognitionSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "CollectionBuilder.h"

namespace virko::test {

namespace {

constexpr double kEm = 1024.0;
constexpr double kEmTop = 900.0;

// Just enough JSON for the medians: nested arrays of numbers.
struct Value {
    // When set, n holds the value and items stays empty; otherwise this is an array, possibly an
    // empty one.
    bool number = false;
    double n = 0;
    std::vector<Value> items;
};

class MediansParser {
public:
    explicit MediansParser(const std::string& text) : m_s(text) {}

    std::optional<Value> Medians() {
        const std::size_t key = m_s.find("\"medians\"");
        if (key == std::string::npos) return std::nullopt;
        m_p = key + 9;
        Skip();
        if (m_p >= m_s.size() || m_s[m_p] != ':') return std::nullopt;
        ++m_p;
        return Parse(0);
    }

private:
    void Skip() {
        while (m_p < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_p]))) ++m_p;
    }
    // Recursive descent that leaves m_p just past the value it read. The medians are depth 0,
    // strokes 1, points 2 and coordinates 3; anything nested deeper is refused, which also bounds
    // the recursion.
    std::optional<Value> Parse(int depth) {
        Skip();
        if (m_p >= m_s.size() || depth > 3) return std::nullopt;
        Value v;
        if (m_s[m_p] != '[') {
            const char* begin = m_s.c_str() + m_p;
            char* end = nullptr;
            v.n = std::strtod(begin, &end);
            if (end == begin) return std::nullopt;
            m_p += static_cast<std::size_t>(end - begin);
            v.number = true;
            return v;
        }
        ++m_p;
        Skip();
        if (m_p < m_s.size() && m_s[m_p] == ']') {
            ++m_p;
            return v;
        }
        for (;;) {
            std::optional<Value> item = Parse(depth + 1);
            if (!item) return std::nullopt;
            v.items.push_back(std::move(*item));
            Skip();
            if (m_p >= m_s.size()) return std::nullopt;
            // The separator is consumed before it is judged, hence the look back at m_p - 1. After
            // a comma another value must follow, so "[1,]" fails in the next Parse.
            if (m_s[m_p++] == ']') return v;
            if (m_s[m_p - 1] != ',') return std::nullopt;
        }
    }

    // Held by reference: the text must outlive the parser.
    const std::string& m_s;
    std::size_t m_p = 0;
};

}  // namespace

void WithInstalledModel::SetUp() {
    // The static keeps the recogniser alive for later tests, which borrow a plain pointer to it; a
    // failed opening is kept too and not retried.
    static const CRecognizer::Opened opened = CRecognizer::Open();
    model = opened.recognizer.get();
    ASSERT_NE(model, nullptr) << opened.error
                              << "\n(scripts/setup.sh installs the model: Debian package tegaki-zinnia-simplified-chinese)";
}

Glyph LoadGlyph(const std::string& utf8) {
    const std::string path = std::string(VIRKO_STROKE_FIXTURES) + "/" + utf8 + ".json";
    std::ifstream f(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::optional<Value> medians = MediansParser(text).Medians();
    Glyph g;
    if (!f.good() && !f.eof()) ADD_FAILURE() << "cannot read " << path;
    if (!medians || medians->number || medians->items.empty()) {
        ADD_FAILURE() << path << " has no medians";
        return {};
    }
    for (const Value& s : medians->items) {
        UnitStroke stroke;
        for (const Value& p : s.items) {
            if (p.number || p.items.size() < 2 || !p.items[0].number || !p.items[1].number) {
                ADD_FAILURE() << path << " has a point that is not [x, y]";
                return {};
            }
            stroke.push_back({std::clamp(p.items[0].n / kEm, 0.0, 1.0), std::clamp((kEmTop - p.items[1].n) / kEm, 0.0, 1.0)});
        }
        if (stroke.empty()) {
            ADD_FAILURE() << path << " has a stroke without points";
            return {};
        }
        g.push_back(std::move(stroke));
    }
    return g;
}

void WriteGlyphs(CurrentWord& word, const std::vector<Glyph>& glyphs, const Layout& layout,
                 std::vector<std::vector<int>>* groups) {
    std::vector<std::vector<Point16>> strokes;
    if (groups) groups->clear();
    for (std::size_t c = 0; c < glyphs.size(); ++c) {
        const double x0 = layout.left + static_cast<double>(c) * layout.advance * layout.cell;
        std::vector<int> group;
        for (const UnitStroke& median : glyphs[c]) {
            std::vector<Point16> points;
            // Rounds to whole pixels and drops a point equal to the one before it, so short steps
            // leave no repeats.
            auto put = [&](double ux, double uy) {
                const Point16 p{static_cast<std::uint16_t>(std::lround(x0 + ux * layout.cell)),
                                static_cast<std::uint16_t>(std::lround(layout.top + uy * layout.cell))};
                if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
            };
            put(median[0].first, median[0].second);
            for (std::size_t i = 1; i < median.size(); ++i) {
                const auto [ax, ay] = median[i - 1];
                const auto [bx, by] = median[i];
                const double length = std::hypot(bx - ax, by - ay) * layout.cell;
                // Rounding down keeps the points at least a step apart: 10 pixels at step 3 give 3
                // parts of 3.33. A segment shorter than the step still gets one part, so its end
                // point is kept.
                const int parts = std::max(1, static_cast<int>(length / layout.step));
                for (int k = 1; k <= parts; ++k) {
                    const double t = static_cast<double>(k) / parts;
                    put(ax + t * (bx - ax), ay + t * (by - ay));
                }
            }
            if (points.size() > static_cast<std::size_t>(kMaxStrokePoints)) {
                ADD_FAILURE() << "a stroke of " << points.size() << " points does not fit a word: take a larger step";
                points.resize(static_cast<std::size_t>(kMaxStrokePoints));
            }
            // Strokes are numbered through the whole word, not per glyph.
            group.push_back(static_cast<int>(strokes.size()));
            strokes.push_back(std::move(points));
        }
        if (groups) groups->push_back(std::move(group));
    }
    FillWord(word, strokes);
}

}  // namespace virko::test
