#pragma once
// The one seam through which the document reaches the screen. The application
// implements it with widgets; tests script it; virkotool records it.

#include <optional>
#include <string>
#include <vector>

namespace virko {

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

enum class ViewUpdate { All, AllButDynamic };

// What the document writes into the information and highlight pages.
struct PageContents {
    std::string contentGbk;  // the word's text as GBK bytes, up to its first zero byte
    int idxNumber = 0;
    int oswNumber = 0;
    int strokeCount = 0;
    std::vector<std::string> strokeItems;  // UTF-8: " 突显全部笔划！", then "第%2i笔" for 1..strokeCount
};

class CDocumentUi {
public:
    virtual ~CDocumentUi() = default;

    virtual MsgAnswer ShowMessage(const Message& m) = 0;
    // Full path of the chosen index file, or nothing when the user cancels.
    virtual std::optional<std::string> ChooseIndexFile(const FileChoice& c) = 0;
    virtual void UpdateAllViews(ViewUpdate which) = 0;
    virtual void RefillPages(const PageContents& p) = 0;
    // Called once by the document's construction; the window starts hidden.
    virtual void CreateCheckWindow() = 0;
    virtual void SetCheckWindowVisible(bool visible) = 0;
};

// A screen that shows nothing: messages are kept and answered with OK.
class CSilentUi : public CDocumentUi {
public:
    MsgAnswer ShowMessage(const Message& m) override {
        messages.push_back(m);
        return m.buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
    std::optional<std::string> ChooseIndexFile(const FileChoice&) override { return std::nullopt; }
    void UpdateAllViews(ViewUpdate) override {}
    void RefillPages(const PageContents&) override {}
    void CreateCheckWindow() override {}
    void SetCheckWindowVisible(bool) override {}

    std::vector<Message> messages;
};

}  // namespace virko
