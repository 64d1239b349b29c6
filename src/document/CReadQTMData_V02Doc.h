#pragma once
// The one document: the current word, the display flags, the sample-words
// list and the commands, over one open collection (Collection); the word's
// boxes are edited by its CWordBoxes. Plain C++: the services of the screen
// come through CDocumentUi, and every change is told to the registered
// observers.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BoxEdits.h"
#include "CDocumentObserver.h"
#include "CDocumentUi.h"
#include "CPadRecorder.h"
#include "CWordBoxes.h"
#include "CommandIds.h"
#include "collection/Collection.h"
#include "collection/FileSet.h"
#include "collection/Messages.h"
#include "formats/CurrentWord.h"
#include "formats/SampleWordsFile.h"

namespace virko {

constexpr const char* kAppName = "ReadQTMData_V02";

// What the information and highlight pages show of the current word.
struct PageContents {
    std::string contentGbk;  // the word's text as GBK bytes, up to its first zero byte
    int idxNumber = 0;
    int oswNumber = 0;
    int strokeCount = 0;
    std::vector<std::string> strokeItems;  // UTF-8: " 突显全部笔划！", then "第%2i笔" for 1..strokeCount
};

class CReadQTMData_V02Doc : private CWordBoxes::Listener {
public:
    // Creates the check window (hidden) through `ui`. The sample-words list is
    // loaded separately by LoadSampleWords, so that tools can do without it.
    explicit CReadQTMData_V02Doc(CDocumentUi& ui);
    ~CReadQTMData_V02Doc();
    CReadQTMData_V02Doc(const CReadQTMData_V02Doc&) = delete;
    CReadQTMData_V02Doc& operator=(const CReadQTMData_V02Doc&) = delete;

    // Reads the sample-words list; false, with the list as it was, when it
    // cannot be read. Nothing is shown: the window works without a list, and
    // what needs one says so when it is used.
    bool LoadSampleWords(const std::string& path = kSampleWordsFileName);
    bool HasSampleWords() const { return m_bSampleWordsLoaded; }
    // What the opens ask whether the files may be written; the system's by
    // default. Tests stand in for it where permissions refuse nothing (as root).
    void SetOpenFileOps(CFileOps* ops) { m_pOpenOps = ops; }

    // ---- observers ----
    // An observer stays registered until it removes itself; it must do so before it is destroyed.
    void AddObserver(CDocumentObserver* observer);
    void RemoveObserver(CDocumentObserver* observer);
    // The update of all views: every observer is told what changed.
    void UpdateAllViews(DocChanges what);

    // ---- commands ----
    // Runs a menu command; false when the document has no handler for it.
    bool OnCommand(int id);
    // Check mark of a menu item or toolbar button: the four display switches
    // and the replay speed.
    bool IsChecked(int id) const;

    void OnOpenIndexFile();       // 32773
    void OnStaticDisplay();       // 32774
    void OnDynamicDisplay();      // 32775
    void OnPreviousWord();        // 32777
    void OnNextWord();            // 32778
    void OnHighlight();           // 32787
    void OnSegmentationState();   // 32788
    void ShowCheckWindow();       // 32791
    // The check window was closed: it stays hidden until shown again.
    void HideCheckWindow();

    // ---- opening ----
    // A chosen index file opened, by the application and by tools: the paths
    // derived from `path`, then the collection, then the first word. On
    // success the set is open; on an error the previous set is closed too,
    // except for a name too short to derive from, which changes nothing. An
    // interactive open asks its question and shows its warnings once the set
    // and its first word are shown; the error itself is the caller's to show.
    std::optional<Error> OpenIndexPath(const std::string& path, OpenMode mode = OpenMode::Interactive);
    // A chosen index file opened as the open command opens it (the file
    // dialog's choice, or one named on the command line): OpenIndexPath, its
    // error shown, the check window reset and hidden. False when nothing was opened.
    bool OpenIndexFileAt(const std::string& path);
    // Records the boxes of the current word in the segmentation files: as
    // the next record, or in place of the record the word has (record k is
    // the entry numbered k's). A word past the next one to record is refused
    // with the offer to go to that one. A failure is shown and records nothing.
    bool SaveSegmentation();
    // What went wrong after a write was committed, said once.
    void ShowWriteWarnings();
    // The next (+1) or previous (-1) numbered collection; with no set open it
    // refuses. A neighbour that cannot be opened is said, and the collection
    // open stays as it was: its segmentation, its lock, the word and boxes shown.
    void OpenNeighbourCollection(int step);

    // ---- the current word ----
    bool SelectEntry(std::int32_t i);
    // The entry's word decoded and its boxes built (and loaded from its
    // record), then the pages refilled (kPagesChanged), then what the decode
    // had to say. False when its record was refused, or there is nothing to decode.
    bool DecodeCurrentWord(const CurrentEntry* entry);
    // The one way to another word: current index := i, SelectEntry, the
    // word and its boxes made whole, then one update of all views
    // (kWordChanged | kPagesChanged | also), then the decode's message.
    // Without entries the word is cleared instead. Returns whether entry i was selected.
    bool GoToEntry(std::int32_t i, DocChanges also = 0);
    // Entry i is the word shown (not a sample's ink in its place).
    bool ShowsEntry(std::int32_t i) const {
        return m_bFileSetOpen && !m_pSampleBoxes && m_nCurrentIndex == i && m_nSelectedPosition == i;
    }
    void CloseFileSet();
    // What the pages show of the current word and entry.
    PageContents CurrentPages() const;
    // The message the last decode showed: the refusal of its record, or a
    // warning about its stored boxes; nothing when it went well.
    const std::optional<Error>& WordError() const { return m_wordError; }
    // What the last open had to say without failing: the entries that fit a
    // damaged index, an unfinished save cut off, a damaged SDX not recorded
    // into. An interactive open has shown them as messages too.
    const std::vector<Error>& OpenWarnings() const { return m_openWarnings; }

    // ---- the boxes of the current word ----
    // Their editor: the boxes, the selection, the proposal's confidence, the
    // checks and the block. They change through the operations below, each
    // the editor's of the same name, told to the observers once
    // (kBoxesChanged) when it changed something.
    const CWordBoxes& Boxes() const { return m_boxes; }
    // Discards the boxes and builds n empty ones for the current word (b := 0); nobody is told.
    void BuildSegAreas(std::int32_t n) { m_boxes.BuildSegAreas(n); }
    BoxDraw DrawNextBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    bool MoveLastBoxEdge(std::int32_t x, std::int32_t y) { return BoxesShown(m_boxes.MoveLastBoxEdge(x, y)); }
    bool MoveBoxEdge(std::int32_t k, std::int32_t x, std::int32_t y) { return BoxesShown(m_boxes.MoveBoxEdge(k, x, y)); }
    bool ConfirmLastBox(std::int32_t x, std::int32_t y) { return BoxesShown(m_boxes.ConfirmLastBox(x, y)); }
    bool ConfirmBoxAt(std::int32_t x, std::int32_t y) { return BoxesShown(m_boxes.ConfirmBoxAt(x, y)); }
    // Stroke s into drawn box k (CWordBoxes::MoveStroke): one edit, one undo step.
    bool MoveStrokeToBox(std::int32_t s, std::int32_t k) { return BoxesShown(m_boxes.MoveStroke(s, k)); }
    // Selecting is no edit of the boxes: nothing to undo.
    bool SelectBox(std::int32_t k);
    void RebuildBoxes() {
        m_boxes.RebuildBoxes();
        BoxesShown(true);
    }
    bool ApplyProposedBoxes(const std::vector<std::vector<std::int32_t>>& groups,
                            std::vector<double> confidence = {}, double doubtBelow = 0.0) {
        return BoxesShown(m_boxes.ApplyProposedBoxes(groups, std::move(confidence), doubtBelow));
    }
    // In a complete set, the boxes read from its files are edited as drawn
    // ones once taken up: every box drawn and confirmed, one undo step. Only
    // in segmentation state, with no box drawn and every box read whole.
    bool CanTakeUpStoredBoxes() const;
    bool TakeUpStoredBoxes() { return CanTakeUpStoredBoxes() && BoxesShown(m_boxes.TakeUpBoxes()); }
    // The stored box that holds (x, y) (CWordBoxes::BoxAt), taken up; -1 when
    // there is none or the boxes cannot be taken up.
    std::int32_t TakeUpStoredBoxAt(std::int32_t x, std::int32_t y);
    // Whether the segmentation files hold a record of the current word.
    bool CurrentWordHasRecord() const;
    // The boxes of the current word's record are shown (loaded into the
    // boxes when the word was shown; not those of a sample being boxed).
    bool ShowsRecordedBoxes() const { return m_bRecordShown && !m_pSampleBoxes; }
    // A snapshot of the current word's boxes put back, for an undo: no edit
    // (the listener hears nothing of it), but shown.
    void RestoreBoxes(const BoxSnapshot& snapshot) {
        m_boxes.Restore(snapshot);
        BoxesShown(true);
    }
    // Who hears of each box edit and of the word being replaced; null for nobody.
    void SetBoxEditListener(CBoxEditListener* listener) { m_pBoxEdits = listener; }

    // ---- the writes of the collection ----
    // Each one, when it has written, tells the observers kEntriesChanged.
    // Sets or clears the deleted bit of entry e (Collection::SetDeleted).
    std::optional<Error> SetEntryDeleted(std::int32_t e, bool deleted);
    // Whether entry e is marked deleted; false when there is no such entry.
    bool IsEntryDeleted(std::int32_t e) const { return m_collection->IsDeleted(e); }
    // Saves m_newSample with the text `contentGbk` and, where the word's
    // record needs them (Collection::BoxesForSample), its boxes
    // (Collection::SaveSample).
    std::optional<Error> SaveSample(SampleMode mode, std::int32_t p, std::int32_t osw,
                                       const std::string& contentGbk, const SgmWord* boxes = nullptr);

    // ---- the boxes of a sample, for a save that needs them ----
    // The sample on the pad (m_newSample, with the text `contentGbk`) is the
    // current word for a while, in segmentation state with its ink shown, so
    // that its boxes are drawn, proposed and edited as any word's. False when
    // no set is open or a sample is being boxed already.
    bool BeginSampleBoxes(const std::string& contentGbk);
    // The word, its boxes and the display modes as they were before.
    void EndSampleBoxes();
    bool InSampleBoxes() const { return m_pSampleBoxes != nullptr; }
    // The recogniser's boxes for the current word, where the application has
    // one (SetBoxProposer); false when none were proposed.
    bool ProposeBoxes();
    void SetBoxProposer(CBoxProposer* proposer) { m_pBoxProposer = proposer; }
    // The checks of Ctrl+N before its boxes are recorded: one confirmed box
    // per character, no stroke in two, and a question for each stroke in
    // none. False (said) when the boxes are not to be recorded.
    bool CheckBoxesForRecording();

    // The open collection (or the one that was open last: its paths stay).
    const Collection& GetCollection() const { return *m_collection; }

    // The application's message box: its name as caption, an exclamation icon.
    MsgAnswer AppMessage(const std::string& text, MsgButtons buttons = MsgButtons::Ok);
    MsgAnswer ShowError(const Error& error) { return AppMessage(error.text); }
    CDocumentUi& Ui() { return m_ui; }

    // Display flags.
    bool m_bStaticDisplay = true;
    bool m_bDynamicDisplay = false;
    bool m_bFileSetOpen = false;
    std::atomic<bool> m_bReplayRunning{false};
    bool m_bHighlight = false;
    bool m_bSegmentationState = false;
    // The replay's pauses are the recorded ones divided by this (1, 2, 4 or 8).
    int m_nReplaySpeed = 1;

    // Segmentation drag points in the static view.
    std::int32_t m_nPressX = 0, m_nPressY = 0;
    std::int32_t m_nReleaseX = 0, m_nReleaseY = 0;
    std::int32_t m_nCurrentX = 0, m_nCurrentY = 0;

    CurrentEntry m_currentEntry;
    CurrentWord m_currentWord;
    std::int32_t m_nCurrentIndex = 0;

    bool m_bCheckWindowReady = false;
    bool m_bCheckWindowShown = false;
    // The last decode refused the word's record (damaged or beyond the capacities).
    bool m_bWordRefused = false;
    bool m_bRecordShown = false;  // the current word's record was loaded when it was shown

    // The sample being written on the pad.
    CurrentWord m_newSample;
    SampleWordsFile m_sampleWords;
    std::int32_t m_nSampleWordLines = 0;
    bool m_bSampleWordsLoaded = false;
    CFileOps* m_pOpenOps = nullptr;
    // What the pad captures into m_newSample, with its point counter and ticks.
    CPadRecorder m_pad{m_newSample};

private:
    // A set opened in the place of the open one, which is closed first: the
    // collection's paths, opened, then its first word shown. On an error
    // nothing is open.
    std::optional<Error> OpenFileSet(const FileSet& set, OpenMode mode);
    // Every open of a set: `set` opened into `into`, after the question of a
    // missing SDX file. Nothing else of the document changes.
    OpenOutcome OpenAsking(Collection& into, const FileSet& set, OpenMode mode);
    // The collection just opened as `set` is shown: its first word, then what its open had to say.
    void ShowOpened(const FileSet& set, std::vector<Error> warnings, OpenMode mode);
    // The warnings of the last open, as messages.
    void ShowOpenWarnings();
    // The set is open or not; whenever none is, the check window is hidden.
    void MarkFileSetOpen(bool open);
    // A write of the collection went through: the check window lays itself out again.
    void EntriesWritten();
    // m_newSample's text, cut to its capacity.
    void SetSampleContent(const std::string& contentGbk);
    // The entry's word decoded, its boxes built and loaded from its record,
    // before anyone hears of it; false (nothing changed) when there are no
    // entries to decode.
    bool ReplaceWord(const CurrentEntry& entry);
    // What the decode of the word shown had to say, said; false when its record was refused.
    bool ShowWordError();
    void ToggleDisplay(bool& flag, DocChanges what);
    bool CheckAndRecordSegmentation();
    // Every box drawn, each with the rectangle and strokes of the word's
    // stored record (a complete set): nothing to record.
    bool BoxesAsStored() const;
    // Says which word is recorded next (the entry numbered `next`) and, when
    // the user agrees, makes it the current word.
    void OfferNextToRecord(std::int32_t next);
    std::string CurrentTextUtf8() const;
    void ShowEmptyWord(const CurrentEntry& entry);

    // A box operation done: the observers are told when it changed something.
    bool BoxesShown(bool changed);
    // What the editor tells of its edits: the undo hears of them, the status bar shows the notes.
    void BoxesEdited(BoxEdit what, BoxSnapshot before, BoxSnapshot after) override;
    void EditNote(const std::string& text) override { m_ui.ShowStatus(text); }
    bool WantsEdits() const override { return m_pBoxEdits != nullptr; }
    void WordReplaced();

    CDocumentUi& m_ui;
    CWordBoxes m_boxes{m_currentWord};
    CBoxEditListener* m_pBoxEdits = nullptr;
    CBoxProposer* m_pBoxProposer = nullptr;
    struct SampleBoxesStash;
    std::unique_ptr<SampleBoxesStash> m_pSampleBoxes;
    std::vector<CDocumentObserver*> m_observers;
    std::optional<Error> m_wordError;
    std::vector<Error> m_openWarnings;
    // Position in the index of the entry SelectEntry last copied.
    std::int32_t m_nSelectedPosition = 0;
    // Held through a pointer so that a neighbour opens beside it and takes
    // its place only once open. Never null.
    std::unique_ptr<Collection> m_collection = std::make_unique<Collection>();
    // The set as the open collection was opened (with its segmentation,
    // which Collection::Paths does not tell), to open it again whole.
    FileSet m_openedSet;
};

}  // namespace virko
