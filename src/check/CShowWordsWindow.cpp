#include "CShowWordsWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QPaintEvent>
#include <QScreen>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>
#include <array>
#include <climits>

#include "document/CReadQTMData_V02Doc.h"
#include "formats/GbkCodec.h"
#include "views/CDialogUnits.h"
#include "views/DrawWord.h"

namespace virko {

namespace {

const QColor kInk(0, 0, 0);
const QColor kDeletedInk(255, 125, 100);
const QColor kHoverOutline(125, 255, 126);
const QColor kFocusFrame(0, 90, 220);
// The boxes of a sample in a review, one colour each, in turn.
const std::array<QColor, 6> kBoxColours = {QColor(220, 30, 30), QColor(0, 150, 60),  QColor(210, 120, 0),
                                           QColor(150, 40, 200), QColor(0, 150, 160), QColor(120, 90, 40)};
// How far inside its cell the focus frame runs: clear of the hover outline on the edge.
constexpr int kFocusInset = 4;

const char* DecisionText(ReviewDecision d) {
    switch (d) {
        case ReviewDecision::Segmentation: return QT_TRANSLATE_NOOP("virko::CShowWordsWindow", "分割错误");
        case ReviewDecision::Label: return QT_TRANSLATE_NOOP("virko::CShowWordsWindow", "标注错误");
        case ReviewDecision::Ambiguous: return QT_TRANSLATE_NOOP("virko::CShowWordsWindow", "难以判断");
        case ReviewDecision::Remove: return QT_TRANSLATE_NOOP("virko::CShowWordsWindow", "删除");
        case ReviewDecision::Fine: return QT_TRANSLATE_NOOP("virko::CShowWordsWindow", "正确");
    }
    return "";
}

constexpr int kPenWidth = 2;
// A point drawn with the wide pen paints the pixels whose centres lie within
// half the width of it: from kPenReach before it to kPenReach - 1 after it.
constexpr int kPenReach = (kPenWidth + 1) / 2;

QPen WidePen(const QColor& c) { return QPen(c, kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// The pixels wide-pen lines may paint whose points lie from `from` to `to`.
QRect PenReach(QPoint from, QPoint to) {
    return QRect(from - QPoint(kPenReach, kPenReach), to + QPoint(kPenReach - 1, kPenReach - 1));
}

// Where the texts of a cell's line start, from its left edge.
constexpr std::array<int, 5> kTextColumns{0, 50, 130, 220, 280};

// The pixels DrawTextAt paints for `text` with its top-left corner at (x, 0):
// its opaque background, as tall as the tallest font its characters are
// drawn in, and its glyphs.
QRect TextReach(const QFont& font, const QPaintDevice* device, int x, const QString& text) {
    if (text.isEmpty()) return {};
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(device));
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QFontMetrics fm(font, device);
    const QRectF background(x, fm.ascent() - line.ascent(), line.naturalTextWidth(), line.ascent() + line.descent());
    return background.toAlignedRect() | fm.boundingRect(text).translated(x, fm.ascent());
}

}  // namespace

// A cell's text line as it was last measured, for the record it was read from.
struct CShowWordsWindow::CellText {
    int entry = -1;
    std::int32_t osw = 0;
    std::uint16_t strokes = 0, points = 0;
    QByteArray content;
    std::array<QString, 5> texts;
    // The pixels each text paints, and all of them, from the cell's corner:
    // measured only for a repaint of part of the page, which needs them.
    bool measured = false;
    std::array<QRect, 5> reach;
    QRect line;
};

CShowWordsWindow::CShowWordsWindow(CReadQTMData_V02Doc& doc, QWidget* parent) : QDialog(parent), m_doc(doc) {
    // A caption with the system menu and a minimize box; no maximize box to toggle with a double-click.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ShowCaption();
    setFont(CDialogUnits::DialogFont({QStringLiteral("MS Shell Dlg"), QStringLiteral("Microsoft Sans Serif")}, 8));
    const CDialogUnits du(font());

    auto button = [&](const QString& text, int x, int cx) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(du.Rect(x, 0, cx, 14));
        b->setAutoDefault(false);
        // Clicked only: the keys stay the grid's.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_pPreviousPage = button(tr("前一页"), 0, 32);
    m_pNextPage = button(tr("后一页"), 36, 32);
    m_pPreviousCollection = button(tr("上一个文件"), 81, 50);
    m_pNextCollection = button(tr("下一个文件"), 136, 50);
    auto text = [&](int x, int cx) {
        auto* l = new QLabel(QStringLiteral("Static"), this);
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(du.Rect(x, 0, cx, 14));
        return l;
    };
    m_pPageCountLabel = text(199, 82);
    m_pEntryCountLabel = text(300, 82);
    m_pDeletedCountLabel = text(401, 79);
    m_pCellsPerPageLabel = text(499, 82);
    m_pPageList = new QComboBox(this);
    m_pPageList->setEditable(false);
    m_pPageList->setFocusPolicy(Qt::NoFocus);
    m_pPageList->setGeometry(QRect(du.Point(600, 0), QSize(du.X(82), m_pPageList->sizeHint().height())));
    const int rowHeight = QFontMetrics(font()).height();
    m_pPageList->setMaxVisibleItems(qMax(1, (du.Y(145) - m_pPageList->height()) / qMax(1, rowHeight)));
    m_pGoTo = new QLineEdit(this);
    m_pGoTo->setPlaceholderText(tr("转到：p页号、检索号或文字"));
    m_pGoTo->setToolTip(tr("Ctrl+G：转到第p12页、检索号12或下一个有这些文字的单元"));
    m_pGoTo->setGeometry(QRect(du.Point(690, 0), QSize(du.X(110), m_pPageList->height())));
    m_pGoTo->installEventFilter(this);
    // Taken by a click or Ctrl+G only: shown, the window keeps the keys for the grid.
    m_pGoTo->setFocusPolicy(Qt::ClickFocus);
    m_pReviewStrip = new QLabel(this);
    m_pReviewStrip->setTextFormat(Qt::PlainText);
    m_pReviewStrip->setGeometry(du.Rect(806, 0, 260, 14));
    m_pReviewStrip->hide();
    m_pLabel = new QLineEdit(this);
    m_pLabel->installEventFilter(this);
    m_pLabel->setFocusPolicy(Qt::ClickFocus);
    m_pLabel->hide();
    resize(du.Size(683, 295));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    connect(m_pPreviousPage, &QPushButton::clicked, this, &CShowWordsWindow::OnPreviousPage);
    connect(m_pNextPage, &QPushButton::clicked, this, &CShowWordsWindow::OnNextPage);
    connect(m_pPreviousCollection, &QPushButton::clicked, this, &CShowWordsWindow::OnPreviousCollection);
    connect(m_pNextCollection, &QPushButton::clicked, this, &CShowWordsWindow::OnNextCollection);
    // Only a choice of the user changes the page, not the window's own selection.
    connect(m_pPageList, &QComboBox::activated, this, &CShowWordsWindow::OnPageSelected);
    connect(m_pGoTo, &QLineEdit::returnPressed, this, [this] {
        GoTo(m_pGoTo->text());
        setFocus();
    });
    connect(m_pLabel, &QLineEdit::returnPressed, this, &CShowWordsWindow::SaveLabel);
    m_doc.AddObserver(this);
}

CShowWordsWindow::~CShowWordsWindow() { m_doc.RemoveObserver(this); }

void CShowWordsWindow::OnDocumentChanged(DocChanges what) {
    if (what & kCheckWindowChanged) {
        if (m_doc.m_bCheckWindowShown)
            ShowCheckWindow();
        else
            hide();
    }
    // Entries written: counted again on the page shown. Another collection: from its first page.
    if (what & kEntriesChanged) m_bKeepPage = true;
    if (what & kCollectionChanged) {
        m_bKeepPage = false;
        m_nSelected = -1;
        // The queue was of the collection that was open.
        if (m_review) StopReview();
        ShowCaption();
    }
    // A window on show counts them again at once.
    if ((what & (kCollectionChanged | kEntriesChanged)) && isVisible() && m_doc.m_bFileSetOpen &&
        !m_doc.m_bCheckWindowReady)
        ComputeCounts(ClientSize());
    if (what & (kCollectionChanged | kEntriesChanged)) update();
}

void CShowWordsWindow::ShowCaption() {
    QString caption = tr("查看检查窗体");
    if (m_doc.m_bFileSetOpen) {
        const std::string& path = m_doc.GetCollection().IdxPath();
        caption += QStringLiteral(" - ") + QFile::decodeName(QByteArray::fromStdString(path.substr(path.rfind('/') + 1)));
    }
    setWindowTitle(caption);
}

// ---- showing, and the grid ----

QRect CShowWordsWindow::MaximizedArea() const {
    const QScreen* s = screen();
    if (!s) return geometry();
    QMargins frame;
    if (const QWindow* w = windowHandle()) frame = w->frameMargins();
    return s->availableGeometry().marginsRemoved(frame);
}

QSize CShowWordsWindow::ClientSize() const { return screen() ? MaximizedArea().size() : size(); }

void CShowWordsWindow::ShowCheckWindow() {
    // Maximized: placed over the screen's free area first, for platforms
    // without a window manager to maximize it, and so that the grid below is
    // computed for the size the window gets.
    const QSize client = ClientSize();
    if (screen() && !isMaximized()) setGeometry(MaximizedArea());
    showMaximized();
    raise();
    activateWindow();
    setFocus();
    if (!m_doc.m_bCheckWindowReady) ComputeCounts(client);
}

void CShowWordsWindow::ComputeCounts(const QSize& client) {
    LayOut(client, m_bKeepPage ? m_nCurrentPage : 0);
    m_bKeepPage = false;
}

void CShowWordsWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // A grid laid out before is laid out again for the new size, on the page it showed.
    if (isVisible() && m_doc.m_bFileSetOpen && m_doc.m_bCheckWindowReady) {
        LayOut(size(), m_nCurrentPage);
        update();
    }
}

void CShowWordsWindow::LayOut(const QSize& client, int page) {
    m_nTopMargin = m_pNextPage->height();
    // Even a window smaller than one cell shows one.
    m_nColumns = std::max(1, client.width() / m_nCellWidth);
    m_nRows = std::max(1, client.height() / m_nCellHeight);
    const int perPage = m_nRows * m_nColumns;
    const int n = m_review ? ReviewSize() : std::max(0, m_doc.GetCollection().EntryCount());
    m_nPageCount = n / perPage + (n % perPage ? 1 : 0);
    m_nEntryCount = n;
    int deleted = 0;
    for (int i = 0; i < n; ++i) deleted += m_doc.IsEntryDeleted(EntryOfSlot(i));

    m_strEntryCount = QString::fromStdString(text::EntryCountText(n));
    m_strCellsPerPage = QString::fromStdString(text::CellsPerPageText(perPage));
    m_strPageCount = QString::fromStdString(text::PageCountText(m_nPageCount));
    m_strDeletedCount = QString::fromStdString(text::DeletedCountText(deleted));
    m_pPageList->clear();
    QStringList pages;
    for (int k = 0; k < m_nPageCount; ++k) pages << QString::fromStdString(text::PageItem(k + 1));
    m_pPageList->addItems(pages);
    // The page asked for, or the last one when it is gone.
    m_nCurrentPage = std::clamp(page, 0, std::max(0, m_nPageCount - 1));
    TransferToControls();
    m_doc.m_bCheckWindowReady = true;
    ClearHoveredWithoutEntry();
    update();
}

void CShowWordsWindow::TransferToControls() {
    m_pPageCountLabel->setText(m_strPageCount);
    m_pEntryCountLabel->setText(m_strEntryCount);
    m_pDeletedCountLabel->setText(m_strDeletedCount);
    m_pCellsPerPageLabel->setText(m_strCellsPerPage);
    m_pPageList->setCurrentIndex(m_nPageCount > 0 ? m_nCurrentPage : -1);
}

// ---- paging ----

void CShowWordsWindow::WindowMessage(ErrorCode code) {
    m_doc.Ui().ShowMessage({MakeError(code).text, kAppName, MsgIcon::None, MsgButtons::Ok});
}

void CShowWordsWindow::ChangePage(int page) {
    m_nCurrentPage = page;
    TransferToControls();
    ClearHoveredWithoutEntry();
    update();
}

void CShowWordsWindow::StepPage(int step) {
    if (m_nPageCount <= 0) {
        WindowMessage(ErrorCode::NoPage);
        return;
    }
    const int s = std::max(0, m_pPageList->currentIndex());
    m_nCurrentPage = s;
    if (s + step < 0 || s + step >= m_nPageCount) {
        WindowMessage(step > 0 ? ErrorCode::LastPage : ErrorCode::FirstPage);
        return;
    }
    ChangePage(s + step);
}

void CShowWordsWindow::OnNextPage() { StepPage(+1); }
void CShowWordsWindow::OnPreviousPage() { StepPage(-1); }

void CShowWordsWindow::OnPageSelected(int index) {
    if (index < 0 || index >= m_nPageCount) return;
    m_nCurrentPage = index;
    ClearHoveredWithoutEntry();
    update();
}

void CShowWordsWindow::ClearHoveredWithoutEntry() {
    if (m_nHovered >= 0 && HoveredEntry() < 0) m_nHovered = -1;
}

void CShowWordsWindow::SwitchCollection(int step) {
    // Laid out for the collection now open as the document tells of it.
    m_doc.OpenNeighbourCollection(step);
    if (!m_doc.m_bFileSetOpen) return;  // nothing to show; the window has been hidden
    m_doc.ShowCheckWindow();
}

void CShowWordsWindow::OnNextCollection() { SwitchCollection(+1); }
void CShowWordsWindow::OnPreviousCollection() { SwitchCollection(-1); }

// ---- cells ----

int CShowWordsWindow::HoveredEntry() const {
    if (m_nHovered < 0) return -1;
    const int e = m_nCurrentPage * m_nRows * m_nColumns + m_nHovered;
    return e < m_nEntryCount ? EntryOfSlot(e) : -1;
}

int CShowWordsWindow::CellAt(QPoint at) const {
    if (at.x() < 0 || at.y() < m_nTopMargin) return -1;
    const int c = at.x() / m_nCellWidth;
    const int r = (at.y() - m_nTopMargin) / m_nCellHeight;
    if (c > m_nColumns - 1 || r > m_nRows - 1) return -1;
    const int cell = m_nColumns * r + c;
    return m_nCurrentPage * m_nRows * m_nColumns + cell < m_nEntryCount ? cell : -1;
}

QFont CShowWordsWindow::CellFont() const {
    // The cells' text lines are in the default font, not the one of the controls;
    // what it leaves unset comes from the window's, as a painter on it resolves it.
    return QApplication::font().resolve(font());
}

QRect CShowWordsWindow::CellRect(int cell) const {
    return QRect(m_nCellWidth * (cell % m_nColumns), m_nTopMargin + m_nCellHeight * (cell / m_nColumns), m_nCellWidth,
                 m_nCellHeight);
}

QRect CShowWordsWindow::CellFrameReach(int cell) const {
    // The outline and the cross run on the cell's edges: its right and bottom
    // ones are the first column and row of the next cell.
    const QRect r = CellRect(cell);
    return PenReach(r.topLeft(), r.bottomRight() + QPoint(1, 1));
}

QRegion CShowWordsWindow::HoverReach(int cell) {
    QRegion reach(CellFrameReach(cell));
    const int slot = m_nCurrentPage * m_nRows * m_nColumns + cell;
    const int entry = slot < m_nEntryCount ? EntryOfSlot(slot) : -1;
    const std::optional<IdxStruct> found = entry >= 0 ? m_doc.GetCollection().Entry(entry) : std::nullopt;
    if (found) {
        m_doc.GetCollection().Ink(*found, m_ink);
        reach += TextLineOf(cell, entry, *found, m_ink, true).line.translated(CellRect(cell).topLeft());
    }
    return reach;
}

void CShowWordsWindow::SetHovered(int cell) {
    if (cell == m_nHovered) return;
    // Only the two cells change, and what their outlines reach of their neighbours.
    QRegion changed;
    for (int c : {m_nHovered, cell})
        if (c >= 0) changed += HoverReach(c);
    // The focus frame of the selected cell shows while none is hovered.
    if (m_nSelected >= 0 && (m_nHovered < 0) != (cell < 0)) changed += CellFrameReach(m_nSelected);
    m_nHovered = cell;
    update(changed);
}

const CShowWordsWindow::CellText& CShowWordsWindow::TextLineOf(int cell, int entry, const IdxStruct& e,
                                                               const RecordInk& ink, bool measured) {
    const QFont font = CellFont();
    if (font != m_textFont) {
        m_cellTexts.clear();
        m_textFont = font;
    }
    if (m_cellTexts.size() <= static_cast<std::size_t>(cell)) m_cellTexts.resize(static_cast<std::size_t>(cell) + 1);
    CellText& t = m_cellTexts[static_cast<std::size_t>(cell)];
    const QByteArrayView content(ink.content.data(), static_cast<qsizetype>(ink.content.size()));
    if (!(t.entry == entry && t.osw == e.oswNumber && t.strokes == ink.strokeCount && t.points == ink.pointCount &&
          t.content == content)) {
        t.entry = entry;
        t.osw = e.oswNumber;
        t.strokes = ink.strokeCount;
        t.points = ink.pointCount;
        t.content = content.toByteArray();
        t.texts = {GbkText(reinterpret_cast<const unsigned char*>(ink.content.data()), static_cast<int>(content.size())),
                   QString::fromStdString(text::OswNumberText(e.oswNumber)),
                   QString::fromStdString(text::EntryNumberText(entry)),
                   QString::fromStdString(text::StrokeCountText(ink.strokeCount)),
                   QString::fromStdString(text::PointCountText(ink.pointCount))};
        t.measured = false;
    }
    if (measured && !t.measured) {
        t.line = QRect();
        for (std::size_t k = 0; k < t.texts.size(); ++k) {
            t.reach[k] = TextReach(font, this, kTextColumns[k], t.texts[k]);
            t.line |= t.reach[k];
        }
        t.measured = true;
    }
    return t;
}

void CShowWordsWindow::paintEvent(QPaintEvent* event) {
    // Only what the region needs: a hover repaints two cells, not the page.
    const QRegion& region = event->region();
    QPainter p(this);
    for (const QRect& r : region) p.fillRect(r, Qt::white);
    p.setFont(CellFont());
    if (!m_doc.GetCollection().IsOpen()) return;
    const int perPage = m_nRows * m_nColumns;
    const int first = m_nCurrentPage * perPage;
    const int cells = std::clamp(m_nEntryCount - first, 0, perPage);
    // Every cell, in order: a word's ink may reach beyond its own cell.
    const bool whole = (QRegion(rect()) - region).isEmpty();
    const QRect reach = ReachableRect(p);
    for (int i = 0; i < cells; ++i) DrawCell(p, region, reach, whole, i, EntryOfSlot(first + i), i == m_nHovered);
    // The cell the keys act on: the hovered one has its outline, another one its frame, below its text line.
    if (const int key = KeyCell(); key >= 0 && m_nHovered < 0 && region.intersects(CellFrameReach(key))) {
        QPen frame(kFocusFrame, kPenWidth, Qt::DashLine);
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        const int top = QFontMetrics(CellFont(), this).height() + kFocusInset;
        p.drawRect(CellRect(key).adjusted(kFocusInset, top, -kFocusInset, -kFocusInset));
    }
    if (m_nHovered >= 0 && region.intersects(CellFrameReach(m_nHovered))) {
        const QRect r = CellRect(m_nHovered);
        const int left = r.left(), right = r.right() + 1, top = r.top(), bottom = r.bottom() + 1;
        p.setPen(WidePen(kHoverOutline));
        p.drawPolyline(QPolygon({QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom),
                                 QPoint(left, top)}));
    }
}

void CShowWordsWindow::DrawCell(QPainter& p, const QRegion& region, const QRect& reach, bool whole, int cell,
                                int entry, bool hovered) {
    const Collection& collection = m_doc.GetCollection();
    const std::optional<IdxStruct> found = collection.Entry(entry);
    if (!found) return;
    const IdxStruct& e = *found;
    const QPoint corner = CellRect(cell).topLeft();
    const int x0 = corner.x(), y0 = corner.y();
    const bool deleted = e.state & kStateDeleted;
    const QPen pen = WidePen(deleted ? kDeletedInk : kInk);
    p.setPen(pen);
    // Straight from the record: what a damaged one holds up to its end is drawn.
    collection.Ink(e, m_ink);
    // The strokes the region needs, drawn in one call.
    m_visible.clear();
    for (const InkStroke& stroke : m_ink.strokes) {
        const int n = stroke.pointCount;
        if (n < 2) continue;
        int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
        for (int k = 0; k < n; ++k) {
            // At the word's own size, and in 16 bits as the points are.
            const Point16 pt = stroke.PointOf(k);
            const int x = static_cast<std::uint16_t>(x0 + pt.x), y = static_cast<std::uint16_t>(y0 + pt.y);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        if (region.intersects(PenReach(QPoint(minX, minY), QPoint(maxX, maxY)))) m_visible.push_back(stroke);
    }
    if (m_review)
        DrawReviewBoxes(p, reach, entry, corner);
    else
        DrawInk(m_visible, corner, p, reach);
    if (m_review) {
        if (const DecisionRecord* d = m_review->decisions.Of(entry)) {
            p.setPen(kFocusFrame);
            const QFontMetrics fm(p.font());
            DrawTextAt(p, x0 + 2 * kFocusInset, y0 + m_nCellHeight - fm.height() - 2 * kFocusInset,
                       tr(DecisionText(d->category)));
        }
    }
    if (!hovered) {
        // A page painted whole draws every text without measuring it.
        const CellText& t = TextLineOf(cell, entry, e, m_ink, !whole);
        if (whole || region.intersects(t.line.translated(corner))) {
            p.setPen(kInk);
            for (std::size_t k = 0; k < t.texts.size(); ++k)
                if (whole || region.intersects(t.reach[k].translated(corner)))
                    DrawTextAt(p, x0 + kTextColumns[k], y0, t.texts[k]);
        }
    }
    if (deleted && region.intersects(CellFrameReach(cell))) {
        p.setPen(pen);
        p.drawLine(x0, y0, x0 + m_nCellWidth, y0 + m_nCellHeight);
        p.drawLine(x0 + m_nCellWidth, y0, x0, y0 + m_nCellHeight);
    }
}

// ---- the mouse ----

void CShowWordsWindow::mouseMoveEvent(QMouseEvent* e) { SetHovered(CellAt(e->position().toPoint())); }

void CShowWordsWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int entry = HoveredEntry();
    if (entry < 0) return;
    // In front, with the keyboard: Ctrl+N goes on from this word.
    if (m_pMainWindow) {
        m_pMainWindow->raise();
        m_pMainWindow->activateWindow();
    }
    m_nSelected = m_nHovered;
    // The word shown already keeps the boxes drawn on it.
    if (!m_doc.ShowsEntry(entry)) m_doc.GoToEntry(entry);
}

QMenu* CShowWordsWindow::CreatePopupMenu() {
    const int entry = HoveredEntry();
    // An empty collection offers its first sample.
    const bool empty = m_doc.m_bFileSetOpen && m_doc.GetCollection().EntryCount() == 0;
    if (entry < 0 && !empty) return nullptr;
    const bool deleted = entry >= 0 && m_doc.IsEntryDeleted(entry);
    auto* menu = new QMenu(this);
    QAction* del = menu->addAction(tr("删除"), this, &CShowWordsWindow::OnDelete);
    QAction* resume = menu->addAction(tr("恢复"), this, &CShowWordsWindow::OnResume);
    QAction* add = menu->addAction(tr("添加"), this, &CShowWordsWindow::OnAddSample);
    QAction* modify = menu->addAction(tr("修改"), this, &CShowWordsWindow::OnModifySample);
    del->setData(ID_DELETE);
    resume->setData(ID_RESUME);
    add->setData(ID_ADD);
    modify->setData(ID_MODIFY);
    del->setEnabled(entry >= 0 && !deleted);
    modify->setEnabled(entry >= 0 && !deleted);
    resume->setEnabled(entry >= 0 && deleted);
    return menu;
}

void CShowWordsWindow::mousePressEvent(QMouseEvent* e) {
    QDialog::mousePressEvent(e);
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton && m_nHovered >= 0) m_nSelected = m_nHovered;
    if (e->button() != Qt::RightButton) return;
    if (m_nHovered < 0) {
        // Below the buttons of an empty collection: its first sample.
        if (at.y() >= m_nTopMargin && m_doc.m_bFileSetOpen && m_doc.GetCollection().EntryCount() == 0) OpenPopupAt(QCursor::pos());
        return;
    }
    const int c = m_nHovered % m_nColumns, r = m_nHovered / m_nColumns;
    if (at.x() < c * m_nCellWidth || at.x() > (c + 1) * m_nCellWidth || at.y() < m_nTopMargin + r * m_nCellHeight ||
        at.y() > m_nTopMargin + (r + 1) * m_nCellHeight)
        return;
    OpenPopupAt(QCursor::pos());
}

void CShowWordsWindow::OpenPopupAt(QPoint global) {
    QMenu* menu = CreatePopupMenu();
    if (!menu) return;
    menu->exec(global);
    delete menu;
}

// ---- the keyboard ----

void CShowWordsWindow::keyPressEvent(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const int key = e->key();
    const int perPage = m_nRows * m_nColumns;
    const int first = m_nCurrentPage * perPage;
    const int cells = std::clamp(m_nEntryCount - first, 0, perPage);
    // The keys act on the hovered cell, else the one last clicked or moved to, which then has the outline.
    if (m_nHovered < 0 && KeyCell() >= 0 && key != Qt::Key_Control && key != Qt::Key_Shift) SetHovered(m_nSelected);
    if (key == Qt::Key_Delete) {
        const int entry = KeyEntry();
        if (entry < 0) return;
        if (m_review && !shift) {
            Decide(ReviewDecision::Remove);
            return;
        }
        // As the popup offers them: Delete for an entry that is not deleted, Shift+Delete for one that is.
        if (m_doc.IsEntryDeleted(entry) == shift) ChangeDeleted(!shift, entry);
        return;
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && shift)) {
        const int cell = std::max(KeyCell(), 0);
        if (KeyCell() >= 0) SetHovered(cell);
        const QPoint corner = CellRect(cell).topLeft();
        OpenPopupAt(mapToGlobal(corner + QPoint(m_nCellWidth / 2, m_nCellHeight / 2)));
        return;
    }
    if (ctrl && key == Qt::Key_G) {
        m_pGoTo->setFocus();
        m_pGoTo->selectAll();
        return;
    }
    if (m_review && ctrl && key == Qt::Key_Z) {
        UndoDecision();
        return;
    }
    if (m_review && !ctrl && key >= Qt::Key_1 && key < Qt::Key_1 + kReviewDecisionCount) {
        Decide(static_cast<ReviewDecision>(key - Qt::Key_1));
        return;
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // The word in the focus frame in the main window, as a double-click opens it.
            const int entry = KeyEntry();
            if (entry < 0) return;
            if (m_pMainWindow) {
                m_pMainWindow->raise();
                m_pMainWindow->activateWindow();
            }
            if (!m_doc.ShowsEntry(entry)) m_doc.GoToEntry(entry);
            return;
        }
        case Qt::Key_Space: return;  // presses nothing
        case Qt::Key_PageDown:
        case Qt::Key_PageUp: {
            const int keep = std::max(m_nSelected, 0);
            StepPage(key == Qt::Key_PageDown ? +1 : -1);
            SelectSlot(std::min(m_nCurrentPage * perPage + keep, std::max(m_nEntryCount - 1, 0)));
            return;
        }
        case Qt::Key_Home:
            if (m_nEntryCount > 0) SelectSlot(ctrl || m_nSelected == 0 ? 0 : first);
            return;
        case Qt::Key_End:
            if (m_nEntryCount > 0) SelectSlot(ctrl || m_nSelected == cells - 1 ? m_nEntryCount - 1 : first + cells - 1);
            return;
        default: break;
    }
    int step = 0;
    switch (key) {
        case Qt::Key_Left: step = -1; break;
        case Qt::Key_Right: step = 1; break;
        case Qt::Key_Up: step = -m_nColumns; break;
        case Qt::Key_Down: step = m_nColumns; break;
        default: QDialog::keyPressEvent(e); return;
    }
    // Within the cells of the page.
    if (cells == 0) return;
    const int from = KeyCell() >= 0 ? KeyCell() : 0;
    const int to = from + step;
    SelectSlot(first + (to >= 0 && to < cells ? to : from));
}

bool CShowWordsWindow::eventFilter(QObject* watched, QEvent* e) {
    if ((watched == m_pGoTo || watched == m_pLabel) && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        // Back to the grid; the window stays.
        if (watched == m_pLabel) m_pLabel->hide();
        setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

int CShowWordsWindow::KeyCell() const {
    if (m_nHovered >= 0) return m_nHovered;
    const int cells = std::clamp(m_nEntryCount - m_nCurrentPage * m_nRows * m_nColumns, 0, m_nRows * m_nColumns);
    return m_nSelected >= 0 && m_nSelected < cells ? m_nSelected : -1;
}

int CShowWordsWindow::KeyEntry() const {
    const int cell = KeyCell();
    return cell < 0 ? -1 : EntryOfSlot(m_nCurrentPage * m_nRows * m_nColumns + cell);
}

void CShowWordsWindow::SelectSlot(int slot) {
    const int perPage = m_nRows * m_nColumns;
    if (slot < 0 || slot >= m_nEntryCount || perPage <= 0) return;
    if (slot / perPage != m_nCurrentPage) ChangePage(slot / perPage);
    const int cell = slot % perPage;
    if (m_nSelected >= 0) update(CellFrameReach(m_nSelected));
    m_nSelected = cell;
    // The outline goes with the keys, as the mouse takes it.
    SetHovered(cell);
}

int CShowWordsWindow::EntryOfSlot(int slot) const {
    if (!m_review) return slot;
    const auto& items = m_review->queue.items;
    return slot >= 0 && slot < static_cast<int>(items.size()) ? static_cast<int>(items[static_cast<std::size_t>(slot)].entry) : -1;
}

int CShowWordsWindow::SlotOfEntry(int entry) const {
    if (!m_review) return entry >= 0 && entry < m_nEntryCount ? entry : -1;
    const auto& items = m_review->queue.items;
    for (std::size_t k = 0; k < items.size(); ++k)
        if (items[k].entry == entry) return static_cast<int>(k);
    return -1;
}

void CShowWordsWindow::GoTo(const QString& what) {
    const QString t = what.trimmed();
    if (t.isEmpty() || m_nEntryCount == 0) return;
    const int perPage = m_nRows * m_nColumns;
    bool number = false;
    if ((t.startsWith(QLatin1Char('p')) || t.startsWith(QLatin1Char('P'))) && t.size() > 1) {
        const int page = t.mid(1).toInt(&number);
        if (number) {
            if (page < 1 || page > m_nPageCount) {
                WindowMessage(page < 1 ? ErrorCode::FirstPage : ErrorCode::LastPage);
                return;
            }
            SelectSlot((page - 1) * perPage);
            return;
        }
    }
    const int entry = t.toInt(&number);
    if (number) {
        const int slot = SlotOfEntry(entry);
        if (slot < 0) {
            m_doc.Ui().ShowMessage({tr("检索号%1不在这里。").arg(entry).toStdString(), kAppName, MsgIcon::None,
                                    MsgButtons::Ok});
            return;
        }
        SelectSlot(slot);
        return;
    }
    // The next word from the one in the focus frame whose text holds it, round the end.
    const int from = m_nCurrentPage * perPage + std::max(KeyCell(), 0);
    for (int k = 1; k <= m_nEntryCount; ++k) {
        const int slot = (from + k) % m_nEntryCount;
        const std::optional<IdxStruct> e = m_doc.GetCollection().Entry(EntryOfSlot(slot));
        if (!e) continue;
        m_doc.GetCollection().Ink(*e, m_ink);
        const QString text = GbkText(reinterpret_cast<const unsigned char*>(m_ink.content.data()),
                                     static_cast<int>(m_ink.content.size()));
        if (text.contains(t)) {
            SelectSlot(slot);
            return;
        }
    }
    m_doc.Ui().ShowMessage({tr("没有文字含有“%1”的单元。").arg(t).toStdString(), kAppName, MsgIcon::None, MsgButtons::Ok});
}

// ---- the review ----

std::optional<Error> CShowWordsWindow::StartReview(ReviewQueue queue) {
    Review r;
    if (auto e = r.decisions.Load(DecisionsPathOf(m_doc.GetCollection().IdxPath()))) return e;
    r.queue = std::move(queue);
    m_review = std::move(r);
    m_nSelected = -1;
    m_nHovered = -1;
    LayOut(size(), 0);
    ShowReviewStrip();
    // From the first sample not yet decided.
    SelectSlot(0);
    if (KeyEntry() >= 0 && m_review->decisions.Of(KeyEntry())) NextUndecided();
    setFocus();
    update();
    return std::nullopt;
}

void CShowWordsWindow::StopReview() {
    m_review.reset();
    m_pLabel->hide();
    m_pReviewStrip->hide();
    ShowCaption();
    m_nSelected = -1;
    if (m_doc.m_bFileSetOpen && m_doc.GetCollection().IsOpen()) LayOut(size(), 0);
    update();
}

int CShowWordsWindow::ReviewSize() const { return m_review ? static_cast<int>(m_review->queue.items.size()) : 0; }

int CShowWordsWindow::ReviewDecided() const {
    if (!m_review) return 0;
    int n = 0;
    for (const ReviewItem& it : m_review->queue.items) n += m_review->decisions.Of(it.entry) != nullptr;
    return n;
}

void CShowWordsWindow::ShowReviewStrip() {
    ShowCaption();
    if (!m_review) return;
    const QString count = tr("审阅 %1 / %2").arg(ReviewDecided()).arg(ReviewSize());
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + count);
    m_pReviewStrip->setText(count);
    m_pReviewStrip->setToolTip(tr("1 分割错误  2 标注错误  3 难以判断  4 删除  5 正确  Ctrl+Z 撤销"));
    m_pReviewStrip->show();
}

void CShowWordsWindow::DrawReviewBoxes(QPainter& p, const QRect& reach, int entry, QPoint corner) {
    const Collection& c = m_doc.GetCollection();
    const std::optional<IdxStruct> e = c.Entry(entry);
    if (!e) return;
    std::vector<int> boxOf(m_ink.strokes.size(), -1);
    StoredBoxes boxes;
    if (c.HasRecord(*e)) {
        const int chars = CharCountOf(static_cast<std::uint8_t>(std::min<std::size_t>(m_ink.content.size(), 255)));
        boxes = c.BoxesOf(*e, entry + 1, chars, m_ink.strokeCount);
        for (std::size_t k = 0; k < boxes.word.characters.size(); ++k)
            for (std::int32_t s : boxes.word.characters[k].strokes)
                if (s >= 0 && static_cast<std::size_t>(s) < boxOf.size()) boxOf[static_cast<std::size_t>(s)] = static_cast<int>(k);
    }
    // The strokes of no box in ink, then each box's in its colour, with its outline.
    for (int k = -1; k < static_cast<int>(boxes.word.characters.size()); ++k) {
        m_visible.clear();
        for (std::size_t s = 0; s < m_ink.strokes.size(); ++s)
            if (boxOf[s] == k) m_visible.push_back(m_ink.strokes[s]);
        const QColor colour = k < 0 ? kInk : kBoxColours[static_cast<std::size_t>(k) % kBoxColours.size()];
        p.setPen(WidePen(colour));
        DrawInk(m_visible, corner, p, reach);
        if (k < 0) continue;
        const SgmCharacter& b = boxes.word.characters[static_cast<std::size_t>(k)];
        p.setPen(QPen(colour, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(corner + QPoint(b.left, b.top), corner + QPoint(b.right, b.bottom)));
    }
}

void CShowWordsWindow::Record(ReviewDecision d, const std::string& after) {
    const int entry = KeyEntry();
    const int slot = SlotOfEntry(entry);
    if (!m_review || slot < 0) return;
    const ReviewItem& item = m_review->queue.items[static_cast<std::size_t>(slot)];
    DecisionRecord r{item.entry, item.idx, d, item.text, after, {}};
    for (const SuspectReason& why : item.reasons) {
        const std::string name = ReviewReasonName(why.kind);
        if (std::find(r.reasons.begin(), r.reasons.end(), name) == r.reasons.end()) r.reasons.push_back(name);
    }
    if (auto e = m_review->decisions.Add(r)) {
        m_doc.ShowError(*e);
        return;
    }
    ShowReviewStrip();
    if (KeyCell() >= 0) update(CellRect(KeyCell()));
    NextUndecided();
}

void CShowWordsWindow::NextUndecided() {
    const int from = m_nCurrentPage * m_nRows * m_nColumns + std::max(KeyCell(), 0);
    for (int k = 1; k <= m_nEntryCount; ++k) {
        const int slot = (from + k) % m_nEntryCount;
        if (!m_review->decisions.Of(EntryOfSlot(slot))) {
            SelectSlot(slot);
            return;
        }
    }
}

void CShowWordsWindow::Decide(ReviewDecision d) {
    if (!m_review || m_pLabel->isVisible()) return;
    const int entry = KeyEntry();
    if (entry < 0) return;
    const std::string text = m_review->queue.items[static_cast<std::size_t>(SlotOfEntry(entry))].text;
    switch (d) {
        case ReviewDecision::Remove: {
            if (!m_doc.IsEntryDeleted(entry)) {
                const int slot = SlotOfEntry(entry);
                if (!ChangeDeleted(true, entry)) return;
                SelectSlot(slot);  // the count again left the grid where it was
            }
            Record(d, text);
            return;
        }
        case ReviewDecision::Label: {
            if (RefusesWrites()) return;
            // The right text typed over the cell's text line; Enter saves it, Escape gives up.
            const QRect cell = CellRect(KeyCell());
            m_pLabel->setGeometry(cell.left() + kFocusInset, cell.top() + kFocusInset, cell.width() / 2,
                                  m_pLabel->sizeHint().height());
            m_pLabel->setText(QString::fromStdString(text));
            m_pLabel->selectAll();
            m_pLabel->show();
            m_pLabel->raise();
            m_pLabel->setFocus();
            return;
        }
        case ReviewDecision::Segmentation:
            Record(d, text);
            emit segmentationRequested(entry);
            return;
        case ReviewDecision::Ambiguous:
        case ReviewDecision::Fine: Record(d, text); return;
    }
}

std::optional<Error> CShowWordsWindow::SaveText(int entry, const std::string& utf8) {
    const Collection& c = m_doc.GetCollection();
    const std::optional<IdxStruct> e = c.Entry(entry);
    if (!e) return MakeError(ErrorCode::NoSuchEntry);
    std::string gbk;
    if (!GbkCodec::FromUtf8(utf8, gbk))
        return Error(ErrorCode::ContentTooLong, tr("“%1”不能写成GBK。").arg(QString::fromStdString(utf8)).toStdString());
    CurrentWord word;
    if (c.Decode(*e, word) != DatFile::Decode::Ok) return MakeError(ErrorCode::RecordTruncated);
    // The same ink, and the same boxes where the word has them and the text as many characters.
    std::optional<SgmWord> boxes;
    if (c.BoxesForSample(SampleMode::Modify, entry).needed) {
        boxes = c.BoxesOf(*e, entry + 1, CharCountOf(word), word.strokeCount).word;
        for (std::size_t k = 0; k < boxes->characters.size(); ++k) boxes->characters[k].index = static_cast<std::int32_t>(k);
    }
    m_doc.m_newSample = word;
    return m_doc.SaveSample(SampleMode::Modify, entry, e->oswNumber, gbk, boxes ? &*boxes : nullptr);
}

void CShowWordsWindow::SaveLabel() {
    if (!m_review || !m_pLabel->isVisible()) return;
    const std::string after = m_pLabel->text().trimmed().toStdString();
    const int entry = KeyEntry();
    const int slot = SlotOfEntry(entry);
    m_pLabel->hide();
    setFocus();
    if (slot < 0 || after.empty()) return;
    if (after != m_review->queue.items[static_cast<std::size_t>(slot)].text) {
        if (auto error = SaveText(entry, after)) {
            m_doc.ShowError(*error);
            return;
        }
        SelectSlot(slot);
    }
    Record(ReviewDecision::Label, after);
    // The sample's text is the new one for what is decided of it later.
    m_review->queue.items[static_cast<std::size_t>(slot)].text = after;
}

void CShowWordsWindow::UndoDecision() {
    if (!m_review || m_review->decisions.All().empty()) return;
    const DecisionRecord last = m_review->decisions.All().back();
    const int slot = SlotOfEntry(static_cast<int>(last.entry));
    // What the decision wrote goes back first: the deleted bit, the text.
    if (last.category == ReviewDecision::Remove && m_doc.IsEntryDeleted(static_cast<int>(last.entry))) {
        if (RefusesWrites()) return;
        if (auto e = m_doc.SetEntryDeleted(static_cast<int>(last.entry), false)) {
            m_doc.ShowError(*e);
            return;
        }
    }
    if (last.category == ReviewDecision::Label && last.after != last.before) {
        if (RefusesWrites()) return;
        if (auto e = SaveText(static_cast<int>(last.entry), last.before)) {
            m_doc.ShowError(*e);
            return;
        }
        if (slot >= 0) m_review->queue.items[static_cast<std::size_t>(slot)].text = last.before;
    }
    bool undone = false;
    if (auto e = m_review->decisions.UndoLast(undone)) {
        m_doc.ShowError(*e);
        return;
    }
    ShowReviewStrip();
    SelectSlot(slot);
    update();
}

// ---- delete and restore ----

bool CShowWordsWindow::RefusesWrites() {
    const std::optional<Error> refusal = m_doc.GetCollection().WriteRefusal();
    if (refusal) m_doc.ShowError(*refusal);
    return refusal.has_value();
}

bool CShowWordsWindow::ChangeDeleted(bool deleted, int entry) {
    if (RefusesWrites()) return false;
    const Message question{deleted ? Text(text::kConfirmDelete) : Text(text::kConfirmResume), Text(text::kCaptionCaution),
                           MsgIcon::Question, MsgButtons::YesNo};
    if (m_doc.Ui().ShowMessage(question) != MsgAnswer::Yes) return false;
    if (entry < 0) return false;
    if (auto error = m_doc.SetEntryDeleted(entry, deleted)) {
        m_doc.ShowError(*error);
        m_doc.Ui().ShowMessage({MakeError(deleted ? ErrorCode::DeleteFailed : ErrorCode::ResumeFailed).text,
                                Text(text::kCaptionNotice), MsgIcon::None, MsgButtons::Ok});
        return false;
    }
    // The document has told the window to count again; back to the first page.
    m_doc.ShowCheckWindow();
    update();
    return true;
}

void CShowWordsWindow::OnDelete() { ChangeDeleted(true, HoveredEntry()); }

// ---- add and modify ----

void CShowWordsWindow::RequestSampleDialog(int mode) {
    if (RefusesWrites()) return;
    const bool add = mode == static_cast<int>(SampleMode::Add);
    const Message question{add ? Text(text::kConfirmAdd) : Text(text::kConfirmModify), Text(text::kCaptionCaution), MsgIcon::Question,
                           MsgButtons::YesNo};
    if (m_doc.Ui().ShowMessage(question) != MsgAnswer::Yes) return;
    int e = HoveredEntry();
    // The first sample of an empty collection goes at its start.
    if (e < 0 && add && m_doc.GetCollection().EntryCount() == 0) e = 0;
    if (e < 0) return;
    // The sample becomes the current word; the views are not told.
    m_doc.m_nCurrentIndex = e;
    m_doc.SelectEntry(e);
    m_doc.DecodeCurrentWord(&m_doc.m_currentEntry);
    emit sampleDialogRequested(mode, e);
}

void CShowWordsWindow::OnAddSample() { RequestSampleDialog(static_cast<int>(SampleMode::Add)); }
void CShowWordsWindow::OnModifySample() { RequestSampleDialog(static_cast<int>(SampleMode::Modify)); }
void CShowWordsWindow::OnResume() { ChangeDeleted(false, HoveredEntry()); }

void CShowWordsWindow::closeEvent(QCloseEvent* e) {
    e->ignore();
    m_doc.HideCheckWindow();
}

void CShowWordsWindow::reject() { m_doc.HideCheckWindow(); }

}  // namespace virko
