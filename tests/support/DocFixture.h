#pragma once
// A document over a scripted host, with an observer that records what it is
// told and a temporary folder for its files.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CChangeRecorder.h"
#include "CScriptedUi.h"
#include "CollectionBuilder.h"
#include "document/CReadQTMData_V02Doc.h"

namespace virko::test {

class DocFixture : public ::testing::Test {
protected:
    void SetUp() override {
        doc = std::make_unique<CReadQTMData_V02Doc>(ui);
        seen = std::make_unique<CChangeRecorder>(*doc);
    }
    void TearDown() override {
        seen.reset();
        doc.reset();
        ui.VerifyAndClear();
    }

    // Writes `words` as NAME.IDX with its data file (Sample.DAT for WordOffset.IDX).
    std::string Write(const std::string& name, const std::vector<WordRecord>& words,
                      const std::vector<std::int32_t>& osw = {}) {
        const std::string idx = dir / name;
        const std::string dat =
            name == "WordOffset.IDX" ? dir / "Sample.DAT" : dir / (name.substr(0, name.size() - 4) + ".DAT");
        WriteCollection(BuildCollection(words, osw), idx, dat);
        return idx;
    }

    // Opens through the menu command, answering the file dialog with `path`.
    void Open(const std::string& path) {
        ui.ExpectChoice(path);
        doc->OnCommand(ID_OPEN_IDX);
    }

    TempDir dir;
    CScriptedUi ui;
    std::unique_ptr<CReadQTMData_V02Doc> doc;
    std::unique_ptr<CChangeRecorder> seen;
};

}  // namespace virko::test
