// The writing pad and the add/modify dialog, driven with real mouse and key
// events and an injected clock: what the pad records, the two fields that look
// each other up, the preview, the boxes of a recorded word, and the saves on disk.

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QtTest>

#include <cstring>
#include <filesystem>
#include <functional>

#include "CScriptedUi.h"
#include "CollectionBuilder.h"
#include "MouseSupport.h"
#include "WordViewTestSupport.h"
#include "collection/Validation.h"
#include "document/CReadQTMData_V02Doc.h"
#include "formats/IdxFile.h"
#include "editing/CModifyDlg.h"
#include "editing/CWriteRect.h"
#include "views/CStaticWordView.h"

using namespace virko;
using namespace virko::uitest;
using virko::test::Bytes;
using virko::test::Gbk;
using virko::test::TempDir;

namespace {

// A tick counter the test moves by hand.
class CHandClock : public CClock {
public:
    // Time stands still unless a test adds to now or the code under test sleeps, so the delays a
    // pad records can be compared exactly.
    std::uint32_t TickMs() override { return now; }
    void SleepMs(std::uint32_t ms) override { now += ms; }
    std::uint32_t now = 1000;
};

// A document over a scripted host with a collection of ten words and a sample-words list.
struct Editing {
    // Members are built in the order declared, and doc is made from host, so host has to stand
    // before it. The dialogs are handed doc and the address of clock, so an Editing must outlive
    // the dialogs made from it.
    CScriptedUi host;
    CReadQTMData_V02Doc doc{host};
    CHandClock clock;
    TempDir dir;
    test::CollectionBytes c;

    Editing() {
        // Routes the scripted host's complaints to QtTest, so that a mismatch in the messages
        // fails the running test. qFail records the failure but does not leave the function.
        host.fail = [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); };
        // Line 3 repeats line 1.
        const std::string words = Gbk("我们\r\n中国\r\n人民\r\n中国\r\n大家\r\n");
        test::WriteFile(dir / "VIRKO2008-SampleWords.OSW", Bytes(words.begin(), words.end()));
        doc.LoadSampleWords(dir / "VIRKO2008-SampleWords.OSW");
        std::vector<WordRecord> list;
        // Even entries hold "我们" and odd ones "中国". Their OSW numbers alternate 0 and 1 below,
        // which are the lines of the same two texts in the sample list, so text and number agree
        // for each entry.
        for (int i = 0; i < 10; ++i) list.push_back(test::Word(i % 2 ? "中国" : "我们", 2, 3));
        c = test::BuildCollection(list, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1});
        test::WriteCollection(c, dir / "Set00001.IDX", dir / "Set00001.DAT");
        doc.OpenIndexFileAt(dir / "Set00001.IDX");
    }
    // Messages still expected at the end are checked here, which covers tests that script an
    // answer and do not call VerifyAndClear themselves.
    ~Editing() { host.VerifyAndClear(); }

    // Opens the dialog on an entry of the ten-word set. For Modify the OSW number comes from the
    // entry and the text from its parity, as the constructor laid them out; for Add the number
    // stays -1 and no text is passed.
    std::unique_ptr<CModifyDlg> Dialog(SampleMode mode, int entry) {
        std::optional<std::string> text;
        int osw = -1;
        if (mode == SampleMode::Modify) {
            osw = c.entries[static_cast<std::size_t>(entry)].oswNumber;
            text = Gbk(entry % 2 ? "中国" : "我们");
        }
        auto dlg = std::make_unique<CModifyDlg>(doc, mode, entry, osw, text, nullptr, &clock);
        dlg->show();
        dlg->activateWindow();
        // Focus events are delivered only inside an active window, and the lookups on leaving a
        // field depend on them. On a timeout the failure is recorded and the dialog is still
        // returned.
        if (!QTest::qWaitForWindowActive(dlg.get())) QTest::qFail("the dialog is not active", __FILE__, __LINE__);
        return dlg;
    }
    // Types `text` over what a field holds, and leaves it with Tab.
    static void TypeAndLeave(QLineEdit* edit, const QString& text) {
        Type(edit, text);
        // Tab moves the focus on, and losing the focus is what makes the dialog take the value of
        // the field.
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    // Over what a field holds: letters as keys, Chinese as an input method commits it.
    static void Type(QLineEdit* edit, const QString& text) {
        // An empty text also counts as Latin below and types no keys, so passing QString() simply
        // clears the field after the Backspace.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        bool latin = true;
        // One character at or above 0x80 is enough to send the whole text through the input method
        // path, mixed texts included.
        for (QChar c : text) latin = latin && c.unicode() < 0x80;
        if (latin) {
            QTest::keyClicks(edit, text);
            return;
        }
        // The commit puts the whole string in at once, so the field sees one change and not one
        // for each character.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(edit, &commit);
    }
    // A stroke of `moves` moves, `ms` apart, from `from` to the right.
    void Stroke(CWriteRect* pad, QPoint from, int moves, std::uint32_t ms = 5) {
        // The press records the first point and the release adds none, so a stroke of n moves
        // gives n + 1 points. The clock is stepped before each move only, which makes every delay
        // after the press equal to ms.
        Send(pad, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int k = 1; k <= moves; ++k) {
            clock.now += ms;
            // The height wobbles through 1, 2, 0 as k grows, so neighbouring points differ in y as
            // well as in x.
            Send(pad, QEvent::MouseMove, from + QPoint(4 * k, k % 3), Qt::NoButton, Qt::LeftButton);
        }
        Send(pad, QEvent::MouseButtonRelease, from + QPoint(4 * moves, moves % 3), Qt::LeftButton, Qt::NoButton);
    }
    // A reference to the document's live sample: it changes with each further stroke, and whoever
    // needs an earlier state has to copy it.
    const CurrentWord& Sample() const { return doc.m_newSample; }
};

}  // namespace

// QtTest runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. Each test builds its own Editing, so none depends on what
// another left in the document or on disk.
class TestModifyDialog : public QObject {
    Q_OBJECT

private slots:
    void aDragIsOneStrokeOfEveryPointTimed();
    void aClickIsAOnePointStroke();
    void thePenUpTimeGoesToTheNextStroke();
    void leavingThePadEndsTheStroke();
    void theInkIsDrawnAndRewriteClearsIt();
    void eachMovePaintsItsNewSegmentAtOnce();
    void nothingIsRecordedBeyondTheCapacities();
    void addModeStartsEmpty();
    void aNumberIsTakenWhenTheFieldIsLeft();
    void aTextIsLookedUpWhenTypingPausesAndKeptAsTyped();
    void aNumberThatIsNotAnIntegerIsRefusedWhenTheFieldIsLeft();
    void aTextTooLongIsSaidAsItIsTypedAndRefusedBeforeAnythingIsAsked();
    void modifyModeKeepsTheRecordsTextAndNumber_data();
    void modifyModeKeepsTheRecordsTextAndNumber();
    void enterEscapeAndTheCloseBoxAskWhenInkIsWritten_data();
    void enterEscapeAndTheCloseBoxAskWhenInkIsWritten();
    void theDialogFitsAScreenOf1024By768();
    void aRecordedWordIsSavedWithTheBoxesConfirmedOnItsNewInk();
    void boxesGivenUpWriteNothing();
    void thePreviewFitsAWordIntoAbout240Pixels();
    void saveWantsInkAndAnOswNumber();
    void modifyingSavesBothFiles();
    void addingSavesANewEntry();
    void rewriteKeepsTheTextOfAModifiedSample();
    void cancelWritesNothing();
};

void TestModifyDialog::aDragIsOneStrokeOfEveryPointTimed() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    e.Stroke(dlg->Pad(), QPoint(20, 50), 30);
    const CurrentWord& w = e.Sample();
    QCOMPARE(int(w.strokeCount), 1);
    QCOMPARE(int(w.strokes[0].pointCount), 31);
    QCOMPARE(int(w.pointCount), 31);
    QCOMPARE(int(w.markCount), 31);
    // Each point has one mark, in the order written. The first delay is 0 because nothing came
    // before it; the other thirty are the 5 ms steps of Stroke.
    for (int k = 0; k < 31; ++k) {
        QCOMPARE(int(w.markPointIndex[k]), k);
        QCOMPARE(w.markDelayMs[k], k == 0 ? 0u : 5u);
    }
    // The last x is 20 + 4 * 30 = 140, in the pad's own coordinates.
    QCOMPARE(w.strokes[0].points[30].x, quint16(140));
    QCOMPARE(int(e.doc.m_pad.m_wPadPointCounter), 31);
}

void TestModifyDialog::aClickIsAOnePointStroke() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    Send(dlg->Pad(), QEvent::MouseButtonPress, QPoint(60, 60), Qt::LeftButton, Qt::LeftButton);
    Send(dlg->Pad(), QEvent::MouseButtonRelease, QPoint(60, 60), Qt::LeftButton, Qt::NoButton);
    // A press alone already starts the sample, even though no line can be seen.
    QVERIFY(e.doc.m_pad.Started());
    QCOMPARE(int(e.Sample().strokeCount), 1);
    QCOMPARE(int(e.Sample().pointCount), 1);
    // Nothing shows for it, neither at once nor on a repaint.
    const QImage img = dlg->Pad()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Ink is drawn as segments between points, and one point has no segment.
    QCOMPARE(CountNotWhite(img, img.rect()), 0);
    // Moving over the pad with the button up adds nothing.
    Send(dlg->Pad(), QEvent::MouseMove, QPoint(90, 60), Qt::NoButton, Qt::NoButton);
    QCOMPARE(int(e.Sample().pointCount), 1);
}

void TestModifyDialog::thePenUpTimeGoesToTheNextStroke() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    e.Stroke(dlg->Pad(), QPoint(20, 50), 4);
    e.clock.now += 700;  // the pen is up
    e.Stroke(dlg->Pad(), QPoint(20, 120), 2, 9);
    const CurrentWord& w = e.Sample();
    QCOMPARE(int(w.strokeCount), 2);
    QCOMPARE(int(w.strokes[1].pointCount), 3);
    // The first stroke fills marks 0 to 4, so mark 5 is the press of the second one. It carries
    // the 700 ms spent with the pen up, and mark 6 goes back to the 9 ms between moves.
    QCOMPARE(w.markDelayMs[5], 700u);
    QCOMPARE(int(w.markPointIndex[5]), 5);
    QCOMPARE(w.markDelayMs[6], 9u);
    // The first stroke has 4 + 1 points and the second 2 + 1, which makes 8 marks.
    QCOMPARE(int(w.markCount), 8);
}

void TestModifyDialog::leavingThePadEndsTheStroke() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    CWriteRect* pad = dlg->Pad();
    Send(pad, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    Send(pad, QEvent::MouseMove, QPoint(120, 100), Qt::NoButton, Qt::LeftButton);
    Send(pad, QEvent::MouseMove, QPoint(-30, 100), Qt::NoButton, Qt::LeftButton);  // over the dialog
    // The move to x = -30 lies outside the pad and lifts the pen without a release event.
    QVERIFY(!e.doc.m_pad.PenDown());
    Send(pad, QEvent::MouseMove, QPoint(150, 110), Qt::NoButton, Qt::LeftButton);  // back, button still down
    Send(pad, QEvent::MouseButtonRelease, QPoint(150, 110), Qt::LeftButton, Qt::NoButton);
    // Only the press and the first move count. Coming back with the button held does not resume
    // the stroke or begin another; that takes a new press.
    QCOMPARE(int(e.Sample().pointCount), 2);
    QCOMPARE(int(e.Sample().strokeCount), 1);
}

void TestModifyDialog::theInkIsDrawnAndRewriteClearsIt() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    e.Stroke(dlg->Pad(), QPoint(20, 50), 30);
    QImage img = dlg->Pad()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The first move of the stroke ends at (20 + 4, 50 + 1), so this pixel lies on the line.
    QCOMPARE(img.pixel(24, 51), kBlack);
    // Three columns crossed by a line three pixels wide give about nine black pixels; asking for
    // six leaves room for the slope and the rounded end.
    QVERIFY(CountColour(img, QRect(20, 46, 3, 9), kBlack) >= 6);  // three pixels wide
    QTest::mouseClick(dlg->RewriteButton(), Qt::LeftButton);
    img = dlg->Pad()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(CountNotWhite(img, img.rect()), 0);
    QCOMPARE(int(e.Sample().pointCount), 0);
    // Rewrite resets the state of the pad as well as the picture; otherwise the next press would
    // be taken as a continuation of the old sample.
    QVERIFY(!e.doc.m_pad.Started());
    // The next stroke starts the sample again, its first delay 0.
    e.Stroke(dlg->Pad(), QPoint(20, 50), 1);
    QCOMPARE(e.Sample().markDelayMs[0], 0u);
    QCOMPARE(int(e.Sample().strokeCount), 1);
}

void TestModifyDialog::eachMovePaintsItsNewSegmentAtOnce() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    CWriteRect* pad = dlg->Pad();
    // What the pad holds whenever it paints during the drag.
    struct PaintWatch : QObject {
        const CurrentWord* sample = nullptr;
        QList<int> points;
        QList<QRect> regions;
        // The filter runs before the pad handles the event, so it notes how many points the sample
        // holds at the moment of painting. Returning false lets the paint go on as usual.
        bool eventFilter(QObject*, QEvent* ev) override {
            if (ev->type() == QEvent::Paint) {
                points << sample->pointCount;
                regions << static_cast<QPaintEvent*>(ev)->rect();
            }
            return false;
        }
    } watch;
    watch.sample = &e.Sample();
    // Paints left over from showing the dialog are delivered first, so that they are not counted
    // as part of the drag.
    QCoreApplication::processEvents();
    pad->installEventFilter(&watch);
    Send(pad, QEvent::MouseButtonPress, QPoint(40, 40), Qt::LeftButton, Qt::LeftButton);
    // No event loop runs between this move and the check, so a paint that was merely scheduled
    // would not be seen. The pad has to repaint inside its move handler.
    Send(pad, QEvent::MouseMove, QPoint(80, 60), Qt::NoButton, Qt::LeftButton);
    pad->removeEventFilter(&watch);
    // Painted at once, with the new point in the sample, over the new segment.
    QCOMPARE(watch.points, QList<int>{2});
    // The segment runs from (40, 40) to (80, 60) with both ends included, hence 41 by 21 pixels.
    QVERIFY(watch.regions.front().contains(QRect(40, 40, 41, 21)));
}

void TestModifyDialog::nothingIsRecordedBeyondTheCapacities() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    CWriteRect* pad = dlg->Pad();
    // Each click is a stroke of one point, so the limit of 200 strokes is reached with only 200
    // points, far below the 5000 allowed in total. The x values end at 209, well inside the pad.
    for (int s = 0; s < 200; ++s) {
        Send(pad, QEvent::MouseButtonPress, QPoint(10 + s, 10), Qt::LeftButton, Qt::LeftButton);
        Send(pad, QEvent::MouseButtonRelease, QPoint(10 + s, 10), Qt::LeftButton, Qt::NoButton);
    }
    QCOMPARE(int(e.Sample().strokeCount), 200);
    e.host.Expect("书写的笔划或点太多（最多200笔、每笔最多200个点、总共最多5000个点），多出的部分没有记录！");
    Send(pad, QEvent::MouseButtonPress, QPoint(300, 10), Qt::LeftButton, Qt::LeftButton);  // the 201st stroke
    Send(pad, QEvent::MouseMove, QPoint(310, 10), Qt::NoButton, Qt::LeftButton);
    Send(pad, QEvent::MouseButtonRelease, QPoint(310, 10), Qt::LeftButton, Qt::NoButton);
    // The expectations are settled here, so the press that follows has no message scripted for it.
    e.host.VerifyAndClear();
    Send(pad, QEvent::MouseButtonPress, QPoint(300, 20), Qt::LeftButton, Qt::LeftButton);  // told once only
    QCOMPARE(int(e.Sample().strokeCount), 200);
    // The refused strokes leave no points behind either: the count is still one for each accepted
    // click.
    QCOMPARE(int(e.Sample().pointCount), 200);
}

void TestModifyDialog::addModeStartsEmpty() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("请正确添加样本！"));
    // The position at which the entry will be added is shown but cannot be edited, while -1 stands
    // for an OSW number not chosen yet.
    QCOMPARE(dlg->IdxEdit()->text(), QStringLiteral("3"));
    QVERIFY(!dlg->IdxEdit()->isEnabled());
    QCOMPARE(dlg->OswEdit()->text(), QStringLiteral("-1"));
    QCOMPARE(dlg->ContentEdit()->text(), QString());
    QVERIFY(dlg->OswEdit()->isEnabled() && dlg->ContentEdit()->isEnabled());
    // As large as a cell of the check window, lower when the fields need the room.
    QCOMPARE(dlg->Pad()->size(), QSize(460, 220));
    QCOMPARE(dlg->Pad()->x(), 100);
    QVERIFY(dlg->Pad()->y() >= 250);
}

void TestModifyDialog::aNumberIsTakenWhenTheFieldIsLeft() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    Editing::Type(dlg->OswEdit(), QStringLiteral("2"));
    QCOMPARE(dlg->ContentEdit()->text(), QString());  // nothing looked up while typing
    QTest::keyClick(dlg->OswEdit(), Qt::Key_Tab);
    QCOMPARE(dlg->ContentEdit()->text(), QStringLiteral("人民"));
    QCOMPARE(dlg->m_nOswNumber, 2);
    // A number whose text stands on an earlier line too: the earlier number.
    Editing::TypeAndLeave(dlg->OswEdit(), QStringLiteral("3"));
    QCOMPARE(dlg->OswEdit()->text(), QStringLiteral("1"));
    QCOMPARE(dlg->ContentEdit()->text(), QStringLiteral("中国"));
    // A number outside the list.
    Editing::TypeAndLeave(dlg->OswEdit(), QStringLiteral("5"));
    // The list has five lines, numbered 0 to 4, so 5 is one past the end. The number falls back to
    // -1 and the text of the earlier lookup is cleared.
    QCOMPARE(dlg->OswEdit()->text(), QStringLiteral("-1"));
    QCOMPARE(dlg->ContentEdit()->text(), QString());
    // An empty field is no number yet, and says nothing.
    Editing::TypeAndLeave(dlg->OswEdit(), QString());
    // The field stays empty and is not filled with -1; only the number held by the dialog becomes
    // -1.
    QCOMPARE(dlg->OswEdit()->text(), QString());
    QCOMPARE(dlg->m_nOswNumber, -1);
}

void TestModifyDialog::aTextIsLookedUpWhenTypingPausesAndKeptAsTyped() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    // Letter by letter, as without an input method: kept, no message.
    Editing::Type(dlg->ContentEdit(), QStringLiteral("da"));
    QCOMPARE(dlg->ContentEdit()->text(), QStringLiteral("da"));
    Editing::Type(dlg->ContentEdit(), QStringLiteral("大家"));
    QCOMPARE(dlg->OswEdit()->text(), QStringLiteral("-1"));  // not before the pause
    // This waits in real time, since the hand-moved clock stands still here. The extra 150 ms
    // allow for a late timer.
    QTest::qWait(CModifyDlg::kLookupPauseMs + 150);
    QCOMPARE(dlg->OswEdit()->text(), QStringLiteral("4"));
    // The first characters of a longer word: no number, and the text stays.
    Editing::Type(dlg->ContentEdit(), QStringLiteral("大"));
    // Leaving the field looks the text up at once, without waiting for the pause.
    QTest::keyClick(dlg->ContentEdit(), Qt::Key_Tab);
    QCOMPARE(dlg->OswEdit()->text(), QStringLiteral("-1"));
    QCOMPARE(dlg->ContentEdit()->text(), QStringLiteral("大"));
    // A text on two lines gives the earlier one.
    Editing::TypeAndLeave(dlg->ContentEdit(), QStringLiteral("中国"));
    QCOMPARE(dlg->m_nOswNumber, 1);
}

void TestModifyDialog::aNumberThatIsNotAnIntegerIsRefusedWhenTheFieldIsLeft() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    // Gives the dialog a valid number first, so that the refusal below has something to go back
    // to.
    Editing::TypeAndLeave(dlg->OswEdit(), QStringLiteral("2"));
    Editing::Type(dlg->OswEdit(), QStringLiteral("2x"));  // nothing said while typing
    e.host.VerifyAndClear();
    e.host.Expect("请输入一个整数。");
    QTest::keyClick(dlg->OswEdit(), Qt::Key_Tab);
    e.host.VerifyAndClear();
    // The refused input changes neither field: the number returns to 2 and its text is still the
    // one looked up for 2.
    QCOMPARE(dlg->OswEdit()->text(), QStringLiteral("2"));  // the previous number, written back
    QCOMPARE(dlg->ContentEdit()->text(), QStringLiteral("人民"));
}

void TestModifyDialog::aTextTooLongIsSaidAsItIsTypedAndRefusedBeforeAnythingIsAsked() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    QCOMPARE(dlg->ContentNote()->text(), QString());
    // Eleven Chinese characters at two bytes each in GBK make 22; the limit is counted in bytes,
    // not in characters.
    Editing::Type(dlg->ContentEdit(), QStringLiteral("一二三四五六七八九十百"));  // 22 bytes
    const QString note = QString::fromStdString(ContentTooLongError(22).text);
    QCOMPARE(dlg->ContentNote()->text(), note);
    QVERIFY(dlg->ContentNote()->isVisible());
    // Without ink the save would stop at the missing writing, and the length check would not be
    // reached.
    e.Stroke(dlg->Pad(), QPoint(20, 50), 4);
    // Only the length message is scripted, not the question whether to update, so the refusal has
    // to come before that question.
    e.host.Expect(ContentTooLongError(22).text);
    QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton);
    e.host.VerifyAndClear();
    Editing::Type(dlg->ContentEdit(), QStringLiteral("人民"));
    QCOMPARE(dlg->ContentNote()->text(), QString());
}

// The record's own text and OSW number, whatever the list says of that number.
void TestModifyDialog::modifyModeKeepsTheRecordsTextAndNumber_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("osw");
    QTest::addColumn<QString>("text");
    QTest::newRow("the list's line") << 5 << 1 << QStringLiteral("中国");
    QTest::newRow("a line that differs") << 4 << 1 << QStringLiteral("我们");
    // Number 40 lies far beyond the last line, 4, and must be neither looked up nor replaced with
    // -1.
    QTest::newRow("no such line") << 2 << 40 << QStringLiteral("我们");
}

void TestModifyDialog::modifyModeKeepsTheRecordsTextAndNumber() {
    QFETCH(int, entry);
    QFETCH(int, osw);
    QFETCH(QString, text);
    Editing e;
    const std::string gbk = Gbk(text.toStdString());
    // Built by hand, because Editing::Dialog takes the number from the entry and these rows need
    // numbers that disagree with it.
    auto dlg = std::make_unique<CModifyDlg>(e.doc, SampleMode::Modify, entry, osw, gbk, nullptr, &e.clock);
    dlg->show();
    QCOMPARE(dlg->windowTitle(), QStringLiteral("请正确修改样本！"));
    QCOMPARE(dlg->OswEdit()->text(), QString::number(osw));
    QCOMPARE(dlg->ContentEdit()->text(), text);
    QVERIFY(!dlg->OswEdit()->isEnabled() && !dlg->ContentEdit()->isEnabled());
    QCOMPARE(std::string(reinterpret_cast<const char*>(e.Sample().content), e.Sample().contentLength), gbk);
    e.Stroke(dlg->Pad(), QPoint(20, 50), 5);
    e.host.Expect("确定更新数据？", MsgAnswer::Yes);
    QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton);
    e.host.VerifyAndClear();
    // Going to the entry loads it again from the saved collection, so the text compared is the
    // stored one and not that of the dialog.
    QVERIFY(e.doc.GoToEntry(entry));
    QCOMPARE(std::string(reinterpret_cast<const char*>(e.doc.m_currentWord.content), e.doc.m_currentWord.contentLength),
             gbk);
    // The save keeps the number in the index entry, not the one handed to the dialog: the row for
    // entry 4 passes 1, and the entry still says 0 afterwards.
    QCOMPARE(e.doc.m_currentEntry.oswNumber, e.c.entries[static_cast<std::size_t>(entry)].oswNumber);
}

void TestModifyDialog::enterEscapeAndTheCloseBoxAskWhenInkIsWritten_data() {
    QTest::addColumn<int>("how");  // 0 Enter, 1 Escape, 2 the close box
    QTest::newRow("Enter") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
}

void TestModifyDialog::enterEscapeAndTheCloseBoxAskWhenInkIsWritten() {
    QFETCH(int, how);
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    // Kept as a std::function and not as a plain lambda, because it is assigned again for the
    // second dialog below.
    std::function<void()> leave = [&] {
        // Enter counts as leaving the dialog, like Escape and the close box. It does not save.
        if (how == 0) QTest::keyClick(dlg.get(), Qt::Key_Return);
        else if (how == 1) QTest::keyClick(dlg.get(), Qt::Key_Escape);
        else dlg->close();
    };
    e.Stroke(dlg->Pad(), QPoint(20, 50), 6);
    e.host.Expect("确定取消更新？", MsgAnswer::No);
    leave();
    e.host.VerifyAndClear();
    QVERIFY(dlg->isVisible());
    // Six moves and the press make 7 points, all still there after the answer No.
    QCOMPARE(int(e.Sample().pointCount), 7);  // the ink stays
    e.host.Expect("确定取消更新？", MsgAnswer::Yes);
    leave();
    e.host.VerifyAndClear();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(test::ReadFile(e.dir / "Set00001.IDX"), e.c.idx);
    // Without ink nothing is asked.
    auto empty = e.Dialog(SampleMode::Add, 3);
    leave = [&] { QTest::keyClick(empty.get(), Qt::Key_Escape); };
    leave();
    QVERIFY(!empty->isVisible());
}

void TestModifyDialog::theDialogFitsAScreenOf1024By768() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    // The limit is 1004 by 708, which keeps 20 pixels of the width and 60 of the height free.
    QVERIFY2(dlg->width() <= 1024 - 20 && dlg->height() <= 768 - 60,
             qPrintable(QStringLiteral("%1 x %2").arg(dlg->width()).arg(dlg->height())));
    // geometry() is relative to the parent, so it can be compared with the dialog's rect only for
    // direct children. Hidden ones, such as the box view at this stage, are passed over.
    for (QWidget* w : dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible()) QVERIFY2(dlg->rect().contains(w->geometry()), qPrintable(w->metaObject()->className()));
}

void TestModifyDialog::thePreviewFitsAWordIntoAbout240Pixels() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    // 100 pixels high, ending 10 above the pad, over none of the fields.
    QWidget* preview = dlg->Preview();
    const QRect area = preview->geometry();
    QCOMPARE(area.height(), 100);
    QCOMPARE(area.left(), dlg->Pad()->x());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the first row
    // below it before the gap of 10.
    QCOMPARE(area.bottom() + 1 + 10, dlg->Pad()->y());
    for (QWidget* w : dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != preview && w->isVisible())
            QVERIFY2(!w->geometry().intersects(area), qPrintable(w->metaObject()->className()));
    auto grab = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // An empty text draws nothing.
    QCOMPARE(CountColour(grab(preview), QRect(0, 0, 240, 100), kBlack), 0);
    for (const QString& word : {QStringLiteral("人民"), QStringLiteral("大家")}) {
        Editing::TypeAndLeave(dlg->ContentEdit(), word);
        // The font is asked for after the text is in, so the values measured are those used for
        // this word.
        const QFont f = dlg->PreviewFont();
        const int cell = QFontMetrics(f).height();
        // The line height must come close to the 100 pixels of the preview without passing them,
        // or the characters would be cut off.
        QVERIFY2(cell >= 95 && cell <= 100, qPrintable(QString::number(cell)));
        const int width = QFontMetrics(f).horizontalAdvance(word);
        QVERIFY2(width >= 220 && width <= 260, qPrintable(QString::number(width)));
    }
    // The text shows in the preview, and nothing in the gap between it and the pad.
    QVERIFY(CountColour(grab(preview), QRect(0, 0, 240, 100), kBlack) > 500);
    // The preview ends 11 rows above the top of the pad, counted to its last row. The strip covers
    // the rows from 9 to 2 above the pad, so it touches neither widget.
    const QRect gap(dlg->Pad()->geometry().topLeft() - QPoint(0, 9), QSize(240, 8));
    // The whole dialog is grabbed here, because a picture of the preview alone could not show text
    // that spills out of it.
    QCOMPARE(CountColour(grab(dlg.get()), gap, kBlack), 0);
}

void TestModifyDialog::saveWantsInkAndAnOswNumber() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    // With no ink the save stops before the question, so this message is the only one.
    e.host.Expect("请书写完毕后再进行保存！");
    QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton);
    e.host.VerifyAndClear();
    QCOMPARE(e.host.shown.back().caption, std::string("提示！"));
    e.Stroke(dlg->Pad(), QPoint(20, 50), 10);
    // With ink the question comes first, and the missing number is refused only after Yes.
    // Swapping the two checks would break this script.
    e.host.Expect("确定更新数据？", MsgAnswer::Yes);
    e.host.Expect("请注意输入正确的素材信息！");
    QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton);
    e.host.VerifyAndClear();
    QCOMPARE(e.host.shown.back().caption, std::string(kAppName));
    QVERIFY(dlg->isVisible());
    // The dialog stays open and the index file is byte for byte what the test wrote at the start.
    QCOMPARE(test::ReadFile(e.dir / "Set00001.IDX"), e.c.idx);
}

void TestModifyDialog::modifyingSavesBothFiles() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Modify, 5);
    e.Stroke(dlg->Pad(), QPoint(20, 50), 12);
    e.Stroke(dlg->Pad(), QPoint(20, 120), 3);
    // A copy, since Sample() refers to the document's live sample, which may change once the
    // dialog has saved and closed.
    const CurrentWord written = e.Sample();
    e.host.Expect("确定更新数据？", MsgAnswer::Yes);
    QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton);
    e.host.VerifyAndClear();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(e.doc.m_bCheckWindowShown);
    // The backups hold the bytes from before the save, for both files of the pair.
    QCOMPARE(test::ReadFile(e.dir / "Set00001.IDX.bak"), e.c.idx);
    QCOMPARE(test::ReadFile(e.dir / "Set00001.DAT.bak"), e.c.dat);
    // Read back as virkotool reads it.
    CSilentUi silent;
    // A second document opened from disk shows what was really written, not what the first one
    // still holds in memory.
    CReadQTMData_V02Doc reader(silent);
    QVERIFY(!reader.OpenIndexPath(e.dir / "Set00001.IDX", OpenMode::ReadOnly));
    QVERIFY(reader.GoToEntry(5));
    // The new record starts where the old DAT file ended: a modified word is appended and its
    // index entry pointed at it, not written over the old bytes.
    QCOMPARE(reader.m_currentEntry.datOffset, std::int32_t(e.c.dat.size()));
    QCOMPARE(int(reader.m_currentWord.strokeCount), 2);
    // 12 + 1 points in the first stroke and 3 + 1 in the second make 17.
    QCOMPARE(int(reader.m_currentWord.pointCount), 17);
    // The arrays are compared over their whole size, so the slots beyond the last stroke must
    // match as well as those in use.
    QCOMPARE(std::memcmp(reader.m_currentWord.strokes, written.strokes, sizeof written.strokes), 0);
    QCOMPARE(std::memcmp(reader.m_currentWord.markDelayMs, written.markDelayMs, sizeof written.markDelayMs), 0);
}

void TestModifyDialog::addingSavesANewEntry() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Add, 3);
    // The field is not left and no time passes, so the save itself has to do the pending lookup;
    // with the number still at -1 it would be refused.
    Editing::Type(dlg->ContentEdit(), QStringLiteral("人民"));  // taken at 确定, without a pause
    e.Stroke(dlg->Pad(), QPoint(20, 50), 8);
    e.host.Expect("确定更新数据？", MsgAnswer::Yes);
    QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton);
    QCOMPARE(e.doc.GetCollection().EntryCount(), 11);
    IdxStruct added;
    QVERIFY(IdxFile::ReadEntry(e.doc.GetCollection().IdxBuffer(), std::size_t(e.doc.GetCollection().IdxSize()), 3, added));
    QCOMPARE(added.oswNumber, 2);
    QCOMPARE(added.idxNumber, 3);
    // One added entry makes the index file 13 bytes longer.
    QCOMPARE(test::ReadFile(e.dir / "Set00001.IDX").size(), e.c.idx.size() + 13);
}

void TestModifyDialog::rewriteKeepsTheTextOfAModifiedSample() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Modify, 4);  // "我们"
    e.Stroke(dlg->Pad(), QPoint(20, 50), 5);
    QTest::mouseClick(dlg->RewriteButton(), Qt::LeftButton);
    e.Stroke(dlg->Pad(), QPoint(30, 60), 6);
    e.host.Expect("确定更新数据？", MsgAnswer::Yes);
    QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton);
    QVERIFY(e.doc.GoToEntry(4));
    QCOMPARE(std::string(reinterpret_cast<const char*>(e.doc.m_currentWord.content), e.doc.m_currentWord.contentLength),
             Gbk("我们"));
    // Only the second stroke counts, 6 + 1 points; the six points written before the rewrite are
    // gone, while the text above has survived it.
    QCOMPARE(int(e.doc.m_currentWord.pointCount), 7);
}

void TestModifyDialog::cancelWritesNothing() {
    Editing e;
    auto dlg = e.Dialog(SampleMode::Modify, 2);
    e.Stroke(dlg->Pad(), QPoint(20, 50), 9);
    e.host.Expect("确定取消更新？", MsgAnswer::No);
    QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    QVERIFY(dlg->isVisible());
    e.host.Expect("确定取消更新？", MsgAnswer::Yes);
    QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(test::ReadFile(e.dir / "Set00001.IDX"), e.c.idx);
    QCOMPARE(test::ReadFile(e.dir / "Set00001.DAT"), e.c.dat);
    // A finished save leaves .bak files behind, as modifyingSavesBothFiles checks, so their
    // absence shows that the cancelled dialog did not get that far.
    QVERIFY(!std::filesystem::exists(e.dir / "Set00001.IDX.bak"));
    QVERIFY(!std::filesystem::exists(e.dir / "Set00001.DAT.bak"));
}

namespace {

// A set of three words whose first two have their boxes recorded, and the dialog over it.
struct Recorded {
    Editing e;
    std::string index;
    Bytes sdx, sgm;

    Recorded() {
        std::vector<WordRecord> list;
        for (int i = 0; i < 3; ++i) list.push_back(test::Word(i ? "中国" : "我们", 2, 3));
        const test::CollectionBytes c = test::BuildCollection(list, {0, 1, 1});
        index = e.dir / "TestWord.IDX";
        test::WriteCollection(c, index, e.dir / "TestWord.DAT");
        const Bytes block = test::SgmWordBytes({{0, 10, 14, 10, 12, {0}}, {1, 10, 14, 30, 32, {1}}});
        // Both words use the same block of two boxes. The second block begins where the first
        // ends, which is why its offset in the SDX data is the size of one block.
        sgm = test::Cat({block, block});
        sdx = test::SdxBytes({0, static_cast<std::int32_t>(block.size())}, {0, 1});
        test::WriteFile(e.dir / "TestWord.SDX", sdx);
        test::WriteFile(e.dir / "TestWord.SGM", sgm);
        // The Editing inside has already opened its own ten-word set; this opens the three-word
        // set in its place, once all four files are on disk.
        e.doc.OpenIndexFileAt(index);
    }
    // Modify of entry 1 ("中国"), two strokes written, 确定 asked and answered.
    std::unique_ptr<CModifyDlg> WriteNewInk() {
        auto dlg = std::make_unique<CModifyDlg>(e.doc, SampleMode::Modify, 1, 1, Gbk("中国"), nullptr, &e.clock);
        dlg->show();
        e.Stroke(dlg->Pad(), QPoint(20, 50), 5);
        // The second stroke starts 180 pixels to the right of the first, leaving room to draw a
        // separate box around each.
        e.Stroke(dlg->Pad(), QPoint(200, 60), 5);
        e.host.Expect("确定更新数据？", MsgAnswer::Yes);
        // For a word with recorded boxes this press does not finish the save. The dialog returned
        // is still open and waits for the boxes.
        QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton);
        e.host.VerifyAndClear();
        return dlg;
    }
};

}  // namespace

void TestModifyDialog::aRecordedWordIsSavedWithTheBoxesConfirmedOnItsNewInk() {
    Recorded r;
    auto dlg = r.WriteNewInk();
    // Not saved yet: the new ink is shown with its boxes to confirm.
    QVERIFY(dlg->isVisible());
    QVERIFY(dlg->InBoxMode());
    QVERIFY(dlg->BoxView()->isVisible() && !dlg->Pad()->isVisible());
    // Answering Yes has written nothing to the box index; that waits until the boxes are
    // confirmed.
    QCOMPARE(test::ReadFile(r.e.dir / "TestWord.SDX"), r.sdx);
    const QImage ink = dlg->BoxView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The first stroke was written from (20, 50) to x = 40. The area covers x 15 to 44 and y 40 to
    // 59, so the box view shows the ink at the same place as the pad did.
    QVERIFY(CountNotWhite(ink, QRect(15, 40, 30, 20)) > 0);
    // One box per character, drawn over each stroke with the mouse.
    Drag(dlg->BoxView(), QPoint(10, 40), QPoint(50, 70));
    Drag(dlg->BoxView(), QPoint(190, 40), QPoint(230, 70));
    // "中国" has two characters, so two boxes complete the word.
    QCOMPARE(r.e.doc.Boxes().m_nBoxesDrawn, 2);
    // The same button now confirms the boxes, and the question about updating is not asked a
    // second time.
    QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton);
    QVERIFY(!dlg->isVisible());
    QVERIFY(!r.e.doc.InSampleBoxes());
    QVERIFY(test::ReadFile(r.e.dir / "TestWord.SGM").size() > r.sgm.size());
    QCOMPARE(test::ReadFile(r.e.dir / "TestWord.SGM.bak"), r.sgm);
    std::vector<std::string> findings;
    // The validator goes over the files on disk, and the name of the first check that reports
    // something becomes the failure text.
    ValidateCollection(r.index, {}, [&](const Finding& f) { findings.push_back(f.check); });
    QVERIFY2(findings.empty(), findings.empty() ? "" : findings.front().c_str());
    // Its record points at boxes around its new strokes.
    CSilentUi silent;
    CReadQTMData_V02Doc reader(silent);
    QVERIFY(!reader.OpenIndexPath(r.index, OpenMode::ReadOnly));
    reader.GoToEntry(1);
    QVERIFY(!reader.WordError());
    // The third word has no boxes yet, so the set as a whole still counts as being recorded.
    QCOMPARE(reader.GetCollection().Segmentation(), SegmentationState::Recording);
}

void TestModifyDialog::boxesGivenUpWriteNothing() {
    Recorded r;
    // Copied before any new ink is written, to check at the end that giving up leaves the word on
    // view as it was.
    const CurrentWord shown = r.e.doc.m_currentWord;
    auto dlg = r.WriteNewInk();
    QVERIFY(dlg->InBoxMode());
    // Only one of the two boxes is drawn, so the dialog is left in the middle of the work.
    Drag(dlg->BoxView(), QPoint(10, 40), QPoint(50, 70));
    r.e.host.Expect("确定取消更新？", MsgAnswer::Yes);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    // Escape asks the same question in box mode as it does on the pad.
    r.e.host.VerifyAndClear();
    QVERIFY(!dlg->isVisible());
    QVERIFY(!r.e.doc.InSampleBoxes());
    QCOMPARE(test::ReadFile(r.e.dir / "TestWord.SDX"), r.sdx);
    QCOMPARE(test::ReadFile(r.e.dir / "TestWord.SGM"), r.sgm);
    // Without a backup of the index, the new ink was not saved either: ink and boxes are written
    // together or not at all.
    QVERIFY(!std::filesystem::exists(r.e.dir / "TestWord.IDX.bak"));
    QCOMPARE(std::memcmp(r.e.doc.m_currentWord.strokes, shown.strokes, sizeof shown.strokes), 0);
}

// With Qt Widgets in use this macro creates a QApplication and runs the slots. The generated moc
// file is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestModifyDialog)
#include "test_modify_dialog.moc"
