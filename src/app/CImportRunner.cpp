/*
 * Lets the user pick input files or a folder and a name for the new collection, runs the import on
 * a worker thread behind a modal progress dialog, and opens the result in the document. Run goes
 * through the replaceable `choose`, then Import. Progress and the wish to cancel cross between the
 * threads in atomics, while the outcome is read after the worker is joined. A cancelled import
 * ends without a message, a failed one with its reason, a finished one with the word count and the
 * import's notes.
 */
#include "CImportRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <thread>

#include "CQtDocumentUi.h"
#include "collection/Import.h"
#include "collection/Messages.h"
#include "document/CReadQTMData_V02Doc.h"

namespace virko {

namespace {

// File names travel here as bytes in std::string. Qt's file-name decoding is used because
// fromStdString would read them as UTF-8 whatever the file system uses.
QString FromFileName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

// The inputs' dialog: files, or a folder chosen with 打开 while it is selected.
class CImportSourceDialog : public QFileDialog {
public:
    explicit CImportSourceDialog(QWidget* parent) : QFileDialog(parent, QCoreApplication::translate("virko::CImportRunner", "导入")) {
        setOption(QFileDialog::DontUseNativeDialog);  // the native one cannot take a folder and files both
        setFileMode(QFileDialog::ExistingFiles);
        setNameFilter(QCoreApplication::translate("virko::CImportRunner", "InkML或.pot文件 (*.inkml *.INKML *.pot *.POT)"));
        setDirectory(QDir::current());
    }
    // Filled by accept. AskWithDialogs reads it only after exec answered Accepted, so a choice the
    // dialog refused and the user then gave up has no effect.
    QStringList chosen;

protected:
    // In ExistingFiles mode the base accept would enter a selected folder instead of closing. A
    // single folder therefore goes straight to QDialog::accept, past QFileDialog's own handling.
    void accept() override {
        const QStringList s = selectedFiles();
        if (s.size() == 1 && QFileInfo(s.first()).isDir()) {
            chosen = s;
            QDialog::accept();
            return;
        }
        chosen = s;
        QFileDialog::accept();
    }
};

// Filled by the worker and read by the window's thread after the join, so it needs no lock. With
// `ok` and `cancelled` both false the import failed and `message` says why.
struct ImportOutcome {
    bool ok = false;
    bool cancelled = false;
    std::string message;             // why it failed
    std::vector<std::string> notes;  // what the import says of what it did
    std::int64_t words = 0;
};

// The import of virkotool import, on this thread; `progress` is told the
// files done of those there are and the words read, and answers false to stop.
ImportOutcome RunImport(const ImportRequest& request,
                        const std::function<bool(std::int64_t done, std::int64_t total, std::int64_t words)>& progress) {
    ImportOptions options;
    // Whatever is not exactly "pot" is imported as InkML; FormatOf yields no third value.
    options.format = request.format == "pot" ? ImportFormat::Pot : ImportFormat::Inkml;
    options.out = request.target;
    options.inputs = request.inputs;
    const ImportResult r = ImportCollection(options, [&](const ImportProgress& p) {
        return progress(std::int64_t(p.filesDone), std::int64_t(p.files), p.words) ? ImportReply::Go
                                                                                     : ImportReply::Stop;
    });
    ImportOutcome o;
    // An import that was stopped is not ok even without an error. Import looks at `cancelled`
    // first, so a stop is not reported as a failure.
    o.ok = !r.error && !r.stopped;
    o.cancelled = r.stopped;
    o.message = r.error ? r.error->text : std::string();
    if (r.pending) o.message += "; what was written is taken back by the next open of " + request.target;
    o.notes = r.notes;
    // Written whole: what failed after that is said with what the import decided.
    o.notes.insert(o.notes.end(), r.warnings.begin(), r.warnings.end());
    o.words = r.words;
    return o;
}

}  // namespace

CImportRunner::CImportRunner(CReadQTMData_V02Doc& doc, QWidget* window) : QObject(window), m_doc(doc), m_pWindow(window) {
    choose = [this] { return AskWithDialogs(); };
}

CImportRunner::~CImportRunner() = default;

void CImportRunner::Tell(const std::string& text) {
    m_doc.Ui().ShowMessage({text, kAppName, MsgIcon::Exclamation, MsgButtons::Ok});
}

// Searches folders with their subfolders and compares suffixes in lower case, so a.INKML counts as
// inkml. Files of other kinds are passed over and do not spoil the answer.
std::optional<std::string> CImportRunner::FormatOf(const std::vector<std::string>& inputs) {
    bool inkml = false, pot = false;
    for (const std::string& in : inputs) {
        const QString path = FromFileName(in);
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString suffix = QFileInfo(it.next()).suffix().toLower();
                inkml = inkml || suffix == QLatin1String("inkml");
                pot = pot || suffix == QLatin1String("pot");
            }
        } else {
            const QString suffix = QFileInfo(path).suffix().toLower();
            inkml = inkml || suffix == QLatin1String("inkml");
            pot = pot || suffix == QLatin1String("pot");
        }
    }
    // Equal flags mean both kinds or neither: a.inkml beside b.pot gives true and true, an empty
    // folder false and false, and both answer nothing.
    if (inkml == pot) return std::nullopt;
    return inkml ? "inkml" : "pot";
}

std::optional<ImportRequest> CImportRunner::AskWithDialogs() {
    CImportSourceDialog sources(m_pWindow);
    if (sources.exec() != QDialog::Accepted || sources.chosen.isEmpty()) return std::nullopt;
    ImportRequest r;
    for (const QString& s : sources.chosen) r.inputs.push_back(CQtDocumentUi::DocumentPath(s));
    const std::optional<std::string> format = FormatOf(r.inputs);
    if (!format) {
        Tell(tr("请选择InkML文件或.pot文件中的一种（或只含其中一种的文件夹）！").toStdString());
        return std::nullopt;
    }
    r.format = *format;
    // Never over a collection there already: it may be open here or in another window.
    QFileDialog name(m_pWindow, tr("新数据的IDX文件"));
    name.setAcceptMode(QFileDialog::AcceptSave);
    // No question about overwriting, since Import refuses an existing target itself.
    name.setOption(QFileDialog::DontConfirmOverwrite);
    name.setNameFilter(tr("IDX文件(*.IDX)"));
    name.setDefaultSuffix(QStringLiteral("IDX"));
    name.setDirectory(QDir::current());
    if (name.exec() != QDialog::Accepted || name.selectedFiles().isEmpty()) return std::nullopt;
    r.target = CQtDocumentUi::DocumentPath(name.selectedFiles().first());
    return r;
}

void CImportRunner::Run() {
    if (const std::optional<ImportRequest> r = choose()) Import(*r);
}

bool CImportRunner::Import(const ImportRequest& request) {
    if (QFileInfo::exists(FromFileName(request.target))) {
        // The name is shown byte for byte, whatever its encoding.
        Tell(FormatText(QT_TRANSLATE_NOOP("Messages", "“%s”已经存在，请换一个名字！"), request.target.c_str()));
        return false;
    }
    // Declared before the worker, which holds references to them, and alive until it is joined.
    std::atomic<std::int64_t> done{0}, total{0}, words{0};
    std::atomic<bool> cancel{false}, finished{false};
    ImportOutcome outcome;
    QEventLoop loop;
    std::thread worker([&] {
        outcome = RunImport(request, [&](std::int64_t d, std::int64_t t, std::int64_t w) {
            done = d;
            total = t;
            words = w;
            return !cancel.load();
        });
        // Set before the quit is posted. If events run before loop.exec and use up that quit,
        // `finished` is already true and the loop is not entered; without this order the wait
        // could last for good.
        finished = true;
        // Queued, so that quit runs in the thread the loop belongs to and not in the worker.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });

    // A range of 0 to 0 shows a busy bar until the number of files is known.
    QProgressDialog progress(tr("正在导入…"), tr("取消"), 0, 0, m_pWindow);
    progress.setWindowTitle(tr("导入"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // With auto close and auto reset on, reaching the maximum would hide the dialog while the
    // worker may still be busy.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        // Only a flag: the worker sees it at its next progress call, and the loop goes on until
        // the worker has ended.
        cancel = true;
        progress.setLabelText(tr("正在取消…"));
    });
    QTimer tick;
    connect(&tick, &QTimer::timeout, &progress, [&] {
        const std::int64_t t = total.load(), d = done.load();
        // The bar runs in thousandths of the files: 1 of 3 done gives 1 * 1000 / 3 = 333. A total
        // of 0 is left out, which also avoids dividing by it.
        if (t > 0) {
            progress.setMaximum(1000);
            progress.setValue(int(std::min<std::int64_t>(1000, d * 1000 / t)));
        }
        // A file of many words moves the bar only when it is done: the words read say it goes on.
        if (!cancel && words.load() > 0)
            progress.setLabelText(tr("正在导入…（已读%1个词，%2个文件中的第%3个）")
                                      .arg(words.load())
                                      .arg(t)
                                      .arg(std::min(d + 1, t)));
    });
    tick.start(50);
    progress.show();
    if (onProgressShown) onProgressShown(progress);
    if (!finished) loop.exec();
    // `outcome` may be read from here on; before the join the worker could still be writing it.
    worker.join();
    tick.stop();
    progress.hide();

    if (outcome.cancelled) return false;
    if (!outcome.ok) {
        Tell(Text(QT_TRANSLATE_NOOP("Messages", "导入失败，什么也没有写：\n")) + outcome.message);
        return false;
    }
    if (!m_doc.OpenIndexFileAt(request.target)) return false;
    std::string said = FormatText(QT_TRANSLATE_NOOP("Messages", "导入了%lld个词：“%s”。"),
                                  static_cast<long long>(outcome.words), request.target.c_str());
    for (const std::string& note : outcome.notes) said += "\n" + note;
    m_doc.Ui().ShowMessage({said, kAppName, MsgIcon::None, MsgButtons::Ok});
    return true;
}

}  // namespace virko
