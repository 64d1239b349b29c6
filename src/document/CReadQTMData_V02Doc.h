#pragma once
// The one document: the open collection, the current word and its boxes, the
// display flags, the sample-words list. Plain C++; the screen is reached only
// through CDocumentUi.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "CDocumentUi.h"
#include "CurrentWord.h"
#include "FileSet.h"
#include "SampleWordsFile.h"
#include "views/CWordSegArea.h"

namespace virko {

constexpr const char* kAppName = "ReadQTMData_V02";
constexpr std::int32_t kSegmentationComplete = 8888;

// Command numbers of the menu, toolbar and keys.
enum Command : int {
    ID_OPEN_IDX = 32773,
    ID_STATIC_DISPLAY = 32774,
    ID_DYNAMIC_DISPLAY = 32775,
    ID_PREVIOUS_WORD = 32777,
    ID_NEXT_WORD = 32778,
    ID_HIGHLIGHT = 32787,
    ID_SEGMENTATION_STATE = 32788,
    ID_SHOW_CHECK_WINDOW = 32791,
    ID_APP_ABOUT = 57664,
};

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class CReadQTMData_V02Doc {
public:
    // Creates the check window (hidden) through `ui`. The sample-words list is
    // loaded separately by LoadSampleWords, so that tools can do without it.
    explicit CReadQTMData_V02Doc(CDocumentUi& ui);
    ~CReadQTMData_V02Doc();
    CReadQTMData_V02Doc(const CReadQTMData_V02Doc&) = delete;
    CReadQTMData_V02Doc& operator=(const CReadQTMData_V02Doc&) = delete;

    // Reads the sample-words list; on failure shows the start-up message and returns false.
    bool LoadSampleWords(const std::string& path = kSampleWordsFileName);

    // Runs a menu command; false when the document has no handler for it.
    bool OnCommand(int id);
    // Check mark of a menu item or toolbar button, for the four display switches.
    bool IsChecked(int id) const;

    void OnOpenIndexFile();       // 32773
    void OnStaticDisplay();       // 32774
    void OnDynamicDisplay();      // 32775
    void OnPreviousWord();        // 32777
    void OnNextWord();            // 32778
    void OnHighlight();           // 32787
    void OnSegmentationState();   // 32788
    void OnShowCheckWindow();     // 32791

    bool OpenIndexFile();
    // Opening with a chosen path: the steps after the file dialog.
    bool OpenChosenIndexFile(const std::string& path);
    // Opens a set for reading only, as a tool does: no file is created or
    // written, and segmentation is loaded only when it is complete.
    bool OpenIndexPathReadOnly(const std::string& path);
    bool LoadFileSet();
    bool OpenSegmentationIndex();
    bool OpenSegmentationData();
    bool SaveSegmentation();
    void OpenNeighbourCollection(int step);

    bool SelectEntry(std::int32_t i);
    bool DecodeCurrentWord(const CurrentEntry* entry);
    void CloseFileSet();

    // Discards the boxes and builds n empty ones for the current word (b := 0).
    void BuildSegAreas(std::int32_t n);

    // The application's message box: its name as caption, an exclamation icon.
    MsgAnswer AppMessage(const std::string& text, MsgButtons buttons = MsgButtons::Ok);
    CDocumentUi& Ui() { return m_ui; }
    FileSet CurrentFileSet() const;

    // Display flags.
    bool m_bStaticDisplay = true;
    bool m_bDynamicDisplay = false;
    bool m_bFileSetOpen = false;
    std::atomic<bool> m_bReplayRunning{false};
    bool m_bHighlight = false;
    bool m_bSegmentationState = false;

    // Segmentation drag points in the static view.
    std::int32_t m_nPressX = 0, m_nPressY = 0;
    std::int32_t m_nReleaseX = 0, m_nReleaseY = 0;
    std::int32_t m_nCurrentX = 0, m_nCurrentY = 0;

    // Segmentation files while they are open.
    FilePtr m_fpSdx;
    FilePtr m_fpSgm;

    CurrentEntry m_currentEntry;
    CurrentWord m_currentWord;

    std::string m_strIdxPath, m_strDatPath, m_strSdxPath, m_strSgmPath;
    std::unique_ptr<std::uint8_t[]> m_pIdxBuffer;
    std::unique_ptr<std::uint8_t[]> m_pDatBuffer;
    std::int32_t m_nIdxSize = 0;
    std::int32_t m_nDatSize = 0;
    std::int32_t m_nCurrentIndex = 0;
    std::int32_t m_nEntryCount = 0;

    // Boxes of the current word.
    std::unique_ptr<CWordSegArea[]> m_pSegAreas;
    std::int32_t m_nBoxesDrawn = 0;
    std::int32_t m_nCharCount = 0;
    std::unique_ptr<std::uint8_t[]> m_pCharState;

    bool m_bSegFilesOpen = false;
    std::int32_t m_nSdxCount = 0;
    bool m_bSegLoaded = false;
    std::unique_ptr<std::uint8_t[]> m_pSgmBuffer;
    std::int32_t m_nSgmSize = 0;

    bool m_bCheckWindowReady = false;
    // The last decode refused the word's record (damaged or beyond the capacities).
    bool m_bWordRefused = false;

    // The sample being written on the pad.
    CurrentWord m_newSample;
    SampleWordsFile m_sampleWords;
    std::int32_t m_nSampleWordLines = 0;
    std::uint16_t m_wPadPointCounter = 0;
    std::uint32_t m_dwPadLastTick = 0, m_dwPadTick = 0;

private:
    enum class OpenResult { Opened, Failed, Unchanged };
    enum class LoadResult { Ok, CannotOpen, Damaged };

    OpenResult OpenIndexFileResult();
    OpenResult OpenChosen(const std::string& path);
    // Closes the open set and takes over the paths that `idxPath` brings with it.
    FileSet CloseAndAdopt(const std::string& idxPath);
    LoadResult LoadFileSetResult();
    bool LoadBoxesFromSgm(const CurrentEntry& entry);
    void ToggleDisplay(bool& flag, ViewUpdate which);
    bool CheckAndRecordSegmentation();
    void RefillPages();
    void ShowEmptyWord(const CurrentEntry& entry);
    void ShowEntry(std::int32_t i);

    CDocumentUi& m_ui;
    bool m_bReadOnly = false;
};

}  // namespace virko
