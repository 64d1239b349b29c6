#pragma once
// The services the document asks of the screen: show a message and get the
// answer, choose an index file, create and destroy the check window. The
// application implements it with widgets; tests script it; virkotool answers
// nothing. What changed is told separately, to observers (CDocumentObserver.h).

#include <optional>
#include <string>
#include <vector>

namespace virko {

class CReadQTMData_V02Doc;

enum class MsgIcon { None, Exclamation, Question };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct Message {
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
    MsgIcon icon = MsgIcon::Exclamation;
    MsgButtons buttons = MsgButtons::Ok;
};

struct FileChoice {
    std::string defaultExtension;  // "*.IDX"
    std::string initialName;       // "WordOffset.IDX"
    std::string filter;            // "IDX文件(*.IDX)|*.IDX"
};

class CDocumentUi {
public:
    virtual ~CDocumentUi() = default;

    virtual MsgAnswer ShowMessage(const Message& m) = 0;
    // Full path of the chosen index file with '/' as separator on every
    // platform, or nothing when the user cancels.
    virtual std::optional<std::string> ChooseIndexFile(const FileChoice& c) = 0;
    // Called once by the document's construction (the window starts hidden and
    // registers as an observer) and once by its destruction.
    virtual void CreateCheckWindow(CReadQTMData_V02Doc& doc) = 0;
    virtual void DestroyCheckWindow() = 0;
    // A passing note on the status bar (what an edit did besides its own work); nothing without one.
    virtual void ShowStatus(const std::string& text) { (void)text; }
};

// A screen that shows nothing: messages are kept and answered with OK or Yes.
class CSilentUi : public CDocumentUi {
public:
    MsgAnswer ShowMessage(const Message& m) override {
        messages.push_back(m);
        return m.buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
    std::optional<std::string> ChooseIndexFile(const FileChoice&) override { return std::nullopt; }
    void CreateCheckWindow(CReadQTMData_V02Doc&) override {}
    void DestroyCheckWindow() override {}
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }

    std::vector<Message> messages;
    std::vector<std::string> statuses;
};

}  // namespace virko
