// Record k of the SDX file stays the record of the entry numbered k, in the
// real main frame with its keys: Ctrl+N on a recorded word replaces its boxes
// after asking, a word past the next one to record is refused with the offer
// to go there, and a file another program changed is not written over. In a
// complete set the boxes read are taken up for editing by a click or Tab, and
// edited ones replace the record in the same way.

#include <QtTest>

#include <filesystem>

#include "FrameShell.h"
#include "MouseSupport.h"
#include "WordViewTestSupport.h"
#include "app/CSegmentationAssist.h"
#include "collection/Validation.h"
#include "formats/SgmFile.h"

using namespace virko;
using namespace virko::uitest;
using virko::test::Bytes;
using virko::test::Gbk;
using virko::test::TempDir;

namespace fs = std::filesystem;

namespace {

const char* const kTexts[] = {"我们", "中国", "人民", "词语"};

std::vector<Finding> Findings(const std::string& idx) {
    std::vector<Finding> out;
    ValidateCollection(idx, {}, [&](const Finding& f) { out.push_back(f); });
    return out;
}

// A file's bytes; nothing for a file that is not there.
Bytes Read(const std::string& path) { return fs::exists(path) ? test::ReadFile(path) : Bytes{}; }

QString Describe(const std::vector<Finding>& findings) {
    QStringList l;
    for (const Finding& f : findings) l << QString::fromUtf8(f.check) + QStringLiteral(": ") + QString::fromStdString(f.message);
    return l.join(QStringLiteral("; "));
}

}  // namespace

class TestRecordsInPlace : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nextOnARecordedWordReplacesItsRecord_data();
    void nextOnARecordedWordReplacesItsRecord();
    void aRecordedWordWithoutItsBoxesAsksNothing();
    void aCompleteSetShowsTheReplacedBoxes();
    void recordingPastTheNextWordIsRefused_data();
    void recordingPastTheNextWordIsRefused();
    void aReplacementDoesNotWriteOverAnotherProgram_data();
    void aReplacementDoesNotWriteOverAnotherProgram();
    void aRecordIsReplacedByItsEditedBoxes_data();
    void aRecordIsReplacedByItsEditedBoxes();
    void aCompleteSetIsBrowsedWithoutQuestions();
    void aCompleteSetShownReadOnlyIsBrowsedButNotWritten();

private:
    CReadQTMData_V02Doc& Doc() const { return m_pShell->doc; }
    CScriptedUi& Script() const { return m_pShell->script; }
    void Key(Qt::Key key) { QTest::keyClick(m_pShell->frame.StaticView(), key, Qt::ControlModifier); }
    std::string Path(const char* name) const { return m_dir / name; }
    // One box per stroke of the current word's two, in the order given.
    void Box(bool swapped) {
        const std::vector<std::vector<std::int32_t>> groups =
            swapped ? std::vector<std::vector<std::int32_t>>{{1}, {0}} : std::vector<std::vector<std::int32_t>>{{0}, {1}};
        QVERIFY(Doc().ApplyProposedBoxes(groups));
    }
    // Words 0 .. n-1 recorded with Ctrl+N, one after the other.
    void RecordFirst(int n) {
        for (int i = 0; i < n; ++i) {
            QCOMPARE(Doc().m_nCurrentIndex, i);
            Box(false);
            Key(Qt::Key_N);
        }
        QCOMPARE(Doc().GetCollection().SdxCount(), n);
    }
    // Every word recorded, the set opened again: complete, in segmentation state.
    void MakeComplete() {
        RecordFirst(3);
        Box(false);
        Script().Expect("已经到了最后一个了！");
        Key(Qt::Key_N);
        Script().VerifyAndClear();
        QVERIFY(Doc().OpenIndexFileAt(Path("Word.IDX")));
        QCOMPARE(Doc().GetCollection().Segmentation(), SegmentationState::Complete);
        QVERIFY(Doc().m_bSegmentationState);
        QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
        m_pShell->frame.StaticView()->setFocus();
    }
    // The files after record k was replaced by `block`: the old SGM bytes
    // with the block appended, record k pointed at it, the old files kept as
    // backups, and the collection valid.
    void VerifyReplaced(int k, const Bytes& sdx, const Bytes& sgm, const Bytes& block) {
        Bytes wantSgm = sgm;
        wantSgm.insert(wantSgm.end(), block.begin(), block.end());
        Bytes wantSdx = sdx;
        const Bytes at = test::LE32(static_cast<std::uint32_t>(sgm.size()));
        std::copy(at.begin(), at.end(), wantSdx.begin() + SdxRecordAt(k) + kSdxSgmOffsetAt);
        QVERIFY(Read(Path("Word.SGM")) == wantSgm);
        QVERIFY(Read(Path("Word.SDX")) == wantSdx);
        QVERIFY(Read(Path("Word.SGM.bak")) == sgm);
        QVERIFY(Read(Path("Word.SDX.bak")) == sdx);
        const std::vector<Finding> findings = Findings(Path("Word.IDX"));
        QVERIFY2(findings.empty(), qPrintable(Describe(findings)));
    }
    QWidget* View() const { return m_pShell->frame.StaticView(); }
    QUndoStack& Stack() const { return m_pShell->frame.Assist()->Stack(); }

    TempDir m_dir;
    std::unique_ptr<Shell> m_pShell;
};

void TestRecordsInPlace::init() {
    std::vector<WordRecord> words;
    for (int i = 0; i < 4; ++i)
        words.push_back(test::MakeWord(Gbk(kTexts[i]), {{{static_cast<std::uint16_t>(20 + i), 20}, {40, 40}}, {{60, 20}, {80, static_cast<std::uint16_t>(40 + i)}}}));
    m_pShell = std::make_unique<Shell>();
    QVERIFY(m_pShell->Show());
    QVERIFY(m_pShell->OpenForSegmenting(m_dir, words, {501, 502, 503, 504}));
}

void TestRecordsInPlace::cleanup() { m_pShell.reset(); }

void TestRecordsInPlace::nextOnARecordedWordReplacesItsRecord_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("yes: replaced") << int(MsgAnswer::Yes);
    QTest::newRow("no: nothing changes") << int(MsgAnswer::No);
}

void TestRecordsInPlace::nextOnARecordedWordReplacesItsRecord() {
    QFETCH(int, answer);
    const bool yes = MsgAnswer(answer) == MsgAnswer::Yes;
    RecordFirst(3);
    const Bytes sdx = Read(Path("Word.SDX")), sgm = Read(Path("Word.SGM"));
    const Bytes sdxBak = Read(Path("Word.SDX.bak")), sgmBak = Read(Path("Word.SGM.bak"));

    Key(Qt::Key_P);
    Key(Qt::Key_P);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    Box(true);
    const Bytes block = Doc().Boxes().ToBlock().Encode();
    Script().Expect("检索号为1的词组“中国”已经有切分记录，是否用现在的框替换它？", MsgAnswer(answer));
    Key(Qt::Key_N);
    Script().VerifyAndClear();

    QCOMPARE(Doc().GetCollection().SdxCount(), 3);
    if (!yes) {
        QCOMPARE(Doc().m_nCurrentIndex, 1);
        QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
        QVERIFY(Read(Path("Word.SDX")) == sdx);
        QVERIFY(Read(Path("Word.SGM")) == sgm);
        QVERIFY(Read(Path("Word.SDX.bak")) == sdxBak);
        QVERIFY(Read(Path("Word.SGM.bak")) == sgmBak);
        return;
    }
    QCOMPARE(Doc().m_nCurrentIndex, 2);
    // The old bytes with the block appended, and record 1 pointed at it.
    VerifyReplaced(1, sdx, sgm, block);

    // Opened again, it says nothing and records on after the last record.
    QVERIFY(Doc().OpenIndexFileAt(Path("Word.IDX")));
    QCOMPARE(Doc().GetCollection().SdxCount(), 3);
    VerifyReplaced(1, sdx, sgm, block);
}

void TestRecordsInPlace::aRecordedWordWithoutItsBoxesAsksNothing() {
    RecordFirst(2);
    const Bytes sdx = Read(Path("Word.SDX")), sgm = Read(Path("Word.SGM"));
    // Back over two recorded words and forward again, no box drawn: nothing
    // is asked or written, and the next word to record is reached.
    Key(Qt::Key_P);
    Key(Qt::Key_P);
    Key(Qt::Key_N);
    Key(Qt::Key_N);
    Script().VerifyAndClear();
    QCOMPARE(Doc().m_nCurrentIndex, 2);
    QVERIFY(Read(Path("Word.SDX")) == sdx);
    QVERIFY(Read(Path("Word.SGM")) == sgm);
    // One box of two drawn on a recorded word: the boxes are checked before the question.
    Key(Qt::Key_P);
    Doc().DrawNextBox(0, 0, 460, 220);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 1);
    Script().Expect(MakeError(ErrorCode::BoxCountDiffers).text);
    Key(Qt::Key_N);
    Script().VerifyAndClear();
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    QVERIFY(Read(Path("Word.SDX")) == sdx);
    QVERIFY(Read(Path("Word.SGM")) == sgm);
}

void TestRecordsInPlace::aCompleteSetShowsTheReplacedBoxes() {
    RecordFirst(3);
    Box(false);
    Script().Expect("已经到了最后一个了！");
    Key(Qt::Key_N);  // the last word recorded: every word has its record
    QCOMPARE(Doc().GetCollection().SdxCount(), 4);
    for (int i = 0; i < 3; ++i) Key(Qt::Key_P);
    Box(true);
    Script().Expect("检索号为0的词组“我们”已经有切分记录，是否用现在的框替换它？", MsgAnswer::Yes);
    Key(Qt::Key_N);
    Script().VerifyAndClear();
    QCOMPARE(Doc().m_nCurrentIndex, 1);

    // Opened again the set is complete, and word 0 shows the boxes that replaced its first ones.
    QVERIFY(Doc().OpenIndexFileAt(Path("Word.IDX")));
    QCOMPARE(Doc().GetCollection().Segmentation(), SegmentationState::Complete);
    QVERIFY(!Doc().WordError());
    QCOMPARE(Doc().Boxes().m_pSegAreas[0].UsedStrokes(), 1);
    QCOMPARE(Doc().Boxes().m_pSegAreas[0].m_pStrokeList[0], 1);
    QCOMPARE(Doc().Boxes().m_pSegAreas[1].m_pStrokeList[0], 0);
    Key(Qt::Key_N);
    QVERIFY(!Doc().WordError());
    QCOMPARE(Doc().Boxes().m_pSegAreas[0].m_pStrokeList[0], 0);  // word 1 as first recorded
    const std::vector<Finding> findings = Findings(Path("Word.IDX"));
    QVERIFY2(findings.empty(), qPrintable(Describe(findings)));
}

void TestRecordsInPlace::recordingPastTheNextWordIsRefused_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("yes: goes to the next word to record") << int(MsgAnswer::Yes);
    QTest::newRow("no: stays") << int(MsgAnswer::No);
}

void TestRecordsInPlace::recordingPastTheNextWordIsRefused() {
    QFETCH(int, answer);
    RecordFirst(1);
    const Bytes sdx = Read(Path("Word.SDX")), sgm = Read(Path("Word.SGM"));
    // Past word 1 without recording it.
    m_pShell->frame.CommandAction(ID_SEGMENTATION_STATE)->trigger();
    Key(Qt::Key_N);
    Key(Qt::Key_N);
    m_pShell->frame.CommandAction(ID_SEGMENTATION_STATE)->trigger();
    QCOMPARE(Doc().m_nCurrentIndex, 3);
    Box(false);
    Script().Expect(
        "切分记录要按词组的顺序保存，这个词组前面还有没保存切分的词组！下一个要保存的是检索号为1的词组“中国”，是否转到它？",
        MsgAnswer(answer));
    Key(Qt::Key_N);
    Script().VerifyAndClear();
    QCOMPARE(Doc().m_nCurrentIndex, MsgAnswer(answer) == MsgAnswer::Yes ? 1 : 3);
    QCOMPARE(Doc().GetCollection().SdxCount(), 1);
    QVERIFY(Read(Path("Word.SDX")) == sdx);
    QVERIFY(Read(Path("Word.SGM")) == sgm);
    if (MsgAnswer(answer) == MsgAnswer::No) return;
    // There it is recorded as record 1.
    Box(false);
    Key(Qt::Key_N);
    QCOMPARE(Doc().GetCollection().SdxCount(), 2);
    QCOMPARE(Doc().m_nCurrentIndex, 2);
    const std::vector<Finding> findings = Findings(Path("Word.IDX"));
    QVERIFY2(findings.empty(), qPrintable(Describe(findings)));
}

void TestRecordsInPlace::aReplacementDoesNotWriteOverAnotherProgram_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("SGM grown") << "Word.SGM";
    QTest::newRow("SDX grown") << "Word.SDX";
}

void TestRecordsInPlace::aReplacementDoesNotWriteOverAnotherProgram() {
    QFETCH(QString, file);
    RecordFirst(2);
    Key(Qt::Key_P);
    Key(Qt::Key_P);
    Box(true);
    Bytes changed = Read(m_dir / file.toStdString());
    changed.push_back(0);
    test::WriteFile(m_dir / file.toStdString(), changed);
    const Bytes sdx = Read(Path("Word.SDX")), sgm = Read(Path("Word.SGM"));
    const Bytes sdxBak = Read(Path("Word.SDX.bak")), sgmBak = Read(Path("Word.SGM.bak"));

    Script().Expect("检索号为0的词组“我们”已经有切分记录，是否用现在的框替换它？", MsgAnswer::Yes);
    Script().Expect(FileChangedError(m_dir / file.toStdString()).text);
    Key(Qt::Key_N);
    Script().VerifyAndClear();
    QCOMPARE(Doc().m_nCurrentIndex, 0);
    QVERIFY(Read(Path("Word.SDX")) == sdx);
    QVERIFY(Read(Path("Word.SGM")) == sgm);
    QVERIFY(Read(Path("Word.SDX.bak")) == sdxBak);
    QVERIFY(Read(Path("Word.SGM.bak")) == sgmBak);
}

void TestRecordsInPlace::aRecordIsReplacedByItsEditedBoxes_data() {
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("byMouse");
    QTest::addColumn<int>("answer");
    QTest::newRow("complete, an edge moved, yes") << true << true << int(MsgAnswer::Yes);
    QTest::newRow("complete, an edge moved, no") << true << true << int(MsgAnswer::No);
    QTest::newRow("complete, boxes made anew, yes") << true << false << int(MsgAnswer::Yes);
    QTest::newRow("being recorded, an edge moved, yes") << false << true << int(MsgAnswer::Yes);
    QTest::newRow("being recorded, an edge moved, no") << false << true << int(MsgAnswer::No);
}

void TestRecordsInPlace::aRecordIsReplacedByItsEditedBoxes() {
    QFETCH(bool, complete);
    QFETCH(bool, byMouse);
    QFETCH(int, answer);
    const bool yes = MsgAnswer(answer) == MsgAnswer::Yes;
    const int records = complete ? 4 : 3;
    if (complete) {
        MakeComplete();
        Key(Qt::Key_N);  // word 1, its boxes as recorded: nothing asked
    } else {
        RecordFirst(3);
        Key(Qt::Key_P);  // back to word 1: its recorded boxes are shown
        Key(Qt::Key_P);
        m_pShell->frame.StaticView()->setFocus();
    }
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    QVERIFY(Doc().ShowsRecordedBoxes());
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    QCOMPARE(Doc().Boxes().m_pSegAreas[0].UsedStrokes(), 1);
    {  // drawn in the colours of recorded boxes, green then blue
        const CRect r0 = Doc().Boxes().m_pSegAreas[0], r1 = Doc().Boxes().m_pSegAreas[1];
        const QImage img = View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(img.pixel(r0.left, (r0.top + r0.bottom) / 2), qRgb(0, 255, 0));
        QCOMPARE(img.pixel(r1.right - 1, (r1.top + r1.bottom) / 2), qRgb(0, 0, 255));
    }
    const Bytes sdx = Read(Path("Word.SDX")), sgm = Read(Path("Word.SGM"));
    const std::int32_t top = Doc().Boxes().m_pSegAreas[0].top;
    if (byMouse) {
        // A click in the first stored box takes the record's boxes up and selects it;
        // its top edge is moved up and the box confirmed.
        const CWordSegArea& b = Doc().Boxes().m_pSegAreas[0];
        const QPoint inside((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        Click(View(), inside, Qt::LeftButton);
        QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
        QCOMPARE(Doc().Boxes().SelectedBox(), 0);
        Click(View(), QPoint(inside.x(), top - 5), Qt::RightButton);
        QCOMPARE(Doc().Boxes().m_pSegAreas[0].top, top - 5);
        DoubleClick(View(), inside, Qt::LeftButton);
        QCOMPARE(int(Doc().Boxes().m_pCharState[0]), 1);
    } else {
        Box(true);
    }
    const SgmWord edited = Doc().Boxes().ToBlock();
    const Bytes block = edited.Encode();
    Script().Expect("检索号为1的词组“中国”已经有切分记录，是否用现在的框替换它？", MsgAnswer(answer));
    Key(Qt::Key_N);
    Script().VerifyAndClear();
    QCOMPARE(Doc().GetCollection().SdxCount(), records);
    if (!yes) {
        QCOMPARE(Doc().m_nCurrentIndex, 1);
        QCOMPARE(Doc().Boxes().m_pSegAreas[0].top, top - 5);
        QVERIFY(Read(Path("Word.SDX")) == sdx);
        QVERIFY(Read(Path("Word.SGM")) == sgm);
        return;
    }
    QCOMPARE(Doc().m_nCurrentIndex, 2);
    VerifyReplaced(1, sdx, sgm, block);

    // Back on the word, and after the set is opened again, the new boxes are shown.
    const auto shown = [this, &edited] {
        QVERIFY(!Doc().WordError());
        for (int k = 0; k < 2; ++k) {
            const SgmCharacter& c = edited.characters[static_cast<std::size_t>(k)];
            const CWordSegArea& b = Doc().Boxes().m_pSegAreas[k];
            QCOMPARE((std::vector<std::int32_t>{b.left, b.top, b.right, b.bottom}),
                     (std::vector<std::int32_t>{c.left, c.top, c.right, c.bottom}));
            QCOMPARE(std::vector<std::int32_t>(b.m_pStrokeList, b.m_pStrokeList + b.UsedStrokes()), c.strokes);
        }
    };
    Key(Qt::Key_P);
    shown();
    Key(Qt::Key_N);  // as recorded now: nothing asked
    Script().VerifyAndClear();
    QVERIFY(Doc().OpenIndexFileAt(Path("Word.IDX")));
    QCOMPARE(Doc().GetCollection().Segmentation(), complete ? SegmentationState::Complete : SegmentationState::Recording);
    Doc().GoToEntry(1);
    shown();
}

void TestRecordsInPlace::aCompleteSetIsBrowsedWithoutQuestions() {
    MakeComplete();
    const Bytes sdx = Read(Path("Word.SDX")), sgm = Read(Path("Word.SGM"));
    const Bytes sdxBak = Read(Path("Word.SDX.bak")), sgmBak = Read(Path("Word.SGM.bak"));
    const auto unchanged = [&] {
        Script().VerifyAndClear();
        QVERIFY(Read(Path("Word.SDX")) == sdx);
        QVERIFY(Read(Path("Word.SGM")) == sgm);
        QVERIFY(Read(Path("Word.SDX.bak")) == sdxBak);
        QVERIFY(Read(Path("Word.SGM.bak")) == sgmBak);
    };
    for (int i = 1; i < 4; ++i) {
        Key(Qt::Key_N);
        QCOMPARE(Doc().m_nCurrentIndex, i);
    }
    unchanged();
    Key(Qt::Key_P);
    // Tab takes the record's boxes up, as one step to undo, and selects the first.
    QTest::keyClick(View(), Qt::Key_Tab);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    QCOMPARE(Doc().Boxes().SelectedBox(), 0);
    QCOMPARE(m_pShell->frame.CommandAction(ID_UNDO_BOXES)->text(), QStringLiteral("撤销 编辑记录的框"));
    // Its outline is shown over the stored boxes' colours.
    const CRect b = Doc().Boxes().m_pSegAreas[0];  // the boxes are made anew with each word
    const QImage img = View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(CountColour(img, QRect(b.left - 3, b.top - 3, b.right - b.left + 7, b.bottom - b.top + 7), qRgb(255, 128, 0)) > 0);
    Key(Qt::Key_N);  // taken up, not changed: nothing to record
    QCOMPARE(Doc().m_nCurrentIndex, 3);
    unchanged();
    // Changed and changed back: nothing to record either.
    Key(Qt::Key_P);
    QTest::keyClick(View(), Qt::Key_Tab);
    Click(View(), QPoint((b.left + b.right) / 2, b.top - 6), Qt::RightButton);
    QCOMPARE(Doc().Boxes().m_pSegAreas[0].top, b.top - 6);
    QCOMPARE(int(Doc().Boxes().m_pCharState[0]), 0);
    Key(Qt::Key_Z);
    QCOMPARE(m_pShell->frame.CommandAction(ID_UNDO_BOXES)->text(), QStringLiteral("撤销 编辑记录的框"));
    Key(Qt::Key_N);
    QCOMPARE(Doc().m_nCurrentIndex, 3);
    unchanged();
}

void TestRecordsInPlace::aCompleteSetShownReadOnlyIsBrowsedButNotWritten() {
    MakeComplete();
    const Bytes sdx = Read(Path("Word.SDX")), sgm = Read(Path("Word.SGM"));
    // A second window on the same set: read-only while the first holds it.
    CScriptedUi ui;
    CReadQTMData_V02Doc second(ui);
    ui.Expect(ReadOnlyError(Path("Word.IDX")).text);
    QVERIFY(second.OpenIndexFileAt(Path("Word.IDX")));
    QVERIFY(second.GetCollection().IsReadOnly());
    QCOMPARE(second.GetCollection().Segmentation(), SegmentationState::Complete);
    second.OnCommand(ID_SEGMENTATION_STATE);
    QVERIFY(second.m_bSegmentationState);
    second.OnCommand(ID_NEXT_WORD);  // nothing edited: it goes on
    QCOMPARE(second.m_nCurrentIndex, 1);
    QVERIFY(second.ApplyProposedBoxes({{1}, {0}}));
    ui.Expect(ReadOnlyError(Path("Word.IDX")).text);
    second.OnCommand(ID_NEXT_WORD);
    ui.VerifyAndClear();
    QCOMPARE(second.m_nCurrentIndex, 1);
    QVERIFY(Read(Path("Word.SDX")) == sdx);
    QVERIFY(Read(Path("Word.SGM")) == sgm);
}

QTEST_MAIN(TestRecordsInPlace)
#include "test_records_in_place.moc"
