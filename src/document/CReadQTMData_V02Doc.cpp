#include "CReadQTMData_V02Doc.h"

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <vector>

#include "ByteReader.h"
#include "DatFile.h"
#include "IdxFile.h"
#include "SdxFile.h"
#include "SgmFile.h"

namespace virko {

namespace {

std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

constexpr const char* kNoSetOpen = "还没打开IDX文件呢!";
constexpr const char* kOpenFailed = "打开IDX和DAT文件错误！";

// Reads a whole open file into a new buffer; false when it cannot be read or
// is too large for the document's 32-bit sizes.
bool ReadWhole(std::FILE* f, std::unique_ptr<std::uint8_t[]>& buf, std::int32_t& size) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long len = std::ftell(f);
    if (len < 0 || len > 0x7FFFFFFFL) return false;
    if (std::fseek(f, 0, SEEK_SET) != 0) return false;
    auto data = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(len));
    if (len > 0 && std::fread(data.get(), 1, static_cast<std::size_t>(len), f) != static_cast<std::size_t>(len))
        return false;
    buf = std::move(data);
    size = static_cast<std::int32_t>(len);
    return true;
}

bool WriteAll(std::FILE* f, const std::vector<std::uint8_t>& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

CReadQTMData_V02Doc::CReadQTMData_V02Doc(CDocumentUi& ui) : m_ui(ui) {
    m_ui.CreateCheckWindow();
    m_bCheckWindowReady = false;
}

CReadQTMData_V02Doc::~CReadQTMData_V02Doc() = default;

bool CReadQTMData_V02Doc::LoadSampleWords(const std::string& path) {
    if (!m_sampleWords.Load(path)) {
        AppMessage("请将VIRKO2008-SampleWords.OSW文件与ReadVIRKO.exe放置同一路径下再运行！");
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
        case ID_SHOW_CHECK_WINDOW: OnShowCheckWindow(); return true;
        default: return false;
    }
}

bool CReadQTMData_V02Doc::IsChecked(int id) const {
    switch (id) {
        case ID_STATIC_DISPLAY: return m_bStaticDisplay;
        case ID_DYNAMIC_DISPLAY: return m_bDynamicDisplay;
        case ID_HIGHLIGHT: return m_bHighlight;
        case ID_SEGMENTATION_STATE: return m_bSegmentationState;
        default: return false;
    }
}

void CReadQTMData_V02Doc::ToggleDisplay(bool& flag, ViewUpdate which) {
    if (!m_bFileSetOpen) {
        AppMessage(kNoSetOpen);
        return;
    }
    flag = !flag;
    m_ui.UpdateAllViews(which);
}

void CReadQTMData_V02Doc::OnStaticDisplay() { ToggleDisplay(m_bStaticDisplay, ViewUpdate::All); }
void CReadQTMData_V02Doc::OnDynamicDisplay() { ToggleDisplay(m_bDynamicDisplay, ViewUpdate::All); }
void CReadQTMData_V02Doc::OnHighlight() { ToggleDisplay(m_bHighlight, ViewUpdate::AllButDynamic); }
void CReadQTMData_V02Doc::OnSegmentationState() { ToggleDisplay(m_bSegmentationState, ViewUpdate::AllButDynamic); }

void CReadQTMData_V02Doc::OnShowCheckWindow() {
    if (!m_bFileSetOpen) {
        AppMessage(kNoSetOpen);
        return;
    }
    m_ui.SetCheckWindowVisible(true);
}

void CReadQTMData_V02Doc::OnOpenIndexFile() {
    const OpenResult r = OpenIndexFileResult();
    if (r != OpenResult::Unchanged) m_bFileSetOpen = r == OpenResult::Opened;
    m_bCheckWindowReady = false;
    m_ui.SetCheckWindowVisible(false);
}

// ---- opening ----

bool CReadQTMData_V02Doc::OpenIndexFile() { return OpenIndexFileResult() == OpenResult::Opened; }

CReadQTMData_V02Doc::OpenResult CReadQTMData_V02Doc::OpenIndexFileResult() {
    const auto chosen = m_ui.ChooseIndexFile({"*.IDX", "WordOffset.IDX", "IDX文件(*.IDX)|*.IDX"});
    if (!chosen) return OpenResult::Unchanged;
    return OpenChosen(*chosen);
}

bool CReadQTMData_V02Doc::OpenChosenIndexFile(const std::string& path) {
    const OpenResult r = OpenChosen(path);
    if (r != OpenResult::Unchanged) m_bFileSetOpen = r == OpenResult::Opened;
    return r == OpenResult::Opened;
}

CReadQTMData_V02Doc::OpenResult CReadQTMData_V02Doc::OpenChosen(const std::string& path) {
    // Cutting four characters off a shorter name would reach into the folder.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() < 4) {
        AppMessage("文件名太短，无法由它得到DAT文件名：" + name);
        return OpenResult::Unchanged;
    }

    const FileSet set = CloseAndAdopt(path);

    if (set.hasSegmentation) {
        if (!OpenSegmentationIndex() || !OpenSegmentationData()) {
            AppMessage("Open or New SDX/SGM File Wrong！");
            return OpenResult::Failed;
        }
        m_bSegFilesOpen = true;
        if (m_nSdxCount == kSegmentationComplete) {
            m_pSgmBuffer.reset();
            m_nSgmSize = 0;
            if (!ReadWhole(m_fpSgm.get(), m_pSgmBuffer, m_nSgmSize)) {
                AppMessage("Open or New SDX/SGM File Wrong！");
                return OpenResult::Failed;
            }
            m_bSegLoaded = true;
        } else if (!SdxFile::Consistent(SdxFile::SizeOf(m_fpSdx.get()), m_nSdxCount)) {
            // Appending to a damaged index would misplace every later record.
            AppMessage("SDX文件已损坏（记录数与文件长度不符），这套数据的切分不会被记录！");
            m_fpSdx.reset();
            m_fpSgm.reset();
            m_bSegFilesOpen = false;
        }
    }

    switch (LoadFileSetResult()) {
        case LoadResult::Ok: return OpenResult::Opened;
        case LoadResult::Damaged: return OpenResult::Failed;
        case LoadResult::CannotOpen: break;
    }
    AppMessage(kOpenFailed);
    return OpenResult::Failed;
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

bool CReadQTMData_V02Doc::OpenIndexPathReadOnly(const std::string& path) {
    m_bReadOnly = true;
    const FileSet set = CloseAndAdopt(path);
    if (set.hasSegmentation) {
        FilePtr sdx(std::fopen(m_strSdxPath.c_str(), "rb"));
        std::int32_t count = 0;
        if (sdx && SdxFile::ReadCount(sdx.get(), count) && count == kSegmentationComplete) {
            FilePtr sgm(std::fopen(m_strSgmPath.c_str(), "rb"));
            if (!sgm || !ReadWhole(sgm.get(), m_pSgmBuffer, m_nSgmSize)) {
                AppMessage("Open or New SDX/SGM File Wrong！");
                m_bFileSetOpen = false;
                return false;
            }
            m_nSdxCount = count;
            m_fpSdx = std::move(sdx);
            m_bSegLoaded = true;
        }
    }
    const LoadResult r = LoadFileSetResult();
    if (r == LoadResult::CannotOpen) AppMessage(kOpenFailed);
    m_bFileSetOpen = r == LoadResult::Ok;
    return m_bFileSetOpen;
}

bool CReadQTMData_V02Doc::LoadFileSet() { return LoadFileSetResult() == LoadResult::Ok; }

CReadQTMData_V02Doc::LoadResult CReadQTMData_V02Doc::LoadFileSetResult() {
    const char* mode = m_bReadOnly ? "rb" : "r+b";
    FilePtr idx(std::fopen(m_strIdxPath.c_str(), mode));
    FilePtr dat(std::fopen(m_strDatPath.c_str(), mode));
    if (!idx || !dat) return LoadResult::CannotOpen;

    std::unique_ptr<std::uint8_t[]> idxBuf, datBuf;
    std::int32_t idxSize = 0, datSize = 0;
    if (!ReadWhole(idx.get(), idxBuf, idxSize) || !ReadWhole(dat.get(), datBuf, datSize))
        return LoadResult::CannotOpen;
    idx.reset();
    dat.reset();

    std::int32_t count = 0;
    switch (IdxFile::Validate(idxBuf.get(), static_cast<std::size_t>(idxSize), &count)) {
        case IdxFile::Check::Ok: break;
        case IdxFile::Check::TooShort:
            AppMessage(Format("IDX文件已损坏：文件只有%d字节，读不出条目数！", idxSize));
            return LoadResult::Damaged;
        case IdxFile::Check::NegativeCount:
        case IdxFile::Check::CountBeyondFile:
            AppMessage(Format("IDX文件已损坏：文件头的条目数（%d）与文件长度（%d字节）不符！", count, idxSize));
            return LoadResult::Damaged;
    }

    m_pIdxBuffer = std::move(idxBuf);
    m_pDatBuffer = std::move(datBuf);
    m_nIdxSize = idxSize;
    m_nDatSize = datSize;
    m_nEntryCount = count;

    if (SelectEntry(m_nCurrentIndex)) {
        DecodeCurrentWord(&m_currentEntry);
    } else {
        // No entry to show: show nothing rather than the previous set's word.
        ShowEmptyWord(CurrentEntry{});
    }
    m_ui.UpdateAllViews(ViewUpdate::All);
    return LoadResult::Ok;
}

bool CReadQTMData_V02Doc::OpenSegmentationIndex() {
    m_fpSdx.reset(std::fopen(m_strSdxPath.c_str(), "r+b"));
    if (m_fpSdx) {
        if (!SdxFile::ReadCount(m_fpSdx.get(), m_nSdxCount)) m_nSdxCount = -1;  // damaged, found later
        return true;
    }
    // Offer to create only a file that is really missing: never truncate one that exists.
    std::error_code ec;
    if (std::filesystem::exists(m_strSdxPath, ec)) return false;
    if (AppMessage("SDX File isn't existent!Create it?", MsgButtons::OkCancel) != MsgAnswer::Ok) return false;
    m_fpSdx.reset(std::fopen(m_strSdxPath.c_str(), "w+bx"));
    if (!m_fpSdx) return false;
    m_nSdxCount = 0;
    std::vector<std::uint8_t> header;
    PutI32(header, 0);
    if (!WriteAll(m_fpSdx.get(), header) || std::fflush(m_fpSdx.get()) != 0) {
        m_fpSdx.reset();
        return false;
    }
    return true;
}

bool CReadQTMData_V02Doc::OpenSegmentationData() {
    m_fpSgm.reset(std::fopen(m_strSgmPath.c_str(), "a+b"));
    return m_fpSgm != nullptr;
}

// ---- current word ----

bool CReadQTMData_V02Doc::SelectEntry(std::int32_t i) {
    if (!m_pIdxBuffer || !m_pDatBuffer || i < 0 || i >= m_nEntryCount) return false;
    return IdxFile::ReadEntry(m_pIdxBuffer.get(), static_cast<std::size_t>(m_nIdxSize), i, m_currentEntry);
}

void CReadQTMData_V02Doc::RefillPages() {
    PageContents p;
    const auto* begin = m_currentWord.content;
    const auto* end = std::find(begin, begin + m_currentWord.contentLength, 0);
    p.contentGbk.assign(begin, end);
    p.idxNumber = m_currentEntry.idxNumber;
    p.oswNumber = m_currentEntry.oswNumber;
    p.strokeCount = m_currentWord.strokeCount;
    p.strokeItems.reserve(static_cast<std::size_t>(m_currentWord.strokeCount) + 1);
    p.strokeItems.emplace_back(" 突显全部笔划！");
    for (int i = 1; i <= m_currentWord.strokeCount; ++i) p.strokeItems.push_back(Format("第%2i笔", i));
    m_ui.RefillPages(p);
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

static std::int32_t CharCountOf(const CurrentWord& w) {
    return w.contentLength <= 1 ? 1 : w.contentLength / 2;
}

void CReadQTMData_V02Doc::ShowEmptyWord(const CurrentEntry& entry) {
    m_currentEntry = entry;
    m_currentWord.Clear();
    RefillPages();
    BuildSegAreas(CharCountOf(m_currentWord));
}

bool CReadQTMData_V02Doc::DecodeCurrentWord(const CurrentEntry* entry) {
    if (!entry || !m_pIdxBuffer || !m_pDatBuffer) return false;
    const DatFile::Decode r =
        DatFile::DecodeRecord(m_pDatBuffer.get(), static_cast<std::size_t>(m_nDatSize), entry->datOffset, m_currentWord);
    RefillPages();
    BuildSegAreas(CharCountOf(m_currentWord));
    m_bWordRefused = r != DatFile::Decode::Ok;
    switch (r) {
        case DatFile::Decode::Ok: break;
        case DatFile::Decode::OffsetOutside:
            AppMessage(Format("第%d个词组的数据位置（%d）在DAT文件之外，无法显示这个词组！", entry->idxNumber,
                              entry->datOffset));
            return false;
        case DatFile::Decode::Truncated:
            AppMessage(Format("第%d个词组的数据不完整（超出了DAT文件的末尾），无法显示这个词组！", entry->idxNumber));
            return false;
        case DatFile::Decode::OverCapacity:
            AppMessage(Format("第%d个词组超出了程序的容量（内容最多21字节、最多200笔、每笔最多200点、最多5000个"
                              "时间标记），无法显示这个词组！",
                              entry->idxNumber));
            return false;
    }
    if (m_bSegLoaded) return LoadBoxesFromSgm(*entry);
    return true;
}

bool CReadQTMData_V02Doc::LoadBoxesFromSgm(const CurrentEntry& entry) {
    if (entry.idxNumber < 0 || entry.idxNumber >= kSegmentationComplete || entry.oswNumber > kSegmentationComplete) {
        AppMessage("读取SGM出错，请联系Tarmelo！");
        return true;
    }
    SdxRecord rec;
    if (!SdxFile::ReadRecord(m_fpSdx.get(), entry.idxNumber, rec)) {
        AppMessage(Format("SDX文件中没有第%d个词组的切分记录，无法显示切分框！", entry.idxNumber));
        return false;
    }
    SgmWord word;
    const SgmFile::Read r = SgmFile::ReadWord(m_pSgmBuffer.get(), static_cast<std::size_t>(m_nSgmSize), rec.sgmOffset,
                                              m_nCharCount, m_currentWord.strokeCount, word);
    if (r == SgmFile::Read::CountMismatch) {
        AppMessage("指向的SGM有误，请退出并联系Tarmelo！");
        return false;
    }
    // The characters read before a fault are loaded; the rest stay empty.
    for (std::size_t k = 0; k < word.characters.size(); ++k) {
        const SgmCharacter& c = word.characters[k];
        CWordSegArea& box = m_pSegAreas[k];
        if (!box.SetStrokes(c.strokes.data(), static_cast<std::int32_t>(c.strokes.size()))) {
            AppMessage(Format("第%d个词组的SGM切分数据已损坏，无法显示切分框！", entry.idxNumber));
            return false;
        }
        box.top = c.top;
        box.bottom = c.bottom;
        box.left = c.left;
        box.right = c.right;
    }
    switch (r) {
        case SgmFile::Read::Ok: return true;
        case SgmFile::Read::IndexMismatch: AppMessage("读取SGM内容出错，请退出并联系Tarmelo!"); return false;
        default:
            AppMessage(Format("第%d个词组的SGM切分数据已损坏，无法显示切分框！", entry.idxNumber));
            return false;
    }
}

void CReadQTMData_V02Doc::CloseFileSet() {
    m_fpSdx.reset();
    m_fpSgm.reset();
    m_pIdxBuffer.reset();
    m_pDatBuffer.reset();
    m_pSgmBuffer.reset();
    m_nIdxSize = m_nDatSize = m_nSgmSize = 0;
    m_nEntryCount = 0;
    m_nCurrentIndex = 0;
    m_bSegLoaded = false;
}

// ---- navigation ----

void CReadQTMData_V02Doc::OnPreviousWord() {
    if (!m_bFileSetOpen) {
        AppMessage(kNoSetOpen);
        return;
    }
    if (m_nEntryCount <= 0) return;
    if (m_nCurrentIndex == 0) {
        AppMessage("已经到了第一个次了！");
        return;
    }
    ShowEntry(m_nCurrentIndex - 1);
}

void CReadQTMData_V02Doc::OnNextWord() {
    if (!m_bFileSetOpen) {
        AppMessage(kNoSetOpen);
        return;
    }
    if (m_nEntryCount <= 0) return;
    if (m_bSegmentationState && m_bSegFilesOpen && !m_bSegLoaded && !CheckAndRecordSegmentation()) return;
    if (m_nCurrentIndex >= m_nEntryCount - 1) {
        AppMessage("已经到了最后一个了！");
        return;
    }
    ShowEntry(m_nCurrentIndex + 1);
}

void CReadQTMData_V02Doc::ShowEntry(std::int32_t i) {
    m_nCurrentIndex = i;
    SelectEntry(m_nCurrentIndex);
    DecodeCurrentWord(&m_currentEntry);
    m_ui.UpdateAllViews(ViewUpdate::All);
}

bool CReadQTMData_V02Doc::CheckAndRecordSegmentation() {
    if (m_nBoxesDrawn != m_nCharCount) {
        AppMessage("划定框的数量与目标数量不同！请检查！");
        return false;
    }
    for (std::int32_t i = 0; i < m_nCharCount; ++i) {
        if (m_pCharState[i] == 0) {
            AppMessage(Format("第%i个框还没确定，请双击其确定再保存！", i + 1));
            return false;
        }
    }
    const int strokes = std::min<int>(m_currentWord.strokeCount, kMaxStrokes);
    for (int s = 0; s < strokes; ++s) {
        bool boxed = false;
        for (std::int32_t k = 0; k < m_nCharCount && !boxed; ++k) boxed = m_pSegAreas[k].HasStroke(s);
        if (!boxed && AppMessage(Format("第%i笔还没被划定，是否确定要保存？", s + 1), MsgButtons::OkCancel) !=
                          MsgAnswer::Ok)
            return false;
    }
    return SaveSegmentation();
}

bool CReadQTMData_V02Doc::SaveSegmentation() {
    if (!m_fpSdx) m_fpSdx.reset(std::fopen(m_strSdxPath.c_str(), "r+b"));
    if (!m_fpSgm) m_fpSgm.reset(std::fopen(m_strSgmPath.c_str(), "a+b"));
    if (!m_fpSdx || !m_fpSgm) {
        m_fpSdx.reset();
        m_fpSgm.reset();
        AppMessage("无法打开SDX或SGM文件，这个词组的切分没有保存！");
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
        c.strokes.assign(box.m_pStrokeList, box.m_pStrokeList + std::max(box.m_nStrokeCount, 0));
        word.characters.push_back(std::move(c));
    }

    // The block goes first and the count last, so that a failed write never
    // leaves the index pointing at data that is not there.
    std::FILE* sgm = m_fpSgm.get();
    std::FILE* sdx = m_fpSdx.get();
    const std::int64_t sgmOffset = SdxFile::SizeOf(sgm);
    SdxRecord rec;
    rec.ordinal = m_nSdxCount;
    rec.sgmOffset = static_cast<std::int32_t>(sgmOffset);
    rec.oswNumber = m_currentEntry.oswNumber;
    std::vector<std::uint8_t> count;
    PutI32(count, m_nSdxCount + 1);
    const long recordAt = static_cast<long>(kSdxHeaderSize + kSdxRecordSize * static_cast<std::int64_t>(m_nSdxCount));
    const bool ok = sgmOffset >= 0 && sgmOffset <= 0x7FFFFFFF && WriteAll(sgm, word.Encode()) &&
                    std::fflush(sgm) == 0 && std::fseek(sdx, recordAt, SEEK_SET) == 0 &&
                    WriteAll(sdx, rec.Encode()) && std::fseek(sdx, 0, SEEK_SET) == 0 && WriteAll(sdx, count) &&
                    std::fflush(sdx) == 0;
    m_fpSdx.reset();
    m_fpSgm.reset();
    if (!ok) {
        AppMessage("写入SDX或SGM文件出错，这个词组的切分没有保存！");
        return false;
    }
    ++m_nSdxCount;
    return true;
}

void CReadQTMData_V02Doc::OpenNeighbourCollection(int step) {
    CloseFileSet();
    const std::string keptIdx = m_strIdxPath;
    const std::string keptDat = m_strDatPath;
    m_strIdxPath = NeighbourIndexPath(keptIdx, step);
    m_strDatPath = ReplaceExtension(m_strIdxPath, ".DAT");
    m_bSegFilesOpen = false;
    if (LoadFileSetResult() == LoadResult::Ok) return;

    AppMessage(step > 0 ? "打开下一套数据出错！" : "打开上一套数据出错！");
    m_strIdxPath = keptIdx;
    m_strDatPath = keptDat;
    if (LoadFileSetResult() == LoadResult::Ok) return;
    // Neither collection can be read: nothing is open any more.
    CloseFileSet();
    m_bFileSetOpen = false;
    m_bCheckWindowReady = false;
    AppMessage("原来的数据也无法重新打开，现在没有打开任何IDX文件！");
    m_ui.UpdateAllViews(ViewUpdate::All);
}

}  // namespace virko
