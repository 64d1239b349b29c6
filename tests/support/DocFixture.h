#pragma once
// A document over a scripted screen, with a temporary folder for its files.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CScriptedUi.h"
#include "CollectionBuilder.h"
#include "document/CReadQTMData_V02Doc.h"

namespace virko::test {

class DocFixture : public ::testing::Test {
protected:
    void SetUp() override { doc = std::make_unique<CReadQTMData_V02Doc>(ui); }
    void TearDown() override {
        doc.reset();
        ui.VerifyAndClear();
    }

    // Writes `words` as NAME.IDX with its data file (Sample.DAT for WordOffset.IDX).
    std::string Write(const std::string& name, const std::vector<WordRecord>& words,
                      const std::vector<std::int32_t>& osw = {}) {
        const std::string idx = dir / name;
        const std::string dat = name == "WordOffset.IDX" ? dir / "Sample.DAT" : dir / (name.substr(0, name.size() - 4) + ".DAT");
        WriteCollection(BuildCollection(words, osw), idx, dat);
        return idx;
    }

    // Opens through the menu command, answering the file dialog with `path`.
    void Open(const std::string& path) {
        ui.ExpectChoice(path);
        doc->OnCommand(ID_OPEN_IDX);
    }

    static WordRecord Word(const std::string& utf8, int strokes = 1, int pointsPerStroke = 2) {
        std::vector<std::vector<Point16>> s;
        for (int k = 0; k < strokes; ++k) {
            std::vector<Point16> pts;
            for (int p = 0; p < pointsPerStroke; ++p)
                pts.push_back({static_cast<std::uint16_t>(10 + 20 * k + p), static_cast<std::uint16_t>(10 + p)});
            s.push_back(pts);
        }
        return MakeWord(Gbk(utf8), s);
    }

    TempDir dir;
    CScriptedUi ui;
    std::unique_ptr<CReadQTMData_V02Doc> doc;
};

}  // namespace virko::test
