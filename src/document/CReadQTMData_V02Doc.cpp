#include "CReadQTMData_V02Doc.h"

#include <algorithm>

#include "formats/ByteReader.h"
#include "formats/DatFile.h"
#include "formats/IdxFile.h"
#include "formats/WordRecord.h"
#include "formats/SdxFile.h"
#include "formats/SgmFile.h"

namespace virko {

namespace {

// The document keeps sizes and offsets in signed 32 bits.
constexpr std::uint64_t kMaxLoadedFile = 0x7FFFFFFF;

}  // namespace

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

FileSet CReadQTMData_V02Doc::CurrentFileSet() const {
    FileSet s;
    s.idxPath = m_strIdxPath;
    s.datPath = m_strDatPath;
    s.sdxPath = m_strSdxPath;
    s.sgmPath = m_strSgmPath;
    return s;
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

bool CReadQTMData_V02Doc::OnCommand(int id) {
    switch (id) {
        case ID_OPEN_IDX: OnOpenIndexFile(); return true;
        case ID_STATIC_DISPLAY: OnStaticDisplay(); return true;
        case ID_DYNAMIC_DISPLAY: OnDynamicDisplay(); return true;
        case ID_PREVIOUS_WORD: OnPreviousWord(); return true;
        case ID_NEXT_WORD: OnNextWord(); return true;
        case ID_HIGHLIGHT: OnHighlight(); return true;
        case ID_SEGMENTATION_STATE: OnSegmentationState(); return true;
        case ID_SHOW_CHECK_WINDOW: ShowCheckWindow(); return true;
        default:
            if (const int speed = ReplaySpeedOf(id)) {
                m_nReplaySpeed = speed;  // from the next replay on
                return true;
            }
            return false;
    }
}

bool CReadQTMData_V02Doc::IsChecked(int id) const {
    switch (id) {
        case ID_STATIC_DISPLAY: return m_bStaticDisplay;
        case ID_DYNAMIC_DISPLAY: return m_bDynamicDisplay;
        case ID_HIGHLIGHT: return m_bHighlight;
        case ID_SEGMENTATION_STATE: return m_bSegmentationState;
        default: return ReplaySpeedOf(id) != 0 && ReplaySpeedOf(id) == m_nReplaySpeed;
    }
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
    const auto chosen = m_ui.ChooseIndexFile({"*.IDX", "WordOffset.IDX", "IDX文件(*.IDX)|*.IDX"});
    if (!chosen) return false;
    return OpenChosenIndexFile(*chosen);
}

bool CReadQTMData_V02Doc::OpenChosenIndexFile(const std::string& path) {
    const auto error = OpenIndexPath(path, OpenMode::Interactive);
    if (error) ShowError(*error);
    return !error;
}

std::optional<DocError> CReadQTMData_V02Doc::OpenIndexPath(const std::string& path, OpenMode mode) {
    // Cutting four characters off a shorter name would reach into the folder.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() < 4) return NameTooShortError(name);

    m_access = mode == OpenMode::ReadOnly ? Access::ReadOnly : Access::ReadWrite;
    m_openWarnings.clear();
    const FileSet set = CloseAndAdopt(path);
    MarkFileSetOpen(false);
    m_eSegmentation = SegmentationState::None;
    if (set.hasSegmentation) {
        if (auto error = OpenSegmentation(mode)) return error;
    }
    if (auto error = LoadFileSet()) return error;
    MarkFileSetOpen(true);
    return std::nullopt;
}

void CReadQTMData_V02Doc::MarkFileSetOpen(bool open) {
    m_bFileSetOpen = open;
    if (!open && m_bCheckWindowShown) HideCheckWindow();
}

void CReadQTMData_V02Doc::Warn(const DocError& warning) {
    m_openWarnings.push_back(warning);
    if (m_access == Access::ReadWrite) ShowError(warning);
}

FileSet CReadQTMData_V02Doc::CloseAndAdopt(const std::string& idxPath) {
    CloseFileSet();
    const FileSet set = DeriveFileSet(idxPath, CurrentFileSet());
    m_strIdxPath = set.idxPath;
    m_strDatPath = set.datPath;
    m_strSdxPath = set.sdxPath;
    m_strSgmPath = set.sgmPath;
    m_bSegFilesOpen = false;
    return set;
}

std::optional<DocError> CReadQTMData_V02Doc::OpenSegmentation(OpenMode mode) {
    if (mode == OpenMode::ReadOnly) return ProbeSegmentation();

    m_segOpenFailure.reset();
    if (!OpenSegmentationIndex() || !OpenSegmentationData())
        return SegFilesFailedError(m_segOpenFailure ? &*m_segOpenFailure : nullptr);
    m_bSegFilesOpen = true;
    if (m_nSdxCount == kSegmentationComplete) {
        FileBytes sgm;
        if (auto error = m_fpSgm.ReadAll(kMaxLoadedFile, sgm)) return SegFilesFailedError(&*error);
        m_pSgmBuffer = std::move(sgm.data);
        m_nSgmSize = static_cast<std::int32_t>(sgm.size);
        m_bSegLoaded = true;
        m_eSegmentation = SegmentationState::Complete;
        return std::nullopt;
    }
    // Records past the count, and blocks past the last committed one, are a
    // save that was cut short: the count is the commit point. A file shorter
    // than its count is real damage, and appending to it would misplace every
    // later record.
    bool cut = false;
    if (m_nSdxCount < 0 || m_fpSdx.Size() < kSdxHeaderSize + kSdxRecordSize * m_nSdxCount || !CutUnfinishedSave(cut)) {
        Warn(MakeError(ErrorCode::SdxDamaged));
        m_fpSdx.Close();
        m_fpSgm.Close();
        m_bSegFilesOpen = false;
        return std::nullopt;
    }
    if (cut) Warn(UnfinishedSaveWarning(m_nSdxCount));
    m_eSegmentation = SegmentationState::Recording;
    return std::nullopt;
}

bool CReadQTMData_V02Doc::CutUnfinishedSave(bool& cut) {
    cut = false;
    const std::int64_t committed = kSdxHeaderSize + kSdxRecordSize * m_nSdxCount;
    if (m_fpSdx.Size() > committed) {
        if (!m_fpSdx.Truncate(committed)) return false;
        cut = true;
    }
    // The committed blocks end where the furthest of them ends.
    std::int64_t furthest = -1;
    SdxRecord rec;
    for (std::int32_t k = 0; k < m_nSdxCount; ++k) {
        if (!SdxFile::ReadRecord(m_fpSdx, k, rec)) return false;
        furthest = std::max<std::int64_t>(furthest, rec.sgmOffset);
    }
    std::int64_t end = 0;
    // A damaged last block leaves the SGM as it is: nothing is cut that might be data.
    if (furthest >= 0 && !SgmFile::BlockEnd(m_fpSgm, furthest, end)) return true;
    if (m_fpSgm.Size() > end) {
        if (!m_fpSgm.Truncate(end)) return false;
        cut = true;
    }
    return true;
}

// What an interactive open would find, without creating or writing anything:
// the same refusals, the same states, nothing recorded.
std::optional<DocError> CReadQTMData_V02Doc::ProbeSegmentation() {
    CFile sdx;
    bool countRead = true;
    m_nSdxCount = 0;
    if (auto error = CFile::Open(m_strSdxPath, CFile::Mode::ReadOnly, sdx)) {
        // A missing index would be offered for creation, then recorded into.
        if (error->failure != IoFailure::NotFound || PathExists(m_strSdxPath)) return SegFilesFailedError(&*error);
    } else if (sdx.Size() == 0) {
        sdx.Close();  // as good as missing
    } else if (!SdxFile::ReadCount(sdx, m_nSdxCount)) {
        m_nSdxCount = 0;
        countRead = false;
    }
    CFile sgm;
    if (auto error = CFile::Open(m_strSgmPath, CFile::Mode::ReadOnly, sgm)) {
        // A missing one would be created empty; one that exists but cannot be opened refuses the set.
        if (error->failure != IoFailure::NotFound || PathExists(m_strSgmPath)) return SegFilesFailedError(&*error);
    }
    if (!countRead) return std::nullopt;  // damaged: opened without recording

    if (m_nSdxCount == kSegmentationComplete) {
        FileBytes bytes;  // a missing SGM would be created empty
        if (sgm) {
            if (auto error = sgm.ReadAll(kMaxLoadedFile, bytes)) return SegFilesFailedError(&*error);
        }
        m_pSgmBuffer = std::move(bytes.data);
        m_nSgmSize = static_cast<std::int32_t>(bytes.size);
        m_fpSdx = std::move(sdx);
        m_bSegLoaded = true;
        m_eSegmentation = SegmentationState::Complete;
    } else if (!sdx || (m_nSdxCount >= 0 && sdx.Size() >= kSdxHeaderSize + kSdxRecordSize * m_nSdxCount)) {
        // Also with the tail of an unfinished save, which an interactive open cuts off.
        m_eSegmentation = SegmentationState::Recording;
    }
    return std::nullopt;
}

std::optional<DocError> CReadQTMData_V02Doc::LoadFileSet() {
    // Both files must open before either is read.
    CFile idx, dat;
    const CFile::Mode mode = m_access == Access::ReadOnly ? CFile::Mode::ReadOnly : CFile::Mode::ReadWrite;
    if (auto error = CFile::Open(m_strIdxPath, mode, idx)) return OpenFailedError(*error);
    if (auto error = CFile::Open(m_strDatPath, mode, dat)) return OpenFailedError(*error);
    FileBytes idxBytes, datBytes;
    if (auto error = idx.ReadAll(kMaxLoadedFile, idxBytes)) return OpenFailedError(*error);
    if (auto error = dat.ReadAll(kMaxLoadedFile, datBytes)) return OpenFailedError(*error);
    idx.Close();
    dat.Close();

    std::int32_t count = 0;
    switch (IdxFile::Validate(idxBytes.data.get(), idxBytes.size, &count)) {
        case IdxFile::Check::Ok: break;
        case IdxFile::Check::TooShort: return IdxTooShortError(static_cast<std::int64_t>(idxBytes.size));
        case IdxFile::Check::NegativeCount:
            return IdxCountMismatchError(count, static_cast<std::int64_t>(idxBytes.size));
        case IdxFile::Check::CountBeyondFile: {
            // The entries that are there are still good.
            const auto fits = static_cast<std::int32_t>((idxBytes.size - kIdxHeaderSize) / kIdxEntrySize);
            Warn(IdxCountBeyondFileWarning(count, fits));
            count = fits;
            break;
        }
    }

    m_pIdxBuffer = std::move(idxBytes.data);
    m_pDatBuffer = std::move(datBytes.data);
    m_nIdxSize = static_cast<std::int32_t>(idxBytes.size);
    m_nDatSize = static_cast<std::int32_t>(datBytes.size);
    m_nEntryCount = count;
    GoToEntry(m_nCurrentIndex, kCollectionChanged);
    return std::nullopt;
}

bool CReadQTMData_V02Doc::OpenSegmentationIndex() {
    const auto failure = CFile::Open(m_strSdxPath, CFile::Mode::ReadWrite, m_fpSdx);
    if (!failure) {
        if (m_fpSdx.Size() != 0) {
            if (!SdxFile::ReadCount(m_fpSdx, m_nSdxCount)) m_nSdxCount = -1;  // damaged, found later
            return true;
        }
        // An empty index is a creation that did not finish: as good as missing.
        if (AppMessage(text::kCreateSdx, MsgButtons::OkCancel) != MsgAnswer::Ok || !SdxFile::WriteEmpty(m_fpSdx)) {
            m_fpSdx.Close();
            return false;
        }
        m_nSdxCount = 0;
        return true;
    }
    // Offer to create only a file that is really missing: never truncate one that exists.
    if (PathExists(m_strSdxPath)) {
        m_segOpenFailure = failure;
        return false;
    }
    if (AppMessage(text::kCreateSdx, MsgButtons::OkCancel) != MsgAnswer::Ok) return false;
    if (CFile::Open(m_strSdxPath, CFile::Mode::CreateNew, m_fpSdx)) return false;
    m_nSdxCount = 0;
    if (!SdxFile::WriteEmpty(m_fpSdx)) {
        // No empty file is left behind for the next open to stumble on.
        m_fpSdx.Close();
        RemoveFile(m_strSdxPath);
        return false;
    }
    return true;
}

bool CReadQTMData_V02Doc::OpenSegmentationData() {
    m_segOpenFailure = CFile::Open(m_strSgmPath, CFile::Mode::AppendRead, m_fpSgm);
    return !m_segOpenFailure;
}

// ---- current word ----

bool CReadQTMData_V02Doc::SelectEntry(std::int32_t i) {
    if (!m_pIdxBuffer || !m_pDatBuffer || i < 0 || i >= m_nEntryCount) return false;
    if (!IdxFile::ReadEntry(m_pIdxBuffer.get(), static_cast<std::size_t>(m_nIdxSize), i, m_currentEntry)) return false;
    m_nSelectedPosition = i;
    return true;
}

bool CReadQTMData_V02Doc::GoToEntry(std::int32_t i, DocChanges also) {
    m_nCurrentIndex = i;
    const bool selected = SelectEntry(i);
    if (selected || (m_nEntryCount > 0 && m_pIdxBuffer)) {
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
    p.strokeItems.emplace_back(text::kAllStrokesItem);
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
        const int lo = 2 * k < kMaxContentBytes ? m_currentWord.content[2 * k] : 0;
        const int hi = 2 * k + 1 < kMaxContentBytes ? m_currentWord.content[2 * k + 1] : 0;
        box.m_wCharCode = static_cast<std::uint16_t>(lo | (hi << 8));
        m_pCharState[k] = 0;
    }
    m_nBoxesDrawn = 0;
}

void CReadQTMData_V02Doc::ShowEmptyWord(const CurrentEntry& entry) {
    WordReplaced();
    m_currentEntry = entry;
    m_currentWord.Clear();
    m_wordError.reset();
    m_bWordRefused = false;
    UpdateAllViews(kPagesChanged);
    BuildSegAreas(CharCountOf(m_currentWord));
}

bool CReadQTMData_V02Doc::DecodeCurrentWord(const CurrentEntry* entry) {
    if (!entry || !m_pIdxBuffer || !m_pDatBuffer) return false;
    WordReplaced();
    const DatFile::Decode r =
        DatFile::DecodeRecord(m_pDatBuffer.get(), static_cast<std::size_t>(m_nDatSize), entry->datOffset, m_currentWord);
    UpdateAllViews(kPagesChanged);
    BuildSegAreas(CharCountOf(m_currentWord));
    m_wordError.reset();
    m_bWordRefused = r != DatFile::Decode::Ok;
    const std::int32_t word = m_nSelectedPosition + 1;
    switch (r) {
        case DatFile::Decode::Ok: break;
        case DatFile::Decode::OffsetOutside: m_wordError = RecordOutsideError(word, entry->datOffset); break;
        case DatFile::Decode::Truncated: m_wordError = RecordTruncatedError(word); break;
        case DatFile::Decode::OverCapacity: m_wordError = RecordOverCapacityError(word); break;
    }
    if (!m_wordError && m_bSegLoaded) m_wordError = LoadBoxesFromSgm(*entry);
    if (!m_wordError) return true;
    ShowError(*m_wordError);
    // A word shown without its stored boxes because of its numbers still decoded.
    return m_wordError->code == ErrorCode::SgmOutOfRange;
}

std::optional<DocError> CReadQTMData_V02Doc::LoadBoxesFromSgm(const CurrentEntry& entry) {
    if (entry.idxNumber < 0 || entry.idxNumber >= kSegmentationComplete || entry.oswNumber > kSegmentationComplete)
        return MakeError(ErrorCode::SgmOutOfRange);
    const std::int32_t position = m_nSelectedPosition + 1;
    SdxRecord rec;
    if (!SdxFile::ReadRecord(m_fpSdx, entry.idxNumber, rec)) return SdxRecordMissingError(position);
    SgmWord word;
    const SgmFile::Read r = SgmFile::ReadWord(m_pSgmBuffer.get(), static_cast<std::size_t>(m_nSgmSize), rec.sgmOffset,
                                              m_nCharCount, m_currentWord.strokeCount, word);
    if (r == SgmFile::Read::CountMismatch) return MakeError(ErrorCode::SgmCountMismatch);
    // The characters read before a fault are loaded; the rest stay empty.
    for (std::size_t k = 0; k < word.characters.size(); ++k) {
        const SgmCharacter& c = word.characters[k];
        CWordSegArea& box = m_pSegAreas[k];
        if (!box.SetStrokes(c.strokes.data(), static_cast<std::int32_t>(c.strokes.size())))
            return SgmDamagedError(position);
        box.top = c.top;
        box.bottom = c.bottom;
        box.left = c.left;
        box.right = c.right;
    }
    switch (r) {
        case SgmFile::Read::Ok: return std::nullopt;
        case SgmFile::Read::IndexMismatch: return MakeError(ErrorCode::SgmIndexMismatch);
        default: return SgmDamagedError(position);
    }
}

void CReadQTMData_V02Doc::CloseFileSet() {
    WordReplaced();
    m_fpSdx.Close();
    m_fpSgm.Close();
    m_pIdxBuffer.reset();
    m_pDatBuffer.reset();
    m_pSgmBuffer.reset();
    m_nIdxSize = m_nDatSize = m_nSgmSize = 0;
    m_nEntryCount = 0;
    m_nCurrentIndex = 0;
    m_bSegLoaded = false;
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
    UpdateAllViews(kBoxesChanged);
    BoxesEdited(BoxEdit::Draw, std::move(before));
    return BoxDraw::Drawn;
}

bool CReadQTMData_V02Doc::MoveLastBoxEdge(std::int32_t x, std::int32_t y) {
    if (m_nBoxesDrawn <= 0) return false;
    BoxSnapshot before = m_pBoxEdits ? SnapshotBoxes() : BoxSnapshot{};
    const std::int32_t k = m_nBoxesDrawn - 1;
    CWordSegArea& box = m_pSegAreas[k];
    m_pCharState[k] = 0;
    box.MoveNearestEdge(x, y);
    box.RemoveStrokesOutside(&m_currentWord);
    box.AddTouchingStrokes(&m_currentWord);
    UpdateAllViews(kBoxesChanged);
    BoxesEdited(BoxEdit::MoveEdge, std::move(before));
    return true;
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

bool CReadQTMData_V02Doc::ApplyProposedBoxes(const std::vector<std::vector<std::int32_t>>& groups) {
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
    UpdateAllViews(kBoxesChanged);
    BoxesEdited(BoxEdit::Propose, std::move(before));
    return true;
}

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
    return s;
}

void CReadQTMData_V02Doc::RestoreBoxes(const BoxSnapshot& s) {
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
    UpdateAllViews(kBoxesChanged);
}

void CReadQTMData_V02Doc::BoxesEdited(BoxEdit what, BoxSnapshot before) {
    if (!m_pBoxEdits) return;
    BoxSnapshot after = SnapshotBoxes();
    if (after == before) return;
    m_pBoxEdits->BoxesEdited(what, std::move(before), std::move(after));
}

void CReadQTMData_V02Doc::WordReplaced() {
    if (m_pBoxEdits) m_pBoxEdits->WordReplaced();
}

// ---- deleting and restoring ----

std::optional<IoError> CReadQTMData_V02Doc::RewriteIndexFile(const std::uint8_t* buffer, std::int32_t size,
                                                             const std::string& path) {
    if (!buffer || size < 0) return IoError{IoFailure::Failed, 0, path};
    return RewriteWithBackup(path, buffer, static_cast<std::size_t>(size));
}

bool CReadQTMData_V02Doc::IsEntryDeleted(std::int32_t e) const {
    IdxStruct entry;
    return m_pIdxBuffer && e >= 0 && e < m_nEntryCount &&
           IdxFile::ReadEntry(m_pIdxBuffer.get(), static_cast<std::size_t>(m_nIdxSize), e, entry) &&
           (entry.state & kStateDeleted);
}

std::optional<DocError> CReadQTMData_V02Doc::SetEntryDeleted(std::int32_t e, bool deleted) {
    if (!m_pIdxBuffer || e < 0 || e >= m_nEntryCount) return NoSuchEntryError(e, m_nEntryCount);
    std::uint8_t& state = m_pIdxBuffer[kIdxHeaderSize + kIdxEntrySize * static_cast<std::size_t>(e)];
    const std::uint8_t before = state;
    state = deleted ? static_cast<std::uint8_t>(state | kStateDeleted) : static_cast<std::uint8_t>(state & 0xFE);
    if (auto error = RewriteIndexFile(m_pIdxBuffer.get(), m_nIdxSize, m_strIdxPath)) {
        // What is shown stays what is on disk.
        state = before;
        return IndexRewriteError(*error);
    }
    return std::nullopt;
}

// ---- adding and modifying samples ----

std::optional<DocError> CReadQTMData_V02Doc::SaveSample(SampleMode mode, std::int32_t p, std::int32_t osw,
                                                        const std::string& contentGbk) {
    if (!m_bFileSetOpen || !m_pIdxBuffer || !m_pDatBuffer) return MakeError(ErrorCode::NoSetOpen);
    if (contentGbk.size() > kMaxContentBytes) return ContentTooLongError(contentGbk.size());
    if (p < 0 || p >= m_nEntryCount) return NoSuchEntryError(p, m_nEntryCount);
    if (mode == SampleMode::Add && osw < 0) return MakeError(ErrorCode::OswMissing);

    CurrentWord& w = m_newSample;
    std::fill(std::begin(w.content), std::end(w.content), 0);
    std::copy(contentGbk.begin(), contentGbk.end(), w.content);
    w.contentLength = static_cast<std::uint8_t>(contentGbk.size());
    const std::vector<std::uint8_t> record = WordRecord::FromCurrentWord(w).Encode();
    const auto oldDat = static_cast<std::size_t>(m_nDatSize);
    // The new record's offset is a signed 32-bit field.
    if (oldDat + record.size() > 0x7FFFFFFF) return MakeError(ErrorCode::DataTooLarge);

    // The index as it is to be.
    std::vector<std::uint8_t> idx(m_pIdxBuffer.get(), m_pIdxBuffer.get() + m_nIdxSize);
    const std::size_t at = kIdxHeaderSize + kIdxEntrySize * static_cast<std::size_t>(p);
    if (mode == SampleMode::Modify) {
        StoreI32(idx.data() + at + 9, m_nDatSize);
    } else {
        std::uint8_t entry[kIdxEntrySize];
        IdxFile::StoreEntry(entry, {IdxFile::StateForOswNumber(osw), osw, p, m_nDatSize});
        idx.insert(idx.begin() + static_cast<std::ptrdiff_t>(at), entry, entry + kIdxEntrySize);
        StoreI32(idx.data(), m_nEntryCount + 1);
        // The entries behind it move on by one.
        for (std::int32_t i = p + 1; i <= m_nEntryCount; ++i) {
            IdxStruct e;
            IdxFile::ReadEntry(idx.data(), idx.size(), i, e);
            StoreI32(idx.data() + kIdxHeaderSize + kIdxEntrySize * static_cast<std::size_t>(i) + 5, e.idxNumber + 1);
        }
    }
    // The memory first, so that nothing is written that the document could not take over.
    ByteBuffer newIdx = AllocateBytes(idx.size());
    if (!newIdx || !GrowBytes(m_pDatBuffer, oldDat + record.size())) return MakeError(ErrorCode::NoMemory);
    std::copy(idx.begin(), idx.end(), newIdx.get());
    std::copy(record.begin(), record.end(), m_pDatBuffer.get() + oldDat);

    // The data file first: the index on disk never points at a record that is not there.
    if (auto error = AppendWithBackup(m_strDatPath, oldDat, record.data(), record.size())) return DatWriteError(*error);
    if (auto error = RewriteWithBackup(m_strIdxPath, idx.data(), idx.size())) return IdxWriteError(*error);

    // The files as written are what the document holds now.
    m_nDatSize = static_cast<std::int32_t>(oldDat + record.size());
    m_pIdxBuffer = std::move(newIdx);
    m_nIdxSize = static_cast<std::int32_t>(idx.size());
    if (mode == SampleMode::Add) ++m_nEntryCount;
    m_bCheckWindowReady = false;
    return std::nullopt;
}

// ---- navigation ----

void CReadQTMData_V02Doc::OnPreviousWord() {
    if (!m_bFileSetOpen) {
        ShowError(MakeError(ErrorCode::NoSetOpen));
        return;
    }
    if (m_nEntryCount <= 0) return;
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
    if (m_nEntryCount <= 0) return;
    if (m_bSegmentationState && m_bSegFilesOpen && !m_bSegLoaded && !CheckAndRecordSegmentation()) return;
    if (m_nCurrentIndex >= m_nEntryCount - 1) {
        ShowError(MakeError(ErrorCode::LastWord));
        return;
    }
    GoToEntry(m_nCurrentIndex + 1);
}

bool CReadQTMData_V02Doc::CheckAndRecordSegmentation() {
    if (m_nBoxesDrawn != m_nCharCount) {
        ShowError(MakeError(ErrorCode::BoxCountDiffers));
        return false;
    }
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
    return SaveSegmentation();
}

bool CReadQTMData_V02Doc::SaveSegmentation() {
    if (!m_fpSdx) CFile::Open(m_strSdxPath, CFile::Mode::ReadWrite, m_fpSdx);
    if (!m_fpSgm) CFile::Open(m_strSgmPath, CFile::Mode::AppendRead, m_fpSgm);
    if (!m_fpSdx || !m_fpSgm) {
        m_fpSdx.Close();
        m_fpSgm.Close();
        ShowError(MakeError(ErrorCode::SaveCannotOpen));
        return false;
    }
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
    const bool ok = SdxFile::AppendWord(m_fpSdx, m_fpSgm, m_nSdxCount, m_currentEntry.oswNumber, word);
    m_fpSdx.Close();
    m_fpSgm.Close();
    if (!ok) {
        ShowError(MakeError(ErrorCode::SaveWriteFailed));
        return false;
    }
    ++m_nSdxCount;
    return true;
}

void CReadQTMData_V02Doc::OpenNeighbourCollection(int step) {
    if (!m_bFileSetOpen) {
        ShowError(MakeError(ErrorCode::NoSetOpen));
        return;
    }
    m_openWarnings.clear();
    CloseFileSet();
    const std::string keptIdx = m_strIdxPath;
    const std::string keptDat = m_strDatPath;
    m_strIdxPath = NeighbourIndexPath(keptIdx, step);
    m_strDatPath = ReplaceExtension(m_strIdxPath, ".DAT");
    m_bSegFilesOpen = false;
    m_eSegmentation = SegmentationState::None;
    if (!LoadFileSet()) {
        MarkFileSetOpen(true);
        return;
    }

    ShowError(MakeError(step > 0 ? ErrorCode::NextCollectionFailed : ErrorCode::PreviousCollectionFailed));
    m_strIdxPath = keptIdx;
    m_strDatPath = keptDat;
    if (!LoadFileSet()) {
        MarkFileSetOpen(true);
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
