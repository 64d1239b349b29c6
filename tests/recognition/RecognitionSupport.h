#pragma once
// What the recognition tests share: the installed model, and words written
// from the demo's stroke data (one JSON file per character,
// its "medians" in a 1024 box with y up from -124 to 900), laid out as the
// demo generator lays them out: characters side by side in square cells, the
// box turned into pixels with y down.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/CurrentWord.h"
#include "recognition/CRecognizer.h"

namespace virko::test {

// The model the project's setup installs, opened once for the whole run. A
// test that needs it fails, with the reason, when it cannot be opened.
class WithInstalledModel : public ::testing::Test {
protected:
    void SetUp() override;
    const CRecognizer* model = nullptr;
};

// A character's strokes in a unit box, y down.
using UnitStroke = std::vector<std::pair<double, double>>;
using Glyph = std::vector<UnitStroke>;

// The medians of `utf8`'s fixture file; the test fails (and nothing is
// returned) when the file is missing or not what it should be.
Glyph LoadGlyph(const std::string& utf8);

struct Layout {
    double left = 16, top = 40;  // where the first cell starts
    double cell = 175;           // side of a character's cell, in pixels
    double advance = 1.0;        // distance of neighbouring cells, in cells (< 1 makes them overlap)
    double step = 3.0;           // pixels between the points of a stroke
};

// The glyphs as one word, each stroke a polyline resampled every `step`
// pixels; `groups` receives the strokes of each glyph.
void WriteGlyphs(CurrentWord& word, const std::vector<Glyph>& glyphs, const Layout& layout,
                 std::vector<std::vector<int>>* groups = nullptr);

}  // namespace virko::test
