#pragma once
// A scripted host for tests: every message must have been expected, in
// order, and is answered as scripted; every file choice likewise.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/CDocumentUi.h"

namespace virko {

class CScriptedUi : public CDocumentUi {
public:
    CScriptedUi();
    ~CScriptedUi() override;

    // The next message must have this text; it is answered with `answer`.
    void Expect(std::string text, MsgAnswer answer = MsgAnswer::Ok);
    // The next file choice returns `path` (nothing = the user cancels).
    void ExpectChoice(std::optional<std::string> path);
    // Reports expectations that were never met, and forgets them.
    void VerifyAndClear();

    MsgAnswer ShowMessage(const Message& m) override;
    std::optional<std::string> ChooseIndexFile(const FileChoice& c) override;
    void CreateCheckWindow(CReadQTMData_V02Doc&) override { ++checkWindowsCreated; }
    void DestroyCheckWindow() override { ++checkWindowsDestroyed; }

    // Called on an unexpected message or choice; a gtest failure by default.
    std::function<void(const std::string&)> fail;

    std::vector<Message> shown;
    std::vector<FileChoice> choices;
    int checkWindowsCreated = 0;
    int checkWindowsDestroyed = 0;

private:
    struct Expected { std::string text; MsgAnswer answer; };
    std::deque<Expected> m_expected;
    std::deque<std::optional<std::string>> m_choices;
};

}  // namespace virko
