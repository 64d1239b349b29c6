#pragma once
// 文件 → 导入…: InkML or .pot files, or a folder of them, made into a new
// collection by the import virkotool runs, under a progress dialog that can
// be cancelled (nothing is left then); the new collection is opened.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QProgressDialog;
class QWidget;

namespace virko {

class CReadQTMData_V02Doc;

struct ImportRequest {
    std::vector<std::string> inputs;  // files or folders, as the file system names them
    std::string format;               // "inkml" or "pot"
    std::string target;               // the new collection's index file
};

class CImportRunner : public QObject {
    Q_OBJECT
public:
    CImportRunner(CReadQTMData_V02Doc& doc, QWidget* window);
    ~CImportRunner() override;

    // The command: what to import and the new name asked, then Import.
    void Run();
    // The import under its progress dialog, then the new collection opened.
    // False when it failed (said) or was cancelled.
    bool Import(const ImportRequest& request);

    // The dialogs that ask what to import and where; tests put their own.
    std::function<std::optional<ImportRequest>()> choose;
    // Told when the progress dialog is up, so that a test can cancel it.
    std::function<void(QProgressDialog&)> onProgressShown;

    // The kind of the inputs, when they are all of one: "inkml", "pot", or nothing.
    static std::optional<std::string> FormatOf(const std::vector<std::string>& inputs);

private:
    std::optional<ImportRequest> AskWithDialogs();
    void Tell(const std::string& text);

    CReadQTMData_V02Doc& m_doc;
    QPointer<QWidget> m_pWindow;
};

}  // namespace virko
