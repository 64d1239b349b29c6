// Observers: every registered one hears of every change, with flags that say
// what changed, once the change is whole; none is told once it has left.

#include <gtest/gtest.h>

#include <functional>

#include "DocFixture.h"

namespace virko::test {
namespace {

using Observers = DocFixture;

// An observer that runs `act` the first time it is told anything.
class CActingObserver : public CDocumentObserver {
public:
    explicit CActingObserver(std::function<void()> act) : m_act(std::move(act)) {}
    void OnDocumentChanged(DocChanges what) override {
        // Recorded before the action runs, so the notice during which an observer leaves is still
        // counted.
        told.push_back(what);
        // The exchange empties m_act before the call, so the action cannot run a second time, even
        // if it sets off another notice. The function being run lives in the temporary until it
        // returns.
        if (m_act) std::exchange(m_act, nullptr)();
    }
    std::vector<DocChanges> told;

private:
    std::function<void()> m_act;
};

// Everything a user does in one session, as document operations.
void DoEverything(CReadQTMData_V02Doc& doc, CScriptedUi& ui, const std::string& path) {
    ui.ExpectChoice(path);
    doc.OnCommand(ID_OPEN_IDX);
    doc.OnCommand(ID_NEXT_WORD);
    doc.OnCommand(ID_STATIC_DISPLAY);
    doc.OnCommand(ID_DYNAMIC_DISPLAY);
    doc.OnCommand(ID_HIGHLIGHT);
    doc.OnCommand(ID_SEGMENTATION_STATE);
    doc.DrawNextBox(0, 0, 40, 40);
    doc.MoveLastBoxEdge(12, 11);
    doc.ConfirmLastBox(12, 11);
    doc.RebuildBoxes();
    doc.OnCommand(ID_SHOW_CHECK_WINDOW);
    doc.HideCheckWindow();
    doc.GoToEntry(0);
}

TEST_F(Observers, AFifthObserverSeesEveryChange) {
    const auto path = Write("Set00001.IDX", {Word("我们", 2), Word("中国", 3)});
    // Four registered as the main frame registers its panes, and one more.
    CChangeRecorder a(*doc), b(*doc), c(*doc), d(*doc), fifth(*doc);
    DoEverything(*doc, ui, path);

    for (const CChangeRecorder* o : {&a, &b, &c, &d, seen.get()}) EXPECT_EQ(o->changes, fifth.changes);
    ASSERT_EQ(fifth.changes.size(), 14u);
    const std::vector<DocChanges> expected = {
        kWordChanged | kPagesChanged | kCollectionChanged,  // the open: the first word, its pages and boxes at once
        kCheckWindowChanged,                                // the open command hides the check window
        kWordChanged | kPagesChanged,                       // next word
        kDisplayChanged, kDisplayChanged, kHighlightChanged, kSegmentationChanged,
        kBoxesChanged, kBoxesChanged, kBoxesChanged, kBoxesChanged,  // draw, move, confirm, rebuild
        kCheckWindowChanged, kCheckWindowChanged,                    // shown, hidden
        kWordChanged | kPagesChanged,                                // back to the first word
    };
    EXPECT_EQ(fifth.changes, expected);
    EXPECT_EQ(fifth.refills.size(), 3u);
    EXPECT_EQ(fifth.refills[1].contentGbk, Gbk("中国"));
}

TEST_F(Observers, ADecodeAloneRefillsThePagesWithoutARepaint) {
    Open(Write("Set00001.IDX", {Word("我们"), Word("中国")}));
    const std::size_t before = seen->changes.size();
    ASSERT_TRUE(doc->SelectEntry(1));
    doc->DecodeCurrentWord(&doc->m_currentEntry);
    // The count was taken before SelectEntry, so a single new notice also shows that selecting an
    // entry tells observers nothing by itself.
    ASSERT_EQ(seen->changes.size(), before + 1);
    EXPECT_EQ(seen->changes.back(), kPagesChanged);
    EXPECT_EQ(seen->refills.back().contentGbk, Gbk("中国"));
}

// Keeps, for every change it is told, the boxes as they are then, the word's
// count of characters and how many messages had been shown by then.
class CBoxesWhenTold : public CDocumentObserver {
public:
    CBoxesWhenTold(CReadQTMData_V02Doc& doc, const CScriptedUi& ui) : m_doc(doc), m_ui(ui) { m_doc.AddObserver(this); }
    ~CBoxesWhenTold() override { m_doc.RemoveObserver(this); }
    void OnDocumentChanged(DocChanges what) override {
        told.push_back({what, m_doc.Boxes().Snapshot(), CharCountOf(m_doc.m_currentWord), m_ui.shown.size()});
    }
    struct Told {
        DocChanges what;
        BoxSnapshot boxes;
        std::int32_t charCount;
        std::size_t messagesShown;
    };
    std::vector<Told> told;

private:
    CReadQTMData_V02Doc& m_doc;
    const CScriptedUi& m_ui;
};

struct DecodeCase {
    const char* name;
    bool complete;        // a complete set: the words' boxes come from their records
    int damaged;          // the entry whose record (or, in a complete set, block) is damaged; -1 for none
    bool open;            // the word is the first, shown by the open (else the second, gone to)
    const char* message;  // what is said once the word is shown; nullptr for nothing
};

class DecodeTold : public DocFixture, public ::testing::WithParamInterface<DecodeCase> {
protected:
    // 中国人 (three boxes), then 我们 (two): every word has other boxes than the one before.
    std::string WriteSet() {
        const DecodeCase& c = GetParam();
        const std::vector<WordRecord> words{Word("中国人", 3), Word("我们", 3)};
        if (!c.complete) {
            CollectionBytes set = BuildCollection(words);
            if (c.damaged >= 0) set.entries[static_cast<std::size_t>(c.damaged)].datOffset = 99999;
            WriteFile(dir / "Set00001.IDX", IdxBytes(set.entries));
            WriteFile(dir / "Set00001.DAT", set.dat);
            return dir / "Set00001.IDX";
        }
        const auto path = Write("Word.IDX", words);
        std::vector<std::vector<SgmBox>> boxes{{{0, 1, 20, 2, 30, {0}}, {1, 1, 20, 32, 50, {1}}, {2, 1, 20, 52, 70, {2}}},
                                               {{0, 5, 25, 4, 40, {0, 1}}, {1, 5, 25, 44, 60, {2}}}};
        // The second box lists a stroke the word does not have: the first box is loaded, the rest is not.
        if (c.damaged >= 0) boxes[static_cast<std::size_t>(c.damaged)][1].strokes = {7};
        const std::vector<Bytes> blocks{SgmWordBytes(boxes[0]), SgmWordBytes(boxes[1])};
        std::vector<std::int32_t> offsets(8888, 0);
        offsets[1] = static_cast<std::int32_t>(blocks[0].size());
        WriteFile(dir / "Word.SGM", Cat({blocks[0], blocks[1]}));
        WriteFile(dir / "Word.SDX", SdxBytes(offsets, {}, 8888));
        return path;
    }
};

TEST_P(DecodeTold, IsToldOnceWithTheNewWordsBoxesAndSaidAfter) {
    const DecodeCase& c = GetParam();
    const std::string path = WriteSet();
    if (!c.open) Open(path);
    ui.VerifyAndClear();
    const std::size_t messages = ui.shown.size();
    CBoxesWhenTold seenNow(*doc, ui);
    if (c.message) ui.Expect(c.message);
    if (c.open)
        Open(path);
    else
        doc->OnCommand(ID_NEXT_WORD);
    ui.VerifyAndClear();
    ASSERT_EQ(doc->m_nCurrentIndex, c.open ? 0 : 1);
    ASSERT_EQ(ui.shown.size(), messages + (c.message ? 1 : 0));

    std::vector<CBoxesWhenTold::Told> ofTheWord;
    for (const CBoxesWhenTold::Told& t : seenNow.told)
        if (t.what & (kWordChanged | kPagesChanged)) ofTheWord.push_back(t);
    ASSERT_FALSE(ofTheWord.empty());
    EXPECT_EQ(ofTheWord.size(), 1u) << "the word, its pages and its boxes are told of at once";
    EXPECT_EQ(ofTheWord.front().what & (kWordChanged | kPagesChanged), kWordChanged | kPagesChanged);
    for (const CBoxesWhenTold::Told& told : ofTheWord) {
        EXPECT_EQ(told.boxes, doc->Boxes().Snapshot()) << "the boxes told of are the ones shown after";
        EXPECT_EQ(static_cast<std::int32_t>(told.boxes.boxes.size()), told.charCount) << "the new word's boxes, not the last one's";
        EXPECT_EQ(told.messagesShown, messages) << "nothing is said before the word is shown";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, DecodeTold,
    ::testing::Values(
        DecodeCase{"aGoodWord", false, -1, false, nullptr},
        DecodeCase{"aRefusedRecord", false, 1, false, "第2个词组的数据位置（99999）在DAT文件之外，无法显示这个词组！"},
        DecodeCase{"damagedStoredBoxes", true, 1, false, "第2个词组的SGM切分数据已损坏，无法显示切分框！"},
        DecodeCase{"aGoodFirstWord", true, -1, true, nullptr},
        DecodeCase{"aRefusedFirstWord", false, 0, true, "第1个词组的数据位置（99999）在DAT文件之外，无法显示这个词组！"},
        DecodeCase{"damagedStoredBoxesOfTheFirstWord", true, 0, true, "第1个词组的SGM切分数据已损坏，无法显示切分框！"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Observers, RefusedCommandsTellNothing) {
    const std::size_t before = seen->changes.size();
    for (int id : {ID_STATIC_DISPLAY, ID_DYNAMIC_DISPLAY, ID_HIGHLIGHT, ID_SEGMENTATION_STATE, ID_PREVIOUS_WORD,
                   ID_NEXT_WORD, ID_SHOW_CHECK_WINDOW}) {
        ui.Expect("还没打开IDX文件呢!");
        doc->OnCommand(id);
    }
    // The box operations refuse through their results and show no message, unlike the commands
    // above.
    EXPECT_EQ(doc->DrawNextBox(0, 0, 1, 1), BoxDraw::AllDrawn) << "no word, no box";
    EXPECT_FALSE(doc->MoveLastBoxEdge(0, 0));
    EXPECT_FALSE(doc->ConfirmLastBox(0, 0));
    EXPECT_EQ(seen->changes.size(), before);
}

TEST_F(Observers, ALeavingObserverIsToldNothingMore) {
    const auto path = Write("Set00001.IDX", {Word("我们"), Word("中国")});
    Open(path);
    auto late = std::make_unique<CChangeRecorder>(*doc);
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(late->changes.size(), 1u);
    late.reset();  // leaves
    doc->OnCommand(ID_PREVIOUS_WORD);
    doc->OnCommand(ID_HIGHLIGHT);
}

TEST_F(Observers, AnObserverMayLeaveOrArriveWhileBeingTold) {
    Open(Write("Set00001.IDX", {Word("我们"), Word("中国")}));
    CChangeRecorder after(*doc);
    // The action needs the observer's address before the observer exists. The lambda captures this
    // pointer by reference and reads it when it runs, after it has been set.
    CActingObserver* self = nullptr;
    CActingObserver leaver([&] { doc->RemoveObserver(self); });
    self = &leaver;
    CChangeRecorder arrived(*doc);
    // Construction registered it already; it is taken out so that bringer can add it in the middle
    // of a notice.
    doc->RemoveObserver(&arrived);
    CActingObserver bringer([&] { doc->AddObserver(&arrived); });
    doc->AddObserver(&leaver);
    // Registered right after leaver, so if a removal made the round skip an observer, bringer
    // would not run and arrived would miss the second change.
    doc->AddObserver(&bringer);

    doc->OnCommand(ID_HIGHLIGHT);
    EXPECT_EQ(leaver.told.size(), 1u);
    EXPECT_EQ(after.changes.back(), kHighlightChanged) << "the others are told all the same";
    EXPECT_TRUE(arrived.changes.empty()) << "one arriving now hears of the next change";
    doc->OnCommand(ID_HIGHLIGHT);
    EXPECT_EQ(leaver.told.size(), 1u);
    EXPECT_EQ(arrived.changes.size(), 1u);
    doc->RemoveObserver(&arrived);
    // A CActingObserver holds no document to leave, so it must be taken out before it goes out of
    // scope. The other one, leaver, has already removed itself.
    doc->RemoveObserver(&bringer);
}

TEST_F(Observers, TheSameObserverIsRegisteredOnce) {
    Open(Write("Set00001.IDX", {Word("我们")}));
    // The fixture has registered this recorder already. A second entry in the list would deliver
    // the change below twice.
    doc->AddObserver(seen.get());
    const std::size_t before = seen->changes.size();
    doc->OnCommand(ID_HIGHLIGHT);
    EXPECT_EQ(seen->changes.size(), before + 1);
}

}  // namespace
}  // namespace virko::test
