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
    std::int32_t selected = 0;
    bool segmentation = false, staticDisplay = true, highlight = false;
};

CReadQTMData_V02Doc::CReadQTMData_V02Doc(CDocumentUi& ui) : m_ui(ui) {
    m_ui.CreateCheckWindow(*this);
    m_bCheckWindowReady = false;
}

CReadQTMData_V02Doc::~CReadQTMData_V02Doc() { m_ui.DestroyCheckWindow(); }

bool CReadQTMData_V02Doc::LoadSampleWords(const std::string& path) {
    if (!m_sampleWords.Load(path)) {
        ShowError(MakeError(ErrorCode::SampleWordsMissing));
        return false;
    }
    m_nSampleWordLines = m_sampleWords.LineCount();
    return true;
}

MsgAnswer CReadQTMData_V02Doc::AppMessage(const std::string& text, MsgButtons buttons) {
    return m_ui.ShowMessage({text, kAppName, MsgIcon::Exclamation, buttons});
}

// ---- observers ----

void CReadQTMData_V02Doc::AddObserver(CDocumentObserver* observer) {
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
    bool CReadQTMData_V02Doc::*checked;
};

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
    OpenIndexFile();
    // Whatever the outcome, the check window starts again.
    m_bCheckWindowReady = false;
    HideCheckWindow();
}

bool CReadQTMData_V02Doc::OpenIndexFileAt(const std::string& path) {
    const bool opened = OpenChosenIndexFile(path);
    m_bCheckWindowReady = false;
    HideCheckWindow();
    return opened;
}

// ---- opening ----

bool CReadQTMData_V02Doc::OpenIndexFile() {
    const auto chosen = m_ui.ChooseIndexFile({"*.IDX", "WordOffset.IDX", Text(QT_TRANSLATE_NOOP("Messages", "IDX文件(*.IDX)|*.IDX"))});
    if (!chosen) return false;
    return OpenChosenIndexFile(*chosen);
}

bool CReadQTMData_V02Doc::OpenChosenIndexFile(const std::string& path) {
    const auto error = OpenIndexPath(path, OpenMode::Interactive);
    if (error) ShowError(*error);
    return !error;
}

std::optional<DocError> CReadQTMData_V02Doc::OpenIndexPath(const std::string& path, OpenMode mode) {
    if (auto refusal = IndexNameRefusal(path)) return refusal;
    auto error = OpenFileSet(DeriveFileSet(path, m_collection->Paths()), mode);
    if (error) MarkFileSetOpen(false);
    return error;
}

std::optional<DocError> CReadQTMData_V02Doc::OpenFileSet(const FileSet& set, OpenMode mode) {
    m_openWarnings.clear();
    CloseFileSet();
    m_bFileSetOpen = false;
    OpenOutcome opened = OpenAsking(*m_collection, set, mode);
    if (opened.error) return opened.error;
    ShowOpened(set, std::move(opened.warnings), mode);
    return std::nullopt;
}

OpenOutcome CReadQTMData_V02Doc::OpenAsking(Collection& into, const FileSet& set, OpenMode mode) {
    OpenRequest request{set, mode, false};
    OpenOutcome opened = into.Open(request);
    if (opened.sdxMissing && mode == OpenMode::Interactive &&
        AppMessage(Text(text::kCreateSdx), MsgButtons::OkCancel) == MsgAnswer::Ok) {
        request.createSdx = true;
        opened = into.Open(request);
    }
    return opened;
}

void CReadQTMData_V02Doc::ShowOpened(const FileSet& set, std::vector<DocError> warnings, OpenMode mode) {
    m_openedSet = set;
    m_openWarnings = std::move(warnings);
    // Open before anyone hears of it; what the open had to say once all is shown.
    m_bFileSetOpen = true;
    m_bCheckWindowReady = false;
    GoToEntry(0, kCollectionChanged);
    if (mode == OpenMode::Interactive) ShowOpenWarnings();
}

void CReadQTMData_V02Doc::ShowOpenWarnings() {
    for (const DocError& w : m_openWarnings) ShowError(w);
}

void CReadQTMData_V02Doc::MarkFileSetOpen(bool open) {
    m_bFileSetOpen = open;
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
    if (selected || (m_collection->EntryCount() > 0 && m_collection->IdxBuffer())) {
        DecodeCurrentWord(&m_currentEntry);
    } else {
        // No entry to show: show nothing rather than the previous set's word.
        ShowEmptyWord(CurrentEntry{});
    }
    UpdateAllViews(kWordChanged | also);
    return selected;
}

PageContents CReadQTMData_V02Doc::CurrentPages() const {
    PageContents p;
    const auto* begin = m_currentWord.content;
    const auto* end = std::find(begin, begin + std::min<int>(m_currentWord.contentLength, kMaxContentBytes), 0);
    p.contentGbk.assign(begin, end);
    p.idxNumber = m_currentEntry.idxNumber;
    p.oswNumber = m_currentEntry.oswNumber;
    p.strokeCount = m_currentWord.strokeCount;
    p.strokeItems.reserve(static_cast<std::size_t>(m_currentWord.strokeCount) + 1);
    p.strokeItems.emplace_back(Text(text::kAllStrokesItem));
    for (int i = 1; i <= m_currentWord.strokeCount; ++i) p.strokeItems.push_back(text::StrokeItem(i));
    return p;
}

void CReadQTMData_V02Doc::BuildSegAreas(std::int32_t n) {
    m_pSegAreas.reset();
    m_pCharState.reset();
    n = std::max(n, 0);
    m_nCharCount = n;
    m_pSegAreas = std::make_unique<CWordSegArea[]>(static_cast<std::size_t>(n));
    m_pCharState = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) {
        CWordSegArea& box = m_pSegAreas[k];
        box.Init(&m_currentWord);
        box.m_nCharIndex = k;
        box.m_wCharCode = CharCodeOf(m_currentWord, k);
        m_pCharState[k] = 0;
    }
    m_nBoxesDrawn = 0;
    m_nSelectedBox = -1;
}

void CReadQTMData_V02Doc::ShowEmptyWord(const CurrentEntry& entry) {
    WordReplaced();
    m_currentEntry = entry;
    m_currentWord.Clear();
    m_wordError.reset();
    m_bRecordShown = false;
    m_bWordRefused = false;
    UpdateAllViews(kPagesChanged);
    BuildSegAreas(CharCountOf(m_currentWord));
}

bool CReadQTMData_V02Doc::DecodeCurrentWord(const CurrentEntry* entry) {
    // Without entries there is no word to decode, whatever the entry copy still says.
    if (!entry || !m_collection->IdxBuffer() || !m_collection->DatBuffer() || m_collection->EntryCount() <= 0)
        return false;
    WordReplaced();
    const ShownWord shown = m_collection->ReadWord(*entry, m_nSelectedPosition + 1, m_currentWord);
    UpdateAllViews(kPagesChanged);
    BuildSegAreas(CharCountOf(m_currentWord));
    m_wordError = shown.error;
    m_bWordRefused = shown.refused;
    m_bRecordShown = shown.recordShown;
    // The boxes as the word is shown: its stored record's, where it has one.
    for (std::int32_t k = 0; k < m_nCharCount && k < static_cast<std::int32_t>(shown.boxes.size()); ++k) {
        const ShownBox& b = shown.boxes[static_cast<std::size_t>(k)];
        m_pSegAreas[k].SetBox(b.rect);
        m_pSegAreas[k].SetStrokes(b.strokes.data(), static_cast<std::int32_t>(b.strokes.size()));
    }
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

BoxDraw CReadQTMData_V02Doc::DrawNextBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    const std::int32_t b = m_nBoxesDrawn;
    if (b > 0 && m_pCharState[b - 1] == 0) return BoxDraw::PreviousOpen;
    if (b >= m_nCharCount) return BoxDraw::AllDrawn;
    BoxSnapshot before = m_pBoxEdits ? SnapshotBoxes() : BoxSnapshot{};
    CWordSegArea& box = m_pSegAreas[b];
    box.SetBox({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
    // A box loaded from the segmentation files keeps the strokes it listed.
    box.AddTouchingStrokes(&m_currentWord);
    box.FitToStrokes(&m_currentWord);
    box.AddEnclosedStrokes(&m_currentWord);
    m_pCharState[b] = 1;
    m_nBoxesDrawn = b + 1;
    m_nSelectedBox = -1;  // the new box is the one a right click adjusts
    KeepStrokesIn(b, {});
    UpdateAllViews(kBoxesChanged);
    BoxesEdited(BoxEdit::Draw, std::move(before));
    return BoxDraw::Drawn;
}

bool CReadQTMData_V02Doc::MoveLastBoxEdge(std::int32_t x, std::int32_t y) {
    return MoveBoxEdge(m_nBoxesDrawn - 1, x, y);
}

bool CReadQTMData_V02Doc::MoveBoxEdge(std::int32_t k, std::int32_t x, std::int32_t y) {
    if (k < 0 || k >= m_nBoxesDrawn) return false;
    BoxSnapshot before = m_pBoxEdits ? SnapshotBoxes() : BoxSnapshot{};
    CWordSegArea& box = m_pSegAreas[k];
    const std::vector<std::int32_t> had(box.m_pStrokeList, box.m_pStrokeList + box.UsedStrokes());
    m_pCharState[k] = 0;
    box.MoveNearestEdge(x, y);
    box.RemoveStrokesOutside(&m_currentWord);
    box.AddTouchingStrokes(&m_currentWord);
    KeepStrokesIn(k, had);
    UpdateAllViews(kBoxesChanged);
    BoxesEdited(BoxEdit::MoveEdge, std::move(before));
    return true;
}

void CReadQTMData_V02Doc::KeepStrokesIn(std::int32_t k, const std::vector<std::int32_t>& had) {
    const CWordSegArea& box = m_pSegAreas[k];
    std::vector<std::pair<int, int>> moved;  // counted from 1
    for (std::int32_t i = 0; i < box.UsedStrokes(); ++i) {
        const std::int32_t s = box.m_pStrokeList[i];
        for (std::int32_t j = 0; j < m_nCharCount; ++j) {
            if (j == k || !m_pSegAreas[j].RemoveStroke(s)) continue;
            // A drawn box follows its strokes; one left without any keeps its place.
            m_pSegAreas[j].FitToStrokes(&m_currentWord);
            moved.emplace_back(s + 1, j + 1);
        }
    }
    std::vector<int> freed;
    for (std::int32_t s : had) {
        bool boxed = false;
        for (std::int32_t j = 0; j < m_nCharCount && !boxed; ++j) boxed = m_pSegAreas[j].HasStroke(s);
        if (!boxed) freed.push_back(s + 1);
    }
    std::sort(moved.begin(), moved.end());
    std::sort(freed.begin(), freed.end());
    const std::string note = text::StrokesMovedStatus(moved, k + 1, freed);
    if (!note.empty()) m_ui.ShowStatus(note);
}

bool CReadQTMData_V02Doc::ConfirmBoxAt(std::int32_t x, std::int32_t y) {
    const std::int32_t k = m_nSelectedBox;
    if (k < 0 || k >= m_nBoxesDrawn || m_pCharState[k] != 0 || !PtInRect(m_pSegAreas[k], x, y))
        return ConfirmLastBox(x, y);
    BoxSnapshot before = m_pBoxEdits ? SnapshotBoxes() : BoxSnapshot{};
    m_pCharState[k] = 1;
    UpdateAllViews(kBoxesChanged);
    BoxesEdited(BoxEdit::Confirm, std::move(before));
    return true;
}

bool CReadQTMData_V02Doc::SelectBox(std::int32_t k) {
    if (k < -1 || k >= m_nBoxesDrawn) return false;
    if (k == m_nSelectedBox) return true;
    m_nSelectedBox = k;
    UpdateAllViews(kBoxesChanged);
    return true;
}

std::int32_t CReadQTMData_V02Doc::EditedBox() const {
    if (m_nSelectedBox >= 0 && m_nSelectedBox < m_nBoxesDrawn) return m_nSelectedBox;
    return m_nBoxesDrawn - 1;
}

std::int32_t CReadQTMData_V02Doc::DrawnBoxAt(std::int32_t x, std::int32_t y) const {
    return SmallestBoxAt(x, y, m_nBoxesDrawn);
}

std::int32_t CReadQTMData_V02Doc::SmallestBoxAt(std::int32_t x, std::int32_t y, std::int32_t count) const {
    std::int32_t best = -1;
    std::int64_t bestArea = 0;
    for (std::int32_t k = 0; k < std::min(count, m_nCharCount); ++k) {
        const CWordSegArea& b = m_pSegAreas[k];
        if (!PtInRect(b, x, y)) continue;
        const std::int64_t area = (std::int64_t{b.right} - b.left) * (std::int64_t{b.bottom} - b.top);
        if (best < 0 || area < bestArea) best = k, bestArea = area;
    }
    return best;
}

bool CReadQTMData_V02Doc::CanTakeUpStoredBoxes() const {
    return m_bSegmentationState && ShowsRecordedBoxes() && m_nBoxesDrawn == 0 &&
           m_nCharCount > 0 && m_pSegAreas && !m_wordError && !m_bWordRefused;
}

bool CReadQTMData_V02Doc::TakeUpStoredBoxes() {
    if (!CanTakeUpStoredBoxes()) return false;
    BoxSnapshot before = m_pBoxEdits ? SnapshotBoxes() : BoxSnapshot{};
    m_nBoxesDrawn = m_nCharCount;
    for (std::int32_t k = 0; k < m_nCharCount; ++k) m_pCharState[k] = 1;
    UpdateAllViews(kBoxesChanged);
    BoxesEdited(BoxEdit::TakeUp, std::move(before));
    return true;
}

std::int32_t CReadQTMData_V02Doc::TakeUpStoredBoxAt(std::int32_t x, std::int32_t y) {
    if (!CanTakeUpStoredBoxes()) return -1;
    const std::int32_t k = SmallestBoxAt(x, y, m_nCharCount);
    return k >= 0 && TakeUpStoredBoxes() ? k : -1;
}

std::optional<CReadQTMData_V02Doc::SharedStroke> CReadQTMData_V02Doc::FindStrokeInTwoBoxes() const {
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        const CWordSegArea& a = m_pSegAreas[k];
        for (std::int32_t i = 0; i < a.UsedStrokes(); ++i) {
            for (std::int32_t j = k + 1; j < m_nCharCount; ++j)
                if (m_pSegAreas[j].HasStroke(a.m_pStrokeList[i])) return SharedStroke{a.m_pStrokeList[i], k, j};
        }
    }
    return std::nullopt;
}

bool CReadQTMData_V02Doc::ConfirmLastBox(std::int32_t x, std::int32_t y) {
    if (m_nBoxesDrawn <= 0) return false;
    const std::int32_t k = m_nBoxesDrawn - 1;
    if (m_pCharState[k] != 0 || !PtInRect(m_pSegAreas[k], x, y)) return false;
    BoxSnapshot before = m_pBoxEdits ? SnapshotBoxes() : BoxSnapshot{};
    m_pCharState[k] = 1;
    UpdateAllViews(kBoxesChanged);
    BoxesEdited(BoxEdit::Confirm, std::move(before));
    return true;
}

void CReadQTMData_V02Doc::RebuildBoxes() {
    BoxSnapshot before = m_pBoxEdits ? SnapshotBoxes() : BoxSnapshot{};
    // Unlike a decode, a word of 0 or 1 content bytes gets no box at all here.
    BuildSegAreas(m_currentWord.contentLength / 2);
    UpdateAllViews(kBoxesChanged);
    BoxesEdited(BoxEdit::Rebuild, std::move(before));
}

bool CReadQTMData_V02Doc::ApplyProposedBoxes(const std::vector<std::vector<std::int32_t>>& groups,
                                             std::vector<double> confidence, double doubtBelow) {
    if (m_nCharCount <= 0 || groups.size() != static_cast<std::size_t>(m_nCharCount)) return false;
    const std::int32_t strokes = std::min<std::int32_t>(m_currentWord.strokeCount, kMaxStrokes);
    std::vector<char> taken(static_cast<std::size_t>(std::max(strokes, 0)), 0);
    for (const auto& g : groups) {
        if (g.empty() || g.size() > static_cast<std::size_t>(strokes)) return false;
        for (std::int32_t s : g) {
            if (s < 0 || s >= strokes || taken[static_cast<std::size_t>(s)]) return false;
            taken[static_cast<std::size_t>(s)] = 1;
        }
    }
    BoxSnapshot before = m_pBoxEdits ? SnapshotBoxes() : BoxSnapshot{};
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        CWordSegArea& box = m_pSegAreas[k];
        const auto& g = groups[static_cast<std::size_t>(k)];
        if (!box.SetStrokes(g.data(), static_cast<std::int32_t>(g.size()))) return false;  // room checked above
        box.FitToStrokes(&m_currentWord);
        m_pCharState[k] = 1;
    }
    m_nBoxesDrawn = m_nCharCount;
    m_proposed.clear();
    m_doubtBelow = doubtBelow;
    if (confidence.size() == groups.size()) {
        const BoxSnapshot now = SnapshotBoxes();
        for (std::size_t k = 0; k < confidence.size(); ++k) m_proposed.emplace_back(std::pair(now.boxes[k], confidence[k]));
    }
    UpdateAllViews(kBoxesChanged);
    BoxesEdited(BoxEdit::Propose, std::move(before));
    return true;
}

std::optional<double> CReadQTMData_V02Doc::ProposedConfidence(std::int32_t k) const {
    if (k < 0 || k >= m_nCharCount || static_cast<std::size_t>(k) >= m_proposed.size() || !m_pSegAreas ||
        !m_proposed[static_cast<std::size_t>(k)])
        return std::nullopt;
    const CWordSegArea& b = m_pSegAreas[k];
    const BoxSnapshot::Box& was = m_proposed[static_cast<std::size_t>(k)]->first;
    const bool same = b.left == was.rect.left && b.top == was.rect.top && b.right == was.rect.right &&
                      b.bottom == was.rect.bottom && b.m_nStrokeCount == was.strokeCount && b.m_pStrokeList &&
                      static_cast<std::size_t>(b.StrokeCapacity()) == was.list.size() &&
                      std::equal(was.list.begin(), was.list.end(), b.m_pStrokeList) && k < m_nBoxesDrawn &&
                      m_pCharState[k] != 0;
    if (!same) return std::nullopt;
    return m_proposed[static_cast<std::size_t>(k)]->second;
}

bool CReadQTMData_V02Doc::BoxDoubtful(std::int32_t k) const {
    const std::optional<double> c = ProposedConfidence(k);
    return c && *c < m_doubtBelow;
}

std::optional<double> CReadQTMData_V02Doc::WordProposedConfidence() const {
    std::optional<double> least;
    for (std::int32_t k = 0; k < m_nCharCount; ++k)
        if (const std::optional<double> c = ProposedConfidence(k); c && (!least || *c < *least)) least = c;
    return least;
}

bool CReadQTMData_V02Doc::CurrentWordHasRecord() const { return m_collection->HasRecord(m_currentEntry); }

BoxSnapshot CReadQTMData_V02Doc::SnapshotBoxes() const {
    BoxSnapshot s;
    s.boxesDrawn = m_nBoxesDrawn;
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        const CWordSegArea& b = m_pSegAreas[k];
        BoxSnapshot::Box box;
        box.rect = b;
        box.charIndex = b.m_nCharIndex;
        box.charCode = b.m_wCharCode;
        box.strokeCount = b.m_nStrokeCount;
        if (b.m_pStrokeList) box.list.assign(b.m_pStrokeList, b.m_pStrokeList + b.StrokeCapacity());
        s.boxes.push_back(std::move(box));
        s.charState.push_back(m_pCharState[k]);
    }
    for (std::int32_t k = 0; k < m_nCharCount; ++k) s.confidence.push_back(ProposedConfidence(k));
    return s;
}

void CReadQTMData_V02Doc::RestoreBoxes(const BoxSnapshot& s) {
    const std::int32_t selected = m_nSelectedBox;
    BuildSegAreas(static_cast<std::int32_t>(s.boxes.size()));
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        const BoxSnapshot::Box& from = s.boxes[static_cast<std::size_t>(k)];
        CWordSegArea& b = m_pSegAreas[k];
        b.SetBox(from.rect);
        b.m_nCharIndex = from.charIndex;
        b.m_wCharCode = from.charCode;
        // The same word: the same room. The list is copied as it was, as far as it fits.
        const std::size_t n = std::min<std::size_t>(from.list.size(), static_cast<std::size_t>(b.StrokeCapacity()));
        std::copy(from.list.begin(), from.list.begin() + static_cast<std::ptrdiff_t>(n), b.m_pStrokeList);
        b.m_nStrokeCount = from.strokeCount;
        m_pCharState[k] = k < static_cast<std::int32_t>(s.charState.size()) ? s.charState[static_cast<std::size_t>(k)] : 0;
    }
    m_nBoxesDrawn = std::clamp(s.boxesDrawn, 0, m_nCharCount);
    // The box being edited stays selected across an undo, while it is drawn.
    if (selected < m_nBoxesDrawn) m_nSelectedBox = selected;
    // The proposal's marks as they were then, on the boxes as they are now.
    m_proposed.assign(static_cast<std::size_t>(m_nCharCount), std::nullopt);
    for (std::int32_t k = 0; k < m_nCharCount && static_cast<std::size_t>(k) < s.confidence.size(); ++k)
        if (const std::optional<double> c = s.confidence[static_cast<std::size_t>(k)])
            m_proposed[static_cast<std::size_t>(k)] = std::pair(s.boxes[static_cast<std::size_t>(k)], *c);
    UpdateAllViews(kBoxesChanged);
}

void CReadQTMData_V02Doc::BoxesEdited(BoxEdit what, BoxSnapshot before) {
    if (!m_pBoxEdits) return;
    BoxSnapshot after = SnapshotBoxes();
    if (after == before) return;
    m_pBoxEdits->BoxesEdited(what, std::move(before), std::move(after));
}

void CReadQTMData_V02Doc::WordReplaced() {
    m_proposed.clear();
    if (m_pBoxEdits) m_pBoxEdits->WordReplaced();
}

// ---- the writes of the collection ----

void CReadQTMData_V02Doc::EntriesWritten() {
    m_bCheckWindowReady = false;
    UpdateAllViews(kEntriesChanged);
}

std::optional<DocError> CReadQTMData_V02Doc::SetEntryDeleted(std::int32_t e, bool deleted) {
    if (auto error = m_collection->SetDeleted(e, deleted)) return error;
    EntriesWritten();
    return std::nullopt;
}

void CReadQTMData_V02Doc::SetSampleContent(const std::string& contentGbk) {
    CurrentWord& w = m_newSample;
    const std::size_t n = std::min<std::size_t>(contentGbk.size(), kMaxContentBytes);
    std::fill(std::begin(w.content), std::end(w.content), 0);
    std::copy_n(contentGbk.begin(), n, w.content);
    w.contentLength = static_cast<std::uint8_t>(n);
}

std::optional<DocError> CReadQTMData_V02Doc::SaveSample(SampleMode mode, std::int32_t p, std::int32_t osw,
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
    stash->boxes = SnapshotBoxes();
    stash->selected = m_nSelectedPosition;
    stash->segmentation = m_bSegmentationState;
    stash->staticDisplay = m_bStaticDisplay;
    stash->highlight = m_bHighlight;
    m_pSampleBoxes = std::move(stash);
    m_proposed.clear();
    if (m_pBoxEdits) m_pBoxEdits->SampleBoxesBegun();
    SetSampleContent(contentGbk);
    m_currentWord = m_newSample;
    BuildSegAreas(CharCountOf(m_currentWord));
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
    m_proposed.clear();
    m_currentEntry = stash->entry;
    m_currentWord = stash->word;
    m_nSelectedPosition = stash->selected;
    m_bSegmentationState = stash->segmentation;
    m_bStaticDisplay = stash->staticDisplay;
    m_bHighlight = stash->highlight;
    m_nSelectedBox = -1;  // a box of the sample is no box of the word
    RestoreBoxes(stash->boxes);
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
    if (CurrentWordHasRecord() && (m_nBoxesDrawn == 0 || BoxesAsStored())) return true;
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
    if (!ShowsRecordedBoxes() || m_nBoxesDrawn != m_nCharCount || m_wordError || m_bWordRefused) return false;
    const StoredBoxes stored =
        m_collection->BoxesOf(m_currentEntry, m_nSelectedPosition + 1, m_nCharCount, m_currentWord.strokeCount);
    if (stored.error || static_cast<std::int32_t>(stored.word.characters.size()) != m_nCharCount) return false;
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        const SgmCharacter& c = stored.word.characters[static_cast<std::size_t>(k)];
        const CWordSegArea& b = m_pSegAreas[k];
        if (b.left != c.left || b.top != c.top || b.right != c.right || b.bottom != c.bottom) return false;
        // As a set: the record lists them in the order it has, the box sorted.
        std::vector<std::int32_t> had(c.strokes.begin(), c.strokes.end());
        std::vector<std::int32_t> has(b.m_pStrokeList, b.m_pStrokeList + b.UsedStrokes());
        std::sort(had.begin(), had.end());
        std::sort(has.begin(), has.end());
        if (had != has) return false;
    }
    return true;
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
    const DocError refusal = NotNextToRecordError(next, textUtf8);
    if (AppMessage(refusal.text, MsgButtons::YesNo) == MsgAnswer::Yes && at >= 0) GoToEntry(at);
}

bool CReadQTMData_V02Doc::CheckBoxesForRecording() {
    if (m_nBoxesDrawn != m_nCharCount) {
        ShowError(MakeError(ErrorCode::BoxCountDiffers));
        return false;
    }
    if (!CheckStrokesInOneBox()) return false;
    for (std::int32_t i = 0; i < m_nCharCount; ++i) {
        if (m_pCharState[i] == 0) {
            ShowError(BoxNotConfirmedError(i + 1));
            return false;
        }
    }
    const int strokes = std::min<int>(m_currentWord.strokeCount, kMaxStrokes);
    for (int s = 0; s < strokes; ++s) {
        bool boxed = false;
        for (std::int32_t k = 0; k < m_nCharCount && !boxed; ++k) boxed = m_pSegAreas[k].HasStroke(s);
        if (!boxed && AppMessage(text::StrokeUnboxedQuestion(s + 1), MsgButtons::OkCancel) != MsgAnswer::Ok)
            return false;
    }
    return true;
}

bool CReadQTMData_V02Doc::CheckStrokesInOneBox() {
    const auto shared = FindStrokeInTwoBoxes();
    if (!shared) return true;
    ShowError(StrokeInTwoBoxesError(shared->stroke + 1, shared->first + 1, shared->second + 1));
    return false;
}

SgmWord CReadQTMData_V02Doc::BoxesAsBlock() {
    for (std::int32_t k = 0; k < m_nCharCount; ++k) m_pSegAreas[k].SortStrokes();
    SgmWord word;
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        const CWordSegArea& box = m_pSegAreas[k];
        SgmCharacter c;
        c.index = k;
        c.top = box.top;
        c.bottom = box.bottom;
        c.left = box.left;
        c.right = box.right;
        c.strokes.assign(box.m_pStrokeList, box.m_pStrokeList + box.UsedStrokes());
        word.characters.push_back(std::move(c));
    }
    return word;
}

bool CReadQTMData_V02Doc::SaveSegmentation() {
    const SgmWord word = BoxesAsBlock();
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
    for (const DocError& w : m_collection->TakeWriteWarnings()) ShowError(w);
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
    const DocError failed = MakeError(step > 0 ? ErrorCode::NextCollectionFailed : ErrorCode::PreviousCollectionFailed);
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
