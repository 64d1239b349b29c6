// Observers: every registered one hears of every change, with flags that say
// what changed; none is told once it has left.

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
    ASSERT_EQ(fifth.changes.size(), 17u);
    // Flags joined with | arrive in a single notice, so the open's word and collection changes
    // count as one of the 17.
    const std::vector<DocChanges> expected = {
        kPagesChanged, kWordChanged | kCollectionChanged,  // the open: the first word's pages, then the update
        kCheckWindowChanged,                               // the open command hides the check window
        kPagesChanged, kWordChanged,                       // next word
        kDisplayChanged, kDisplayChanged, kHighlightChanged, kSegmentationChanged,
        kBoxesChanged, kBoxesChanged, kBoxesChanged, kBoxesChanged,  // draw, move, confirm, rebuild
        kCheckWindowChanged, kCheckWindowChanged,                    // shown, hidden
        kPagesChanged, kWordChanged,                                 // back to the first word
    };
    EXPECT_EQ(fifth.changes, expected);
    // One refill for each kPagesChanged: the open, the next word and the return to the first.
    // Index 1 is therefore the second word.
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
    // A move sends two notices, first the pages and then the word.
    EXPECT_EQ(late->changes.size(), 2u);
    late.reset();  // leaves
    // The recorder is destroyed by now. If the document still held its pointer, these commands
    // would call into a dead object.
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
