#include "CReadQTMData_V02Doc.h"

#include <algorithm>

#include "formats/FileIo.h"
#include "formats/GbkCodec.h"
#include "formats/SgmFile.h"

namespace virko {

// What boxing a sample puts aside, to be put back.
struct CReadQTMData_V02Doc::SampleBoxesStash {
    CurrentEntry entry;
    CurrentWord word;
    BoxSnapshot boxes;
    // The position of the stashed entry in the index (m_nSelectedPosition), not the selected box;
    // the box selection is dropped when the word comes back.
    std::int32_t selected = 0;
    bool segmentation = false, staticDisplay = true, highlight = false;
};

CReadQTMData_V02Doc::CReadQTMData_V02Doc(CDocumentUi& ui) : m_ui(ui) {
    m_boxes.SetListener(this);
    m_ui.CreateCheckWindow(*this);
    m_bCheckWindowReady = false;
}

CReadQTMData_V02Doc::~CReadQTMData_V02Doc() { m_ui.DestroyCheckWindow(); }

bool CReadQTMData_V02Doc::LoadSampleWords(const std::string& path) {
    SampleWordsFile list;
    if (!list.Load(path)) return false;
    m_sampleWords = std::move(list);
    m_nSampleWordLines = m_sampleWords.LineCount();
    m_bSampleWordsLoaded = true;
    return true;
}

MsgAnswer CReadQTMData_V02Doc::AppMessage(const std::string& text, MsgButtons buttons) {
    return m_ui.ShowMessage({text, kAppName, MsgIcon::Exclamation, buttons});
}

// ---- observers ----

void CReadQTMData_V02Doc::AddObserver(CDocumentObserver* observer) {
    // Null and repeated registrations are ignored, so an observer is told once per change. The
    // list holds plain pointers and owns nothing: an observer must be removed before it is
    // destroyed.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CReadQTMData_V02Doc::RemoveObserver(CDocumentObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void CReadQTMData_V02Doc::UpdateAllViews(DocChanges what) {
    // An observer may register or leave while it is told: tell the ones
    // registered now that are still registered when their turn comes.
    const std::vector<CDocumentObserver*> now = m_observers;
    // The loop walks the copy, because a handler that adds or removes an observer would invalidate
    // iterators into m_observers. An observer added during the round first hears of the next
    // change.
    for (CDocumentObserver* o : now) {
        if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end()) o->OnDocumentChanged(what);
    }
}

// ---- commands ----

namespace {

// Every command of the document, with its handler and the flag its check mark shows.
struct CommandEntry {
    int id;
    void (CReadQTMData_V02Doc::*handler)();
    // Null for a command without a check mark; IsChecked tests for that before it reads the flag.
    bool CReadQTMData_V02Doc::*checked;
};

// OnCommand and IsChecked both look here, so a new command needs just one row. Replay speeds have
// no row; they are resolved through ReplaySpeedOf, where 0 means that the id is no speed.
constexpr CommandEntry kCommands[] = {
    {ID_OPEN_IDX, &CReadQTMData_V02Doc::OnOpenIndexFile, nullptr},
    {ID_STATIC_DISPLAY, &CReadQTMData_V02Doc::OnStaticDisplay, &CReadQTMData_V02Doc::m_bStaticDisplay},
    {ID_DYNAMIC_DISPLAY, &CReadQTMData_V02Doc::OnDynamicDisplay, &CReadQTMData_V02Doc::m_bDynamicDisplay},
    {ID_PREVIOUS_WORD, &CReadQTMData_V02Doc::OnPreviousWord, nullptr},
    {ID_NEXT_WORD, &CReadQTMData_V02Doc::OnNextWord, nullptr},
    {ID_HIGHLIGHT, &CReadQTMData_V02Doc::OnHighlight, &CReadQTMData_V02Doc::m_bHighlight},
    {ID_SEGMENTATION_STATE, &CReadQTMData_V02Doc::OnSegmentationState, &CReadQTMData_V02Doc::m_bSegmentationState},
    {ID_SHOW_CHECK_WINDOW, &CReadQTMData_V02Doc::ShowCheckWindow, nullptr},
};

const CommandEntry* FindCommand(int id) {
    for (const CommandEntry& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

// Returns whether the id belongs to the document, not whether the command succeeded: a handler
// that only showed an error still gives true.
bool CReadQTMData_V02Doc::OnCommand(int id) {
    if (const CommandEntry* c = FindCommand(id)) {
        (this->*(c->handler))();
        return true;
    }
    if (const int speed = ReplaySpeedOf(id)) {
        m_nReplaySpeed = speed;  // from the next replay on
        return true;
    }
    return false;
}

bool CReadQTMData_V02Doc::IsChecked(int id) const {
    if (const CommandEntry* c = FindCommand(id)) return c->checked && this->*(c->checked);
    return ReplaySpeedOf(id) != 0 && ReplaySpeedOf(id) == m_nReplaySpeed;
}

// `flag` refers to a member of the document, so the switch is made before the observers read it.
// Without an open set the flag keeps its value and only the message appears. The flags are
// independent: switching static display on does not switch dynamic display off.
void CReadQTMData_V02Doc::ToggleDisplay(bool& flag, DocChanges what) {
    if (!m_bFileSetOpen) {
        ShowError(MakeError(ErrorCode::NoSetOpen));
        return;
    }
    flag = !flag;
    UpdateAllViews(what);
}

void CReadQTMData_V02Doc::OnStaticDisplay() { ToggleDisplay(m_bStaticDisplay, kDisplayChanged); }
void CReadQTMData_V02Doc::OnDynamicDisplay() { ToggleDisplay(m_bDynamicDisplay, kDisplayChanged); }
void CReadQTMData_V02Doc::OnHighlight() { ToggleDisplay(m_bHighlight, kHighlightChanged); }
void CReadQTMData_V02Doc::OnSegmentationState() { ToggleDisplay(m_bSegmentationState, kSegmentationChanged); }

void CReadQTMData_V02Doc::ShowCheckWindow() {
    if (!m_bFileSetOpen) {
        ShowError(MakeError(ErrorCode::NoSetOpen));
        return;
    }
    m_bCheckWindowShown = true;
    UpdateAllViews(kCheckWindowChanged);
}

void CReadQTMData_V02Doc::HideCheckWindow() {
    m_bCheckWindowShown = false;
    UpdateAllViews(kCheckWindowChanged);
}

void CReadQTMData_V02Doc::OnOpenIndexFile() {
    const auto chosen = m_ui.ChooseIndexFile({"*.IDX", "WordOffset.IDX", Text(QT_TRANSLATE_NOOP("Messages", "IDX文件(*.IDX)|*.IDX"))});
    if (chosen) {
        OpenIndexFileAt(*chosen);
        return;
    }
    // Whatever the outcome, the check window starts again.
    m_bCheckWindowReady = false;
    HideCheckWindow();
}

// ---- opening ----

bool CReadQTMData_V02Doc::OpenIndexFileAt(const std::string& path) {
    const auto error = OpenIndexPath(path, OpenMode::Interactive);
    if (error) ShowError(*error);
    m_bCheckWindowReady = false;
    HideCheckWindow();
    return !error;
}

std::optional<Error> CReadQTMData_V02Doc::OpenIndexPath(const std::string& path, OpenMode mode) {
    if (auto refusal = IndexNameRefusal(path)) return refusal;
    auto error = OpenFileSet(DeriveFileSet(path, m_collection->Paths()), mode);
    if (error) MarkFileSetOpen(false);
    return error;
}

std::optional<Error> CReadQTMData_V02Doc::OpenFileSet(const FileSet& set, OpenMode mode) {
    m_openWarnings.clear();
    CloseFileSet();
    m_bFileSetOpen = false;
    OpenOutcome opened = OpenAsking(*m_collection, set, mode);
    if (opened.error) return opened.error;
    ShowOpened(set, std::move(opened.warnings), mode);
    return std::nullopt;
}

OpenOutcome CReadQTMData_V02Doc::OpenAsking(Collection& into, const FileSet& set, OpenMode mode) {
    OpenRequest request{set, mode, false, m_pOpenOps};
    OpenOutcome opened = into.Open(request);
    if (opened.sdxMissing && mode == OpenMode::Interactive &&
        AppMessage(Text(text::kCreateSdx), MsgButtons::OkCancel) == MsgAnswer::Ok) {
        request.createSdx = true;
        opened = into.Open(request);
    }
    return opened;
}

void CReadQTMData_V02Doc::ShowOpened(const FileSet& set, std::vector<Error> warnings, OpenMode mode) {
    m_openedSet = set;
    m_openWarnings = std::move(warnings);
    // Open before anyone hears of it; what the open had to say once all is shown.
    m_bFileSetOpen = true;
    m_bCheckWindowReady = false;
    GoToEntry(0, kCollectionChanged);
    if (mode == OpenMode::Interactive) ShowOpenWarnings();
}

void CReadQTMData_V02Doc::ShowOpenWarnings() {
    for (const Error& w : m_openWarnings) ShowError(w);
}

void CReadQTMData_V02Doc::MarkFileSetOpen(bool open) {
    m_bFileSetOpen = open;
    // The window is hidden only if it was shown, which spares the observers a notification that
    // changes nothing.
    if (!open && m_bCheckWindowShown) HideCheckWindow();
}

// ---- current word ----

bool CReadQTMData_V02Doc::SelectEntry(std::int32_t i) {
    if (!m_collection->DatBuffer()) return false;
    const std::optional<IdxStruct> entry = m_collection->Entry(i);
    if (!entry) return false;
    m_currentEntry = *entry;
    m_nSelectedPosition = i;
    return true;
}

bool CReadQTMData_V02Doc::GoToEntry(std::int32_t i, DocChanges also) {
    EndSampleBoxes();
    m_nCurrentIndex = i;
    const bool selected = SelectEntry(i);
    bool replaced = true;
    if (selected || (m_collection->EntryCount() > 0 && m_collection->IdxBuffer()))
        replaced = ReplaceWord(m_currentEntry);
    else
        ShowEmptyWord(CurrentEntry{});  // no entry to show: nothing rather than the previous set's word
    // Told once the word and its boxes are whole; what the decode had to say after that.
    UpdateAllViews(kWordChanged | also | (replaced ? DocChanges{kPagesChanged} : 0));
    if (replaced) ShowWordError();
    return selected;
}

PageContents CReadQTMData_V02Doc::CurrentPages() const {
    PageContents p;
    const auto* begin = m_currentWord.content;
    // The text ends at the first zero byte or at the content length, whichever comes first, and
    // the length is capped so that a large count cannot read past the array.
    const auto* end = std::find(begin, begin + std::min<int>(m_currentWord.contentLength, kMaxContentBytes), 0);
    p.contentGbk.assign(begin, end);
    p.idxNumber = m_currentEntry.idxNumber;
    p.oswNumber = m_currentEntry.oswNumber;
    p.strokeCount = m_currentWord.strokeCount;
    // Item 0 stands for all strokes and item i for stroke i, so a word of 3 strokes gives 4 items.
    p.strokeItems.reserve(static_cast<std::size_t>(m_currentWord.strokeCount) + 1);
    p.strokeItems.emplace_back(Text(text::kAllStrokesItem));
    for (int i = 1; i <= m_currentWord.strokeCount; ++i) p.strokeItems.push_back(text::StrokeItem(i));
    return p;
}

void CReadQTMData_V02Doc::ShowEmptyWord(const CurrentEntry& entry) {
    WordReplaced();
    m_currentEntry = entry;
    m_currentWord.Clear();
    m_wordError.reset();
    m_bRecordShown = false;
    m_bWordRefused = false;
    m_boxes.BuildSegAreas(CharCountOf(m_currentWord));
}

bool CReadQTMData_V02Doc::DecodeCurrentWord(const CurrentEntry* entry) {
    if (!entry || !ReplaceWord(*entry)) return false;
    UpdateAllViews(kPagesChanged);
    return ShowWordError();
}

bool CReadQTMData_V02Doc::ReplaceWord(const CurrentEntry& entry) {
    // Without entries there is no word to decode, whatever the entry copy still says.
    if (!m_collection->IdxBuffer() || !m_collection->DatBuffer() || m_collection->EntryCount() <= 0) return false;
    WordReplaced();
    const ShownWord shown = m_collection->ReadWord(entry, m_nSelectedPosition + 1, m_currentWord);
    m_boxes.BuildSegAreas(CharCountOf(m_currentWord));
    m_wordError = shown.error;
    m_bWordRefused = shown.refused;
    m_bRecordShown = shown.recordShown;
    // The boxes as the word is shown: its stored record's, where it has one.
    m_boxes.FromShown(shown.boxes);
    return true;
}

bool CReadQTMData_V02Doc::ShowWordError() {
    if (!m_wordError) return true;
    ShowError(*m_wordError);
    // A word shown without its stored boxes because of its numbers still decoded.
    return m_wordError->code == ErrorCode::SgmOutOfRange;
}

void CReadQTMData_V02Doc::CloseFileSet() {
    EndSampleBoxes();
    WordReplaced();
    m_bRecordShown = false;
    m_collection->Close();
    m_nCurrentIndex = 0;
}

// ---- boxes ----

bool CReadQTMData_V02Doc::BoxesShown(bool changed) {
    if (changed) UpdateAllViews(kBoxesChanged);
    return changed;
}

BoxDraw CReadQTMData_V02Doc::DrawNextBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    const BoxDraw drawn = m_boxes.DrawNextBox(x1, y1, x2, y2);
    BoxesShown(drawn == BoxDraw::Drawn);
    return drawn;
}

bool CReadQTMData_V02Doc::SelectBox(std::int32_t k) {
    const std::int32_t was = m_boxes.SelectedBox();
    if (!m_boxes.SelectBox(k)) return false;
    BoxesShown(k != was);
    return true;
}

bool CReadQTMData_V02Doc::CanTakeUpStoredBoxes() const {
    return m_bSegmentationState && ShowsRecordedBoxes() && m_boxes.CanTakeUpBoxes() && !m_wordError && !m_bWordRefused;
}

std::int32_t CReadQTMData_V02Doc::TakeUpStoredBoxAt(std::int32_t x, std::int32_t y) {
    if (!CanTakeUpStoredBoxes()) return -1;
    const std::int32_t k = m_boxes.BoxAt(x, y);
    return k >= 0 && TakeUpStoredBoxes() ? k : -1;
}

bool CReadQTMData_V02Doc::CurrentWordHasRecord() const { return m_collection->HasRecord(m_currentEntry); }

void CReadQTMData_V02Doc::BoxesEdited(BoxEdit what, BoxSnapshot before, BoxSnapshot after) {
    if (m_pBoxEdits) m_pBoxEdits->BoxesEdited(what, std::move(before), std::move(after));
}

void CReadQTMData_V02Doc::WordReplaced() {
    m_boxes.ForgetProposal();
    if (m_pBoxEdits) m_pBoxEdits->WordReplaced();
}

// ---- the writes of the collection ----

void CReadQTMData_V02Doc::EntriesWritten() {
    m_bCheckWindowReady = false;
    UpdateAllViews(kEntriesChanged);
}

std::optional<Error> CReadQTMData_V02Doc::SetEntryDeleted(std::int32_t e, bool deleted) {
    if (auto error = m_collection->SetDeleted(e, deleted)) return error;
    EntriesWritten();
    return std::nullopt;
}

void CReadQTMData_V02Doc::SetSampleContent(const std::string& contentGbk) {
    CurrentWord& w = m_newSample;
    const std::size_t n = std::min<std::size_t>(contentGbk.size(), kMaxContentBytes);
    // Clearing the whole array first keeps the tail of a longer, earlier text from remaining
    // behind a shorter one.
    std::fill(std::begin(w.content), std::end(w.content), 0);
    std::copy_n(contentGbk.begin(), n, w.content);
    w.contentLength = static_cast<std::uint8_t>(n);
}

std::optional<Error> CReadQTMData_V02Doc::SaveSample(SampleMode mode, std::int32_t p, std::int32_t osw,
                                                        const std::string& contentGbk, const SgmWord* boxes) {
    if (!m_bFileSetOpen) return MakeError(ErrorCode::NoSetOpen);
    if (contentGbk.size() > kMaxContentBytes) return ContentTooLongError(contentGbk.size());
    SetSampleContent(contentGbk);
    if (auto error = m_collection->SaveSample(mode, p, osw, m_newSample, boxes)) return error;
    ShowWriteWarnings();
    EntriesWritten();
    // The saved sample is the current word: the word shown before is no longer the file's.
    GoToEntry(p);
    return std::nullopt;
}

// ---- the boxes of a sample ----

bool CReadQTMData_V02Doc::BeginSampleBoxes(const std::string& contentGbk) {
    if (m_pSampleBoxes || !m_bFileSetOpen) return false;
    auto stash = std::make_unique<SampleBoxesStash>();
    stash->entry = m_currentEntry;
    stash->word = m_currentWord;
    stash->boxes = m_boxes.Snapshot();
    stash->selected = m_nSelectedPosition;
    stash->segmentation = m_bSegmentationState;
    stash->staticDisplay = m_bStaticDisplay;
    stash->highlight = m_bHighlight;
    m_pSampleBoxes = std::move(stash);
    m_boxes.ForgetProposal();
    if (m_pBoxEdits) m_pBoxEdits->SampleBoxesBegun();
    SetSampleContent(contentGbk);
    m_currentWord = m_newSample;
    m_boxes.BuildSegAreas(CharCountOf(m_currentWord));
    // The ink, its boxes and nothing else, whatever the display modes were.
    m_bSegmentationState = true;
    m_bStaticDisplay = true;
    m_bHighlight = false;
    UpdateAllViews(kSegmentationChanged | kHighlightChanged | kBoxesChanged);
    return true;
}

void CReadQTMData_V02Doc::EndSampleBoxes() {
    if (!m_pSampleBoxes) return;
    const std::unique_ptr<SampleBoxesStash> stash = std::move(m_pSampleBoxes);
    m_currentEntry = stash->entry;
    m_currentWord = stash->word;
    m_nSelectedPosition = stash->selected;
    m_bSegmentationState = stash->segmentation;
    m_bStaticDisplay = stash->staticDisplay;
    m_bHighlight = stash->highlight;
    m_boxes.SelectBox(-1);  // a box of the sample is no box of the word
    m_boxes.Restore(stash->boxes);
    if (m_pBoxEdits) m_pBoxEdits->SampleBoxesEnded();
    UpdateAllViews(kSegmentationChanged | kHighlightChanged | kBoxesChanged);
}

bool CReadQTMData_V02Doc::ProposeBoxes() { return m_pBoxProposer && m_pBoxProposer->ProposeBoxes(); }

// ---- navigation ----

void CReadQTMData_V02Doc::OnPreviousWord() {
    if (!m_bFileSetOpen) {
        ShowError(MakeError(ErrorCode::NoSetOpen));
        return;
    }
    if (m_collection->EntryCount() <= 0) return;
    if (m_nCurrentIndex == 0) {
        ShowError(MakeError(ErrorCode::FirstWord));
        return;
    }
    GoToEntry(m_nCurrentIndex - 1);
}

void CReadQTMData_V02Doc::OnNextWord() {
    if (!m_bFileSetOpen) {
        ShowError(MakeError(ErrorCode::NoSetOpen));
        return;
    }
    if (m_collection->EntryCount() <= 0) return;
    // A set that records segmentation (also one shown read-only, which refuses
    // to), or a complete one, whose records edited boxes replace.
    if (m_bSegmentationState && m_collection->Segmentation() != SegmentationState::None &&
        !CheckAndRecordSegmentation())
        return;
    if (m_nCurrentIndex >= m_collection->EntryCount() - 1) {
        ShowError(MakeError(ErrorCode::LastWord));
        return;
    }
    GoToEntry(m_nCurrentIndex + 1);
}

bool CReadQTMData_V02Doc::CheckAndRecordSegmentation() {
    if (m_pSampleBoxes) return false;  // the boxes shown are a sample's, not the word's
    // A recorded word whose boxes are none or still those of its record has
    // nothing to record, also when the set may not be written: browsing goes on.
    if (CurrentWordHasRecord() && (m_boxes.m_nBoxesDrawn == 0 || BoxesAsStored())) return true;
    // A set that may not be written says so before the boxes are checked and questions asked.
    if (auto refusal = m_collection->WriteRefusal()) {
        ShowError(*refusal);
        return false;
    }
    // Record k of the SDX file is the record of the entry numbered k: a word
    // is recorded anew in its own place, or as the next record, never past it.
    const std::int32_t k = m_currentEntry.idxNumber;
    const std::int32_t next = m_collection->SdxCount();
    if (k < 0 || k > next) {
        OfferNextToRecord(next);
        return false;
    }
    if (!CheckBoxesForRecording()) return false;
    if (k < next && AppMessage(text::ReplaceRecordQuestion(k, CurrentTextUtf8()), MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    return SaveSegmentation();
}

bool CReadQTMData_V02Doc::BoxesAsStored() const {
    if (!ShowsRecordedBoxes() || m_boxes.m_nBoxesDrawn != m_boxes.m_nCharCount || m_wordError || m_bWordRefused)
        return false;
    const StoredBoxes stored = m_collection->BoxesOf(m_currentEntry, m_nSelectedPosition + 1, m_boxes.m_nCharCount,
                                                     m_currentWord.strokeCount);
    return !stored.error && m_boxes.SameAs(stored.word);
}

std::string CReadQTMData_V02Doc::CurrentTextUtf8() const { return GbkCodec::ToUtf8(CurrentPages().contentGbk).utf8; }

void CReadQTMData_V02Doc::OfferNextToRecord(std::int32_t next) {
    // The entry numbered `next`: at that position in an index that is sound.
    std::int32_t at = -1;
    if (const auto e = m_collection->Entry(next); e && e->idxNumber == next) at = next;
    for (std::int32_t i = 0; at < 0 && i < m_collection->EntryCount(); ++i)
        if (const auto e = m_collection->Entry(i); e && e->idxNumber == next) at = i;
    std::string textUtf8;
    if (at >= 0) {
        auto word = std::make_unique<CurrentWord>();
        if (m_collection->Decode(*m_collection->Entry(at), *word) == DatFile::Decode::Ok) {
            const auto* begin = word->content;
            const auto* end = std::find(begin, begin + std::min<int>(word->contentLength, kMaxContentBytes), 0);
            textUtf8 = GbkCodec::ToUtf8(std::string(begin, end)).utf8;
        }
    }
    const Error refusal = NotNextToRecordError(next, textUtf8);
    if (AppMessage(refusal.text, MsgButtons::YesNo) == MsgAnswer::Yes && at >= 0) GoToEntry(at);
}

bool CReadQTMData_V02Doc::CheckBoxesForRecording() {
    if (const auto refusal = m_boxes.RecordingRefusal()) {
        ShowError(*refusal);
        return false;
    }
    for (const std::int32_t s : m_boxes.UnboxedStrokes())
        if (AppMessage(text::StrokeUnboxedQuestion(s + 1), MsgButtons::OkCancel) != MsgAnswer::Ok) return false;
    return true;
}

bool CReadQTMData_V02Doc::SaveSegmentation() {
    const SgmWord word = m_boxes.ToBlock();
    const std::int32_t k = m_currentEntry.idxNumber;
    const std::int32_t next = m_collection->SdxCount();
    if (k < 0 || k > next) {
        OfferNextToRecord(next);
        return false;
    }
    if (auto error = k < next ? m_collection->ReplaceSegmentation(k, word)
                              : m_collection->AppendSegmentation(m_currentEntry.oswNumber, word)) {
        ShowError(*error);
        return false;
    }
    ShowWriteWarnings();
    return true;
}

void CReadQTMData_V02Doc::ShowWriteWarnings() {
    // Saved: what went wrong afterwards is said, never as a failure of the save.
    for (const Error& w : m_collection->TakeWriteWarnings()) ShowError(w);
}

namespace {

// Two names of one file: a link, whose lock the open collection holds already.
bool SameFile(const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> x = IdentityOf(a), y = IdentityOf(b);
    return x && y && x->device == y->device && x->inode == y->inode;
}

}  // namespace

void CReadQTMData_V02Doc::OpenNeighbourCollection(int step) {
    if (!m_bFileSetOpen) {
        ShowError(MakeError(ErrorCode::NoSetOpen));
        return;
    }
    // Only the index and data paths move on; the collection is shown without segmentation.
    FileSet next = m_collection->Paths();
    next.idxPath = NeighbourIndexPath(next.idxPath, step);
    next.datPath = ReplaceExtension(next.idxPath, ".DAT");
    const Error failed = MakeError(step > 0 ? ErrorCode::NextCollectionFailed : ErrorCode::PreviousCollectionFailed);
    if (!SameFile(next.idxPath, m_collection->IdxPath())) {
        // Opened beside the one open, which keeps its lock, its word and its
        // boxes until the neighbour has opened, and all of it when it fails.
        auto neighbour = std::make_unique<Collection>();
        OpenOutcome opened = OpenAsking(*neighbour, next, OpenMode::Interactive);
        if (opened.error) {
            ShowError(failed);
            return;
        }
        m_openWarnings.clear();
        CloseFileSet();
        m_collection = std::move(neighbour);
        ShowOpened(next, std::move(opened.warnings), OpenMode::Interactive);
        return;
    }
    // The neighbour's index is the open one under another name: opened
    // beside it, it would find its own lock taken. It is closed first, and
    // on a failure opened again as it was opened, at the same word.
    const FileSet kept = m_openedSet;
    const std::int32_t at = m_nCurrentIndex;
    if (!OpenFileSet(next, OpenMode::Interactive)) return;
    ShowError(failed);
    if (!OpenFileSet(kept, OpenMode::Interactive)) {
        if (at > 0 && at < m_collection->EntryCount()) GoToEntry(at);
        return;
    }
    // Neither collection can be read: nothing is open any more.
    CloseFileSet();
    MarkFileSetOpen(false);
    m_bCheckWindowReady = false;
    ShowError(MakeError(ErrorCode::ReloadFailed));
    UpdateAllViews(kCollectionChanged);
}

}  // namespace virko
