// The check window's review: the queue's samples in rank order with their
// boxes in colour, decided with one key each, the decisions file beside the
// collection, a deletion and a relabel on disk with their backups, undo; and
// the keyboard of the window whatever control was clicked: Space and Enter
// press no button, the go-to field, Home/End/PageUp/PageDown.

#include <QLabel>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CScriptedUi.h"
#include "CollectionBuilder.h"
#include "check/CShowWordsWindow.h"
#include "collection/Review.h"
#include "document/CReadQTMData_V02Doc.h"

using namespace virko;
using virko::test::TempDir;

namespace {

// Four columns of 460 take 1840 of the 1900 pixels, so a strip stays free on the right where
// OffGrid can put the mouse without hitting a cell.
const QSize kClient(1900, 1000);  // 4 columns, 4 rows of 460 x 220
const QRgb kFirstBox = qRgb(220, 30, 30);
const QRgb kSecondBox = qRgb(0, 150, 60);
const QRgb kFocus = qRgb(0, 90, 220);

// Pixels of the focus colour, or blended from it with the white (antialiased text).
int CountBluish(const QImage& img, const QRect& r) {
    // The thresholds let half-covered text pixels count: kFocus (0, 90, 220) mixed evenly with
    // white is about (127, 172, 237), with blue 110 above red and 65 above green. The box colours
    // fail: kSecondBox has blue exactly 60 above red, which is not more than 60, and less blue
    // than green.
    int n = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 30;
        }
    return n;
}

// What an input method hands a field when the curator has chosen the characters.
void Commit(QWidget* w, const QString& text) {
    // An event with a commit string alone, without preedit text, inserts at the cursor. sendEvent
    // is synchronous, so the field has the text when this returns.
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(w, &e);
}

// Exact matches, unlike CountBluish: antialiased edges do not count, so this suits solid lines and
// not text.
int CountColour(const QImage& img, const QRect& r, QRgb c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += img.pixel(x, y) == c;
    return n;
}

// Owns the check window on the document's behalf. The shells reach the window through this
// pointer, which is null after DestroyCheckWindow.
class CWindowHost : public CScriptedUi {
public:
    void CreateCheckWindow(CReadQTMData_V02Doc& doc) override { window = std::make_unique<CShowWordsWindow>(doc); }
    void DestroyCheckWindow() override { window.reset(); }
    std::unique_ptr<CShowWordsWindow> window;
};

// A file that does not exist reads as an empty string, because inserting from an unopened buffer
// adds nothing. ReadDecisions therefore gives an empty list for it.
std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads the decisions back from disk, one record a line in the order they were written, so the
// tests check what was saved and not what the window remembers.
std::vector<DecisionRecord> ReadDecisions(const std::string& path) {
    std::vector<DecisionRecord> out;
    std::istringstream lines(ReadText(path));
    for (std::string line; std::getline(lines, line);) {
        DecisionRecord r;
        // ParseDecisionLine gives something that tests true when the line does not parse. One such
        // line drops the records before it too, so a count compared afterwards fails instead of
        // passing on part of the file.
        if (ParseDecisionLine(line, r)) return {};
        out.push_back(r);
    }
    return out;
}

// A complete set of n words, each a horizontal stroke (box 0) and a vertical one (box 1).
struct ReviewShell {
    // Declared before the document, which is built with a reference to it; members are destroyed
    // in reverse order, so the host is still there while the document goes.
    CWindowHost host;
    CReadQTMData_V02Doc doc{host};
    TempDir dir;
    std::string index;

    // Even entries read 我们 and odd ones 中国. Queue repeats this rule for its items, so the two must
    // change together.
    explicit ReviewShell(int n) {
        // The host's complaints about its script become failures of the running test. qFail
        // records the failure but does not leave the test function.
        host.fail = [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); };
        std::vector<WordRecord> words;
        for (int i = 0; i < n; ++i)
            words.push_back(test::MakeWord(test::Gbk(i % 2 ? "中国" : "我们"), {{{20, 100}, {120, 100}}, {{200, 60}, {200, 160}}}));
        // The four files share one base name in one folder, which makes them one set.
        index = dir / "TestWord.IDX";
        test::WriteCollection(test::BuildCollection(words), index, dir / "TestWord.DAT");
        // The numbers of a box are its id, top, bottom, left, right and strokes. They leave 5
        // pixels round the ink: stroke 0 runs over x 20 to 120 at y 100, so its box is 95, 105,
        // 15, 125.
        const test::Bytes block = test::SgmWordBytes({{0, 95, 105, 15, 125, {0}}, {1, 55, 165, 195, 205, {1}}});
        std::vector<std::int32_t> offsets;
        test::Bytes sgm;
        for (int i = 0; i < n; ++i) {
            // Taken before the block is appended, so that it is where this word's block begins: 0
            // for the first word, one block length for the second.
            offsets.push_back(static_cast<std::int32_t>(sgm.size()));
            sgm.insert(sgm.end(), block.begin(), block.end());
        }
        test::WriteFile(dir / "TestWord.SDX", test::SdxBytes(offsets));
        test::WriteFile(dir / "TestWord.SGM", sgm);
    }
    // Settles the messages a test scripted last, so a test need not end with its own check.
    ~ReviewShell() { host.VerifyAndClear(); }
    CShowWordsWindow& Window() const { return *host.window; }
    std::string Decisions() const { return DecisionsPathOf(index); }

    // Opens the set and lays the grid out for kClient. False means that the set did not open or
    // the window was not exposed in time; callers wrap it in QVERIFY, since Window() and the pixel
    // checks build on it.
    bool Show() {
        if (!doc.OpenIndexFileAt(index)) return false;
        doc.ShowCheckWindow();
        // ShowCheckWindow may show the window maximized; back to normal first, so that the resize
        // sets its size.
        Window().showNormal();
        Window().resize(kClient);
        Window().ComputeCounts(kClient);
        return QTest::qWaitForWindowExposed(&Window());
    }
    // A queue of these entries, in this order.
    static ReviewQueue Queue(const std::vector<int>& entries) {
        ReviewQueue q;
        // The name of the index file the constructor writes.
        q.index = "TestWord.IDX";
        double score = 1.0;
        for (int e : entries) {
            ReviewItem it;
            // The entry and its number are equal here, as in the set the constructor builds. The
            // erratum line of the relabel test shows both.
            it.entry = e;
            it.idx = e;
            it.text = e % 2 ? "中国" : "我们";
            it.boxes = true;
            // Falls with each item (0.99, 0.98, ...), so the order of the list is also the order
            // of rank.
            it.score = score -= 0.01;
            it.reasons = {{ReviewReason::Label, 1, 1.0, 101}, {ReviewReason::Size, -1, 0.5, 6}};
            q.items.push_back(it);
        }
        return q;
    }
    // Cells are numbered row by row. With 4 columns cell 5 is column 1 of row 1, at x 460 and 220
    // below the top margin.
    QPoint Cell(int i) const {
        const CShowWordsWindow& w = Window();
        return {w.m_nCellWidth * (i % w.m_nColumns), w.m_nTopMargin + w.m_nCellHeight * (i / w.m_nColumns)};
    }
    // RGB32 pixels read back with full alpha, as qRgb builds them, so colours compare with ==.
    QImage Grab() const { return Window().grab().toImage().convertToFormat(QImage::Format_RGB32); }
    void Key(int key, Qt::KeyboardModifiers m = {}) const { QTest::keyClick(&Window(), Qt::Key(key), m); }
    // The mouse off the grid: the key cell shows its focus frame instead of the outline.
    void OffGrid() const {
        QMouseEvent e(QEvent::MouseMove, QPointF(1880, 500), QPointF(Window().mapToGlobal(QPoint(1880, 500))),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Window(), &e);
    }
    // Looks at the file on disk, not at the document. After a 4-byte head each entry takes 13
    // bytes, and bit 0 of its first byte is the deleted mark: entry 7 is at 4 + 13 * 7 = 95.
    bool Deleted(int e) const { return test::ReadFile(index)[4 + 13 * static_cast<std::size_t>(e)] & 0x01; }
};

}  // namespace

// Qt Test runs the slots in the order declared here; a slot ending in _data supplies the rows for
// the one it is named after. Each test builds its own ReviewShell in its own temporary folder, so
// no files pass from one to the next.
class TestCheckReview : public QObject {
    Q_OBJECT

private slots:
    void theGridShowsTheQueueInRankOrderWithItsBoxes();
    void eachKeyDecidesAndMovesOn_data();
    void eachKeyDecidesAndMovesOn();
    void aDeletionIsTheDeletePathAndUndoRestoresIt();
    void aRelabelSavesTheSameInkWithBackupsAndUndoPutsItBack();
    void aReviewGoesOnAnotherDay();
    void fiftySamplesAtMostTwoKeysEach();
    void aDamagedDecisionsFileStopsTheReview();
    void spaceAndEnterPressNoButton();
    void theGoToFieldTakesAPageAnEntryOrAText_data();
    void theGoToFieldTakesAPageAnEntryOrAText();
    void homeEndAndThePageKeys();
};

void TestCheckReview::theGridShowsTheQueueInRankOrderWithItsBoxes() {
    ReviewShell s(20);
    QVERIFY(s.Show());
    // StartReview returns an error or nothing, so the negation means that the review has begun.
    QVERIFY(!s.Window().StartReview(ReviewShell::Queue({7, 2, 12})));
    QCOMPARE(s.Window().m_nEntryCount, 3);
    QCOMPARE(s.Window().m_nPageCount, 1);
    QVERIFY(s.Window().windowTitle().endsWith(QStringLiteral("审阅 0 / 3")));
    QCOMPARE(s.Window().KeyEntry(), 7);
    s.OffGrid();
    const QImage img = s.Grab();
    // Cell 0 is entry 7: its horizontal stroke (box 0) and its vertical one (box 1) each in its colour.
    for (int cell = 0; cell < 3; ++cell) {
        const QPoint o = s.Cell(cell);
        QCOMPARE(img.pixel(o + QPoint(70, 100)), kFirstBox);
        QCOMPARE(img.pixel(o + QPoint(200, 110)), kSecondBox);
    }
    // A fourth cell has nothing.
    QCOMPARE(img.pixel(s.Cell(3) + QPoint(70, 100)), qRgb(255, 255, 255));
    // The focus frame runs inside cell 0, below its text line.
    QVERIFY(CountColour(img, QRect(s.Cell(0) + QPoint(2, 40), QSize(5, 160)), kFocus) > 20);
    // The top 12 rows belong to the text line; a frame drawn there would run through the text.
    QCOMPARE(CountColour(img, QRect(s.Cell(0) + QPoint(0, 0), QSize(460, 12)), kFocus), 0);
    QCOMPARE(CountColour(img, QRect(s.Cell(1), QSize(460, 220)), kFocus), 0);
    s.Window().StopReview();
    QCOMPARE(s.Window().m_nEntryCount, 20);
    // Outside a review the same stroke pixel is plain black again: the box colours belong to the
    // review.
    QCOMPARE(s.Grab().pixel(s.Cell(0) + QPoint(70, 100)), qRgb(0, 0, 0));
}

void TestCheckReview::eachKeyDecidesAndMovesOn_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("category");
    QTest::newRow("3 ambiguous") << int(Qt::Key_3) << "ambiguous";
    QTest::newRow("5 fine") << int(Qt::Key_5) << "fine";
    QTest::newRow("1 segmentation") << int(Qt::Key_1) << "segmentation";
}

void TestCheckReview::eachKeyDecidesAndMovesOn() {
    QFETCH(int, key);
    QFETCH(QString, category);
    ReviewShell s(20);
    QVERIFY(s.Show());
    QVERIFY(!s.Window().StartReview(ReviewShell::Queue({7, 2, 12})));
    // Set up before the key is pressed, because a spy records just the signals sent after it was
    // made.
    QSignalSpy segment(&s.Window(), &CShowWordsWindow::segmentationRequested);
    // Whatever control was clicked before.
    s.host.Expect("已经是第一页了！");
    // The review is on its one page, so the button can only answer with its message. The click
    // matters because the keys after it must still reach the grid.
    QTest::mouseClick(s.Window().PreviousPageButton(), Qt::LeftButton);
    s.host.VerifyAndClear();
    s.Key(Qt::Key_Right);
    QCOMPARE(s.Window().KeyEntry(), 2);
    s.Key(key);
    QCOMPARE(s.Window().KeyEntry(), 12);  // on to the next one undecided
    QVERIFY(s.Window().windowTitle().endsWith(QStringLiteral("审阅 1 / 3")));
    const std::vector<DecisionRecord> d = ReadDecisions(s.Decisions());
    QCOMPARE(d.size(), std::size_t(1));
    QCOMPARE(d[0].entry, 2);
    QCOMPARE(QString(ReviewDecisionName(d[0].category)), category);
    QCOMPARE(d[0].before, std::string("我们"));
    QCOMPARE(d[0].reasons, (std::vector<std::string>{"label", "size"}));
    // Segmentation is the one decision of the three that also asks another window to act; the
    // signal carries the entry, not the cell.
    QCOMPARE(segment.size(), category == "segmentation" ? 1 : 0);
    if (!segment.isEmpty()) QCOMPARE(segment[0][0].toInt(), 2);
    QVERIFY(!s.Deleted(2));
    // The decided cell says so; the others do not.
    s.OffGrid();
    const QImage img = s.Grab();
    // The area lies under the horizontal stroke (y 100) and left of the vertical one (x 200), so
    // no ink falls in it and bluish pixels there come from the decision's mark.
    QVERIFY(CountBluish(img, QRect(s.Cell(1) + QPoint(8, 150), QSize(150, 62))) > 0);
    QCOMPARE(CountBluish(img, QRect(s.Cell(0) + QPoint(8, 150), QSize(150, 62))), 0);
}

void TestCheckReview::aDeletionIsTheDeletePathAndUndoRestoresIt() {
    ReviewShell s(20);
    QVERIFY(s.Show());
    QVERIFY(!s.Window().StartReview(ReviewShell::Queue({7, 2, 12})));
    const test::Bytes before = test::ReadFile(s.index);
    s.host.Expect("请注意！确定删除此数据？", MsgAnswer::No);
    s.Key(Qt::Key_4);
    s.host.VerifyAndClear();
    // Stricter than an empty list: answering No must not even create the file.
    QVERIFY(!std::filesystem::exists(s.Decisions()));  // answered No: nothing decided
    QCOMPARE(s.Window().KeyEntry(), 7);
    s.host.Expect("请注意！确定删除此数据？", MsgAnswer::Yes);
    s.Key(Qt::Key_Delete);  // the Delete key decides the same
    s.host.VerifyAndClear();
    QVERIFY(s.Deleted(7));
    // The backup holds the index as it was just before the deletion rewrote it.
    QCOMPARE(test::ReadFile(s.index + ".bak"), before);
    QCOMPARE(s.Window().KeyEntry(), 2);  // the grid stays the queue's, one on
    QCOMPARE(s.Window().m_nEntryCount, 3);
    QCOMPARE(ReadDecisions(s.Decisions()).at(0).category, ReviewDecision::Remove);
    s.Key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!s.Deleted(7));
    // Undo takes back both the mark in the index and the recorded decision, and the key cell
    // returns to the sample it concerned.
    QVERIFY(ReadDecisions(s.Decisions()).empty());
    QCOMPARE(s.Window().KeyEntry(), 7);
    QVERIFY(s.Window().windowTitle().endsWith(QStringLiteral("审阅 0 / 3")));
}

void TestCheckReview::aRelabelSavesTheSameInkWithBackupsAndUndoPutsItBack() {
    ReviewShell s(20);
    QVERIFY(s.Show());
    QVERIFY(!s.Window().StartReview(ReviewShell::Queue({4, 3})));
    const test::Bytes dat = test::ReadFile(s.dir / "TestWord.DAT");
    CurrentWord was;
    // Decoded before the change, so that the new record's strokes can be compared with the old
    // ones.
    QVERIFY(s.doc.GetCollection().Decode(*s.doc.GetCollection().Entry(4), was) == DatFile::Decode::Ok);
    s.Key(Qt::Key_2);
    QLineEdit* field = s.Window().LabelField();
    QVERIFY(field->isVisible());
    QVERIFY(field->hasFocus());
    QCOMPARE(field->text(), QStringLiteral("我们"));
    // Escape gives up: nothing decided, the keys back on the grid.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    QVERIFY(s.Window().isVisible());
    QVERIFY(!std::filesystem::exists(s.Decisions()));
    s.Key(Qt::Key_2);
    // The field opens with the present text; left in place, it could end up joined with the
    // committed characters.
    field->clear();
    Commit(field, QStringLiteral("人口"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!field->isVisible());
    // A new record of the same ink under the new text; the files' backups kept.
    const Collection& c = s.doc.GetCollection();
    CurrentWord now;
    QVERIFY(c.Decode(*c.Entry(4), now) == DatFile::Decode::Ok);
    QCOMPARE(std::string(reinterpret_cast<const char*>(now.content), now.contentLength), test::Gbk("人口"));
    QCOMPARE(now.strokeCount, was.strokeCount);
    // The lower end of the vertical stroke, the last point of the word: the ink was carried over
    // to its end.
    QCOMPARE(now.strokes[1].points[1].y, was.strokes[1].points[1].y);
    QVERIFY(test::ReadFile(s.dir / "TestWord.DAT").size() > dat.size());
    QCOMPARE(test::ReadFile(s.dir / "TestWord.DAT.bak"), dat);
    QVERIFY(std::filesystem::exists(s.index + ".bak"));
    // Its boxes stay those of its strokes.
    const StoredBoxes boxes = c.BoxesOf(*c.Entry(4), 5, 2, now.strokeCount);
    QCOMPARE(boxes.word.characters.size(), std::size_t(2));
    // The second character still owns stroke 1, the vertical one.
    QCOMPARE(boxes.word.characters[1].strokes, std::vector<std::int32_t>{1});
    const std::vector<DecisionRecord> d = ReadDecisions(s.Decisions());
    QCOMPARE(d.size(), std::size_t(1));
    QCOMPARE(d[0].category, ReviewDecision::Label);
    QCOMPARE(d[0].before, std::string("我们"));
    QCOMPARE(d[0].after, std::string("人口"));
    QCOMPARE(ErratumLine("TestWord.IDX", d[0]),
             std::string(R"({"collection": "TestWord.IDX", "idxNumber": 4, "entry": 4, "category": "label", "before": "我们", "after": "人口", "reasons": ["label", "size"]})"));
    // A later decision on it starts from the new text.
    s.Key(Qt::Key_Left);
    QCOMPARE(s.Window().KeyEntry(), 4);
    s.Key(Qt::Key_3);
    QCOMPARE(ReadDecisions(s.Decisions()).at(1).before, std::string("人口"));
    // The undos run backwards: this one removes the decision of Key_3, the next one the relabel.
    s.Key(Qt::Key_Z, Qt::ControlModifier);
    // Undo: the text as it was, in a record of its own again.
    s.Key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(c.Decode(*c.Entry(4), now) == DatFile::Decode::Ok);
    QCOMPARE(std::string(reinterpret_cast<const char*>(now.content), now.contentLength), test::Gbk("我们"));
    QVERIFY(ReadDecisions(s.Decisions()).empty());
}

void TestCheckReview::aReviewGoesOnAnotherDay() {
    ReviewShell s(20);
    QVERIFY(s.Show());
    QVERIFY(!s.Window().StartReview(ReviewShell::Queue({7, 2, 12, 9})));
    s.Key(Qt::Key_5);
    s.Key(Qt::Key_3);
    s.Window().StopReview();
    // The same queue again: the two decisions are found again in the file beside the collection.
    QVERIFY(!s.Window().StartReview(ReviewShell::Queue({7, 2, 12, 9})));
    QCOMPARE(s.Window().ReviewDecided(), 2);
    QCOMPARE(s.Window().KeyEntry(), 12);  // the first undecided
    QVERIFY(s.Window().windowTitle().endsWith(QStringLiteral("审阅 2 / 4")));
}

void TestCheckReview::fiftySamplesAtMostTwoKeysEach() {
    ReviewShell s(60);
    QVERIFY(s.Show());
    std::vector<int> entries;
    // Entries 59 down to 10 make 50 samples, which at 16 a page need 4 pages.
    for (int e = 59; e >= 10; --e) entries.push_back(e);
    QVERIFY(!s.Window().StartReview(ReviewShell::Queue(entries)));
    QCOMPARE(s.Window().m_nPageCount, 4);
    int keys = 0;
    // One sample in five is a deletion, which costs a second key for its answer: 40 * 1 + 10 * 2 =
    // 60 keys in all, within the limit of 100.
    const int cycle[] = {Qt::Key_5, Qt::Key_3, Qt::Key_5, Qt::Key_1, Qt::Key_4};
    for (int k = 0; k < 50; ++k) {
        const int key = cycle[k % 5];
        // No arrow key is pressed in this loop, so each decision has to bring the next sample,
        // across page ends too.
        QCOMPARE(s.Window().KeyEntry(), entries[static_cast<std::size_t>(k)]);
        if (key == Qt::Key_4) {
            s.host.Expect("请注意！确定删除此数据？", MsgAnswer::Yes);
            ++keys;  // the answer
        }
        s.Key(key);
        ++keys;
        // Checked in each round, so that a question that did not come is reported at its own
        // sample.
        s.host.VerifyAndClear();
    }
    QVERIFY(keys <= 100);
    QCOMPARE(s.Window().ReviewDecided(), 50);
    const std::vector<DecisionRecord> d = ReadDecisions(s.Decisions());
    QCOMPARE(d.size(), std::size_t(50));
    for (int k = 0; k < 50; ++k) {
        QCOMPARE(d[static_cast<std::size_t>(k)].entry, entries[static_cast<std::size_t>(k)]);
        QCOMPARE(s.Deleted(entries[static_cast<std::size_t>(k)]), k % 5 == 4);
    }
}

void TestCheckReview::aDamagedDecisionsFileStopsTheReview() {
    ReviewShell s(20);
    QVERIFY(s.Show());
    // An opening brace alone is no complete record, so the review has to refuse the file.
    test::WriteFile(s.Decisions(), {'{', '\n'});
    const std::optional<Error> e = s.Window().StartReview(ReviewShell::Queue({7, 2}));
    QVERIFY(e);
    QCOMPARE(e->code, ErrorCode::ReviewFileDamaged);
    QVERIFY(!s.Window().InReview());
    QCOMPARE(s.Window().m_nEntryCount, 20);
    // The refused file keeps its bytes, and the grid above still shows the whole collection.
    QCOMPARE(test::ReadFile(s.Decisions()), (test::Bytes{'{', '\n'}));
}

void TestCheckReview::spaceAndEnterPressNoButton() {
    ReviewShell s(40);
    QVERIFY(s.Show());
    for (QPushButton* b : s.Window().findChildren<QPushButton*>()) {
        // A button that takes no focus cannot receive Space or Enter after a click, and without a
        // default button Enter has none to press.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QVERIFY(!b->isDefault());
    }
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    QCOMPARE(s.Window().m_nCurrentPage, 1);
    s.Key(Qt::Key_Space);
    s.Key(Qt::Key_Return);
    QCOMPARE(s.Window().m_nCurrentPage, 1);
    // Enter opens the word of the key cell: none yet; after an arrow, the second cell of the page.
    s.Key(Qt::Key_Right);
    s.Key(Qt::Key_Return);
    // Page 1 starts at entry 16, so its second cell is entry 17.
    QCOMPARE(s.doc.m_nCurrentIndex, 17);
    QCOMPARE(s.Window().m_nCurrentPage, 1);
}

void TestCheckReview::theGoToFieldTakesAPageAnEntryOrAText_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("entry");
    // Pages are typed from 1 and counted from 0: p3 is page 2, whose first entry is 2 * 16 = 32.
    // Entry 37 lies on the same page, since 37 / 16 is 2.
    QTest::newRow("a page") << "p3" << 2 << 32;
    QTest::newRow("an entry") << "37" << 2 << 37;
    // The odd entries read 中国, so the first match after entry 0 is entry 1.
    QTest::newRow("a text, after the current cell") << "中国" << 0 << 1;
}

void TestCheckReview::theGoToFieldTakesAPageAnEntryOrAText() {
    QFETCH(QString, what);
    QFETCH(int, page);
    QFETCH(int, entry);
    ReviewShell s(40);
    QVERIFY(s.Show());
    s.Key(Qt::Key_G, Qt::ControlModifier);
    QVERIFY(s.Window().GoToField()->hasFocus());
    Commit(s.Window().GoToField(), what);
    QTest::keyClick(s.Window().GoToField(), Qt::Key_Return);
    QCOMPARE(s.Window().m_nCurrentPage, page);
    QCOMPARE(s.Window().KeyEntry(), entry);
    // The focus has to leave the field, otherwise the next keys would go into it instead of the
    // grid.
    QVERIFY(!s.Window().GoToField()->hasFocus());
    // Not there: said, and the grid stays.
    s.host.Expect("检索号99不在这里。");
    s.Window().GoTo(QStringLiteral("99"));
    s.host.VerifyAndClear();
    QCOMPARE(s.Window().KeyEntry(), entry);
}

void TestCheckReview::homeEndAndThePageKeys() {
    ReviewShell s(40);  // pages of 16: 0-15, 16-31, 32-39
    QVERIFY(s.Show());
    s.Key(Qt::Key_Right);  // from the first cell, one on
    QCOMPARE(s.Window().KeyEntry(), 1);
    s.Key(Qt::Key_PageDown);
    QCOMPARE(s.Window().m_nCurrentPage, 1);
    QCOMPARE(s.Window().KeyEntry(), 17);  // the same cell of the page
    s.Key(Qt::Key_End);
    QCOMPARE(s.Window().KeyEntry(), 31);
    s.Key(Qt::Key_End);  // again: the last of all
    QCOMPARE(s.Window().KeyEntry(), 39);
    QCOMPARE(s.Window().m_nCurrentPage, 2);
    s.Key(Qt::Key_Home);
    QCOMPARE(s.Window().KeyEntry(), 32);
    // With Control, Home goes to the first entry of the whole collection, not of the page.
    s.Key(Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(s.Window().KeyEntry(), 0);
    s.host.Expect("已经是第一页了！");
    s.Key(Qt::Key_PageUp);
    s.host.VerifyAndClear();
    QCOMPARE(s.Window().m_nCurrentPage, 0);
}

// Makes the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCheckReview)
#include "test_check_review.moc"
