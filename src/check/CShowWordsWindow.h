#pragma once
// The check window: the samples of the open collection as a paged grid of
// cells drawn straight from the data buffer, beside the main window. From a
// cell the user opens the sample, or marks it deleted or restores it. In a
// review the grid shows the queue's samples in rank order with their boxes,
// each decided with one key. The keys act on the cell in the focus frame,
// whatever control had the focus; no button takes it.
// Created hidden with the document; it hears of changes as an observer.

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include "collection/Review.h"
#include "document/CDocumentObserver.h"
#include "formats/DatFile.h"
#include "formats/IdxStruct.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace virko {

class CReadQTMData_V02Doc;
enum class ErrorCode;

// Commands of the cell's popup menu.
enum CheckCommand : int { ID_DELETE = 32795, ID_ADD = 32796, ID_MODIFY = 32797, ID_RESUME = 32799 };

class CShowWordsWindow : public QDialog, public CDocumentObserver {
    Q_OBJECT
public:
    // Registers with the document; starts hidden.
    explicit CShowWordsWindow(CReadQTMData_V02Doc& doc, QWidget* parent = nullptr);
    ~CShowWordsWindow() override;

    CReadQTMData_V02Doc& GetDocument() const { return m_doc; }
    // The window a double-click on a cell brings to the front.
    void SetMainWindow(QWidget* w) { m_pMainWindow = w; }
    void OnDocumentChanged(DocChanges what) override;

    // The window's half of the document's ShowCheckWindow: maximized and in
    // front; the grid and the counts computed when the document says they are
    // not ready.
    void ShowCheckWindow();
    // Columns, rows, pages and the four texts for a client area of `client`,
    // then the first page, or the page shown when entries were written since
    // (steps 4 to 11 of showing the window).
    void ComputeCounts(const QSize& client);

    void OnNextPage();          // 1014
    void OnPreviousPage();      // 1013
    void OnPageSelected(int);   // 1016
    void OnNextCollection();    // 1028
    void OnPreviousCollection();  // 1029
    void OnDelete();            // 32795
    void OnResume();            // 32799
    void OnAddSample();         // 32796
    void OnModifySample();      // 32797

    // The popup menu of the hovered cell, its items enabled as its entry allows; none without a cell.
    QMenu* CreatePopupMenu();
    // The entry of the hovered cell, or -1.
    int HoveredEntry() const;

    // Members, as the window keeps them.
    QString m_strPageCount, m_strEntryCount, m_strCellsPerPage, m_strDeletedCount;
    int m_nTopMargin = 0;
    int m_nCurrentPage = 0;
    int m_nPageCount = 0;
    int m_nCellWidth = 460;
    int m_nCellHeight = 220;
    int m_nColumns = 1;
    int m_nRows = 1;
    int m_nEntryCount = 0;
    int m_nHovered = -1;
    // The cell last clicked or moved to with the arrow keys: what the keys act on when none is hovered.
    int m_nSelected = -1;

    // ---- the review ----
    // The grid shows the queue's samples in rank order; the decisions beside
    // the collection are read first: their error, and nothing changes, when
    // they cannot be.
    std::optional<Error> StartReview(ReviewQueue queue);
    void StopReview();
    bool InReview() const { return m_review.has_value(); }
    // The queue's samples decided so far, and all of them.
    int ReviewDecided() const;
    int ReviewSize() const;
    const ReviewDecisions* Decisions() const { return m_review ? &m_review->decisions : nullptr; }
    // Decides the sample in the focus frame (标注错误 asks for its text first)
    // and moves on to the next one undecided.
    void Decide(ReviewDecision d);
    // Takes the last decision back (a deletion restored), and goes to its sample.
    void UndoDecision();
    // The cell the keys act on (the focus frame), and its entry; -1 for none.
    int KeyCell() const;
    int KeyEntry() const;
    // Goes to what the go-to field says: "p12" a page, a number an entry, else the next word with that text.
    void GoTo(const QString& what);
    QLineEdit* GoToField() const { return m_pGoTo; }
    QLineEdit* LabelField() const { return m_pLabel; }

    QComboBox* PageList() const { return m_pPageList; }
    QPushButton* NextPageButton() const { return m_pNextPage; }
    QPushButton* PreviousPageButton() const { return m_pPreviousPage; }
    QPushButton* NextCollectionButton() const { return m_pNextCollection; }
    QPushButton* PreviousCollectionButton() const { return m_pPreviousCollection; }
    QLabel* PageCountLabel() const { return m_pPageCountLabel; }
    QLabel* EntryCountLabel() const { return m_pEntryCountLabel; }
    QLabel* DeletedCountLabel() const { return m_pDeletedCountLabel; }
    QLabel* CellsPerPageLabel() const { return m_pCellsPerPageLabel; }

signals:
    // Add (2) or Modify (1) for entry e, confirmed and made the current word:
    // whoever hosts the window runs the dialog.
    void sampleDialogRequested(int mode, int entry);
    // 分割错误 decided: the word is to be opened in segmentation state.
    void segmentationRequested(int entry);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    // Delete and Shift+Delete (restore), the Menu key and Shift+F10 (the
    // popup), and the arrow keys that move the cell they act on.
    void keyPressEvent(QKeyEvent* e) override;
    // A grid laid out before is laid out again for its new size.
    void resizeEvent(QResizeEvent* e) override;
    // Closing (the close box or Escape) only hides the window, and the document knows.
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    // The keys reach the window from whichever control has the focus.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Where the maximized window lies, and its client size there.
    QRect MaximizedArea() const;
    QSize ClientSize() const;
    // A collection that may not be written says so (once per command) before anything is asked.
    bool RefusesWrites();
    // "查看检查窗体 - NAME.IDX" for the collection open.
    void ShowCaption();
    // Columns, rows, pages and the texts for `client`, showing `page` (or the last one).
    void LayOut(const QSize& client, int page);
    void OpenPopupAt(QPoint global);
    // Members to controls: the four texts and the page list's selection.
    void TransferToControls();
    // Cell `cell` of the page, showing `entry`: what of it lies in `region`,
    // which is `whole` when it holds the whole window.
    void DrawCell(QPainter& p, const QRegion& region, const QRect& reach, bool whole, int cell, int entry,
                  bool hovered);
    // The pixels of a cell, and those its outline and its cross paint around it.
    QRect CellRect(int cell) const;
    QRect CellFrameReach(int cell) const;
    // What a hover change of a cell repaints: its outline, and its text line shown or hidden.
    QRegion HoverReach(int cell);
    // The font of the cells' text lines.
    QFont CellFont() const;
    struct CellText;
    // The text line of the cell, read from `ink`; `measured` with the pixels its texts paint.
    const CellText& TextLineOf(int cell, int entry, const IdxStruct& e, const RecordInk& ink, bool measured);
    // The cell under a point of the client area, or -1.
    int CellAt(QPoint at) const;
    void SetHovered(int cell);
    void ChangePage(int page);
    // One page on (+1) or back (-1), saying so at either end.
    void StepPage(int step);
    void ClearHoveredWithoutEntry();
    void SwitchCollection(int step);
    // Asks, then sets or clears the deleted bit of `entry`; true when it was written.
    bool ChangeDeleted(bool deleted, int entry);
    // A new record of `entry` with its ink and boxes and the text `utf8`.
    std::optional<Error> SaveText(int entry, const std::string& utf8);
    void RequestSampleDialog(int mode);
    // A message box of this window: the application's title, no icon, OK.
    void WindowMessage(ErrorCode code);
    // The entry a place of the grid shows: the queue's sample in a review.
    int EntryOfSlot(int slot) const;
    int SlotOfEntry(int entry) const;
    // Makes `slot` the key cell, on its page.
    void SelectSlot(int slot);
    // The boxes of a sample in a review, each box's strokes in its colour.
    void DrawReviewBoxes(QPainter& p, const QRect& reach, int entry, QPoint corner);
    void ShowReviewStrip();
    void Record(ReviewDecision d, const std::string& after);
    void SaveLabel();
    void NextUndecided();

    CReadQTMData_V02Doc& m_doc;
    QPointer<QWidget> m_pMainWindow;
    QPushButton* m_pPreviousPage;        // 1013
    QPushButton* m_pNextPage;            // 1014
    QPushButton* m_pPreviousCollection;  // 1029
    QPushButton* m_pNextCollection;      // 1028
    QLabel* m_pPageCountLabel;           // 1017
    QLabel* m_pEntryCountLabel;          // 1018
    QLabel* m_pDeletedCountLabel;        // 1027
    QLabel* m_pCellsPerPageLabel;        // 1019
    QComboBox* m_pPageList;              // 1016
    QLineEdit* m_pGoTo;
    QLabel* m_pReviewStrip;
    QLineEdit* m_pLabel;                 // the right text of a 标注错误, over its cell
    struct Review {
        ReviewQueue queue;
        ReviewDecisions decisions;
    };
    std::optional<Review> m_review;
    bool m_bKeepPage = false;            // the next count stays on the page shown
    // Kept between paints so that a page is drawn without allocating: the
    // ink of the cell being drawn and those of its strokes the paint needs.
    RecordInk m_ink;
    std::vector<InkStroke> m_visible;
    // The text lines of the page's cells, measured in m_textFont: measuring is
    // what a repaint of a few cells would otherwise spend most on.
    std::vector<CellText> m_cellTexts;
    QFont m_textFont;
};

}  // namespace virko
