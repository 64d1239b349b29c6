// 文件 → 导入… in the window: a folder of .pot files becomes a collection that
// is opened; a cancelled or refused import leaves nothing; a name there
// already is never written over.

#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "CollectionBuilder.h"
#include "app/CImportRunner.h"
#include "document/CDocumentUi.h"
#include "document/CReadQTMData_V02Doc.h"

using namespace virko;
namespace fs = std::filesystem;

namespace {

// A .pot file of n samples of 我 (B0A1.. is 啊; 我 is CED2), each two strokes.
std::string PotOf(int n) {
    std::string out;
    // Puts the low byte first. A negative value goes out as its two lowest bytes, so -1 becomes FF
    // FF.
    const auto put16 = [&](int v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    for (int k = 0; k < n; ++k) {
        // The size counts itself: 2 bytes for it, 4 for the code, 2 for the stroke count, 16 for
        // each stroke (three points of 4 bytes and a closing pair) and 4 for the end of the
        // sample, 44 in all. Whatever is put below must add up to the same number.
        const int size = 2 + 4 + 2 + 2 * (4 * 3 + 4) + 4;
        put16(size);
        out += char(0xD2);  // trail byte first
        out += char(0xCE);
        out += '\0';
        out += '\0';
        put16(2);
        for (int s = 0; s < 2; ++s) {
            for (int q = 0; q < 3; ++q) {
                put16(10 + 20 * s + q);
                // The sample number shifts y by 0 to 6, so neighbouring samples differ; samples 0
                // and 7 are alike again.
                put16(10 + 5 * q + (k % 7));
            }
            put16(-1);
            put16(0);
        }
        put16(-1);
        put16(-1);
    }
    return out;
}

void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the file is flushed and closed before the function returns and
    // can be read at once. A file already there is replaced.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Lists the names directly in dir, folders included, but nothing below them. Sorted, because a
// directory iterator promises no order and two listings are compared as a whole.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

class TestImportCommand : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<test::TempDir>();
        m_ui = std::make_unique<CSilentUi>();
        m_doc = std::make_unique<CReadQTMData_V02Doc>(*m_ui);
        m_window = std::make_unique<QWidget>();
        m_runner = std::make_unique<CImportRunner>(*m_doc, m_window.get());
        m_window->show();
    }
    // Undone in the reverse order of init: the runner was given the document and the window, and
    // the document the ui, so each goes before what it was given.
    void cleanup() {
        m_runner.reset();
        m_window.reset();
        m_doc.reset();
        m_ui.reset();
        m_dir.reset();
    }

    void aFolderBecomesTheOpenCollection() {
        Write(Dir() / "in" / "a.pot", PotOf(3));
        // Lies one folder down and has its ending in capitals; the count of 5 below is reached
        // only if this file is found too.
        Write(Dir() / "in" / "sub" / "b.POT", PotOf(2));
        // Takes the place of the user's choice in Run. FormatOf is dereferenced unchecked, which
        // holds because the folder has just one kind of input.
        m_runner->choose = [&] {
            return std::optional<ImportRequest>(
                {{(Dir() / "in").string()}, *CImportRunner::FormatOf({(Dir() / "in").string()}), Target()});
        };
        m_runner->Run();
        QVERIFY(m_doc->m_bFileSetOpen);
        QCOMPARE(QString::fromStdString(m_doc->GetCollection().IdxPath()), QString::fromStdString(Target()));
        QCOMPARE(m_doc->GetCollection().EntryCount(), 5);
        QVERIFY(!m_ui->messages.empty());
        QVERIFY2(m_ui->messages.back().text.find("导入了5个词") == 0, m_ui->messages.back().text.c_str());
    }

    void aCancelledImportLeavesNothing() {
        // 300000 samples of 44 bytes are 13.2 million bytes, so there is still work to cancel when
        // the dialog shows.
        Write(Dir() / "big.pot", PotOf(300000));
        // The user presses 取消 as soon as the dialog is there.
        m_runner->onProgressShown = [](QProgressDialog& p) {
            QPushButton* cancel = p.findChild<QPushButton*>();
            // Inside the lambda a failed QVERIFY leaves only the lambda; the test is marked as
            // failed, but Import goes on.
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        };
        // Taken after the input is written, so that any later difference comes from the import.
        // The target lies in this same folder and would show up here.
        const std::vector<std::string> before = Listing(Dir());
        QVERIFY(!m_runner->Import({{(Dir() / "big.pot").string()}, "pot", Target()}));
        QCOMPARE(Listing(Dir()), before);
        QVERIFY(!m_doc->m_bFileSetOpen);
        QVERIFY(m_ui->messages.empty());  // the user knows: nothing to say
    }

    void refusalsWriteNothing_data() {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<bool>("targetThere");
        // 30 of 88 bytes: the first sample announces 44, and the cut falls in the second point of
        // its second stroke. The length is passed along because the bytes contain zeros. Latin-1
        // keeps one character for each byte, so the test gets the same bytes back.
        QTest::newRow("a truncated file") << QString::fromLatin1(PotOf(2).substr(0, 30).c_str(), 30) << false;
        QTest::newRow("a name there already") << QString() << true;
    }
    void refusalsWriteNothing() {
        QFETCH(QString, bytes);
        QFETCH(bool, targetThere);
        Write(Dir() / "in.pot", targetThere ? PotOf(2) : std::string(bytes.toLatin1().constData(), size_t(bytes.size())));
        // Here the input is good, so the taken name is the one reason left to refuse.
        if (targetThere) Write(Target(), "not a collection");
        const std::vector<std::string> before = Listing(Dir());
        QVERIFY(!m_runner->Import({{(Dir() / "in.pot").string()}, "pot", Target()}));
        QCOMPARE(Listing(Dir()), before);
        // Unlike a cancelled import, a refused one has to tell the user, and just once.
        QCOMPARE(int(m_ui->messages.size()), 1);
        QVERIFY(!m_doc->m_bFileSetOpen);
    }

    void onlyOneKindOfInput() {
        Write(Dir() / "a.pot", PotOf(1));
        Write(Dir() / "b.inkml", "<ink/>");
        QCOMPARE(CImportRunner::FormatOf({(Dir() / "a.pot").string()}), std::optional<std::string>("pot"));
        QCOMPARE(CImportRunner::FormatOf({(Dir() / "b.inkml").string()}), std::optional<std::string>("inkml"));
        // The folder now holds both files, a .pot and an .inkml, so no single format fits it.
        QCOMPARE(CImportRunner::FormatOf({Dir().string()}), std::nullopt);
    }

private:
    fs::path Dir() const { return m_dir->path(); }
    std::string Target() const { return (Dir() / "New.IDX").string(); }

    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<CSilentUi> m_ui;
    std::unique_ptr<CReadQTMData_V02Doc> m_doc;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<CImportRunner> m_runner;
};

QTEST_MAIN(TestImportCommand)
#include "test_import_command.moc"
