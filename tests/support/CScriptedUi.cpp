/*
 * Plays a script from two queues, one for messages and one for file choices. A request is recorded
 * first, then takes the front entry of its queue; a mismatch goes to the replaceable `fail`.
 */
#include "CScriptedUi.h"

#include <gtest/gtest.h>

namespace virko {

CScriptedUi::CScriptedUi() {
    fail = [](const std::string& what) { ADD_FAILURE() << what; };
}

// Leftover expectations are reported even here, so whatever a replaced `fail` refers to must
// outlive this object.
CScriptedUi::~CScriptedUi() { VerifyAndClear(); }

void CScriptedUi::Expect(std::string text, MsgAnswer answer) { m_expected.push_back({std::move(text), answer}); }

void CScriptedUi::ExpectChoice(std::optional<std::string> path) { m_choices.push_back(std::move(path)); }

void CScriptedUi::VerifyAndClear() {
    for (const Expected& e : m_expected) fail("expected message never shown: " + e.text);
    if (!m_choices.empty()) fail("expected file choice never asked");
    m_expected.clear();
    m_choices.clear();
}

MsgAnswer CScriptedUi::ShowMessage(const Message& m) {
    shown.push_back(m);
    // The declining answer where the buttons offer one, used when the script does not match.
    const MsgAnswer refuse = m.buttons == MsgButtons::YesNo ? MsgAnswer::No
                             : m.buttons == MsgButtons::OkCancel ? MsgAnswer::Cancel
                                                                 : MsgAnswer::Ok;
    if (m_expected.empty()) {
        fail("unexpected message: " + m.text);
        return refuse;
    }
    Expected e = m_expected.front();
    // Removed even when the text differs: one wrong message uses up one expectation.
    m_expected.pop_front();
    if (e.text != m.text) {
        fail("message \"" + m.text + "\" shown where \"" + e.text + "\" was expected");
        return refuse;
    }
    return e.answer;
}

std::optional<std::string> CScriptedUi::ChooseIndexFile(const FileChoice& c) {
    choices.push_back(c);
    if (m_choices.empty()) {
        fail("unexpected file choice");
        return std::nullopt;
    }
    auto p = m_choices.front();
    m_choices.pop_front();
    return p;
}

}  // namespace virko
