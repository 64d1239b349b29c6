#include "CModifyDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "CWriteRect.h"
#include "document/CReadQTMData_V02Doc.h"
#include "formats/GbkCodec.h"
#include "views/CDialogUnits.h"
#include "views/CStaticWordView.h"
#include "views/DrawWord.h"

namespace virko {

namespace {

// The pad, as large as a cell of the check window: at (100, 250) unless the
// fields, sized in the dialog font's units, reach down so far that the preview
// above it would cover them.
constexpr QRect kPadRect(100, 250, 460, 220);
// The preview of the text: 100 pixels high, ending this far above the pad, and
// this far below the lowest field.
constexpr int kPreviewHeight = 100;
constexpr int kPreviewAbovePad = 10;
constexpr int kPreviewBelowFields = 6;

// The area the preview is drawn in; the dialog paints it.
class CPreviewArea : public QWidget {
public:
    CPreviewArea(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), m_paint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

QString Screen(const std::string& gbk) { return QString::fromStdString(GbkCodec::ToUtf8(gbk).utf8); }

}  // namespace

CModifyDlg::CModifyDlg(CReadQTMData_V02Doc& doc, SampleMode mode, std::int32_t idxNumber, std::int32_t oswNumber,
                       std::optional<std::string> contentGbk, QWidget* parent, CClock* clock)
    : QDialog(parent),
      m_nIdxNumber(idxNumber),
      m_nOswNumber(oswNumber),
      m_strContent(contentGbk.value_or(std::string())),
      m_nMode(mode),
      m_doc(doc) {
    setWindowTitle(QStringLiteral("Dialog"));
    setFont(CDialogUnits::DialogFont({QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi")}, 14));
    const CDialogUnits du(font());
    auto label = [&](const QString& text, int x, int y, int cx, int cy) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(du.Rect(x, y, cx, cy));
        return l;
    };
    auto edit = [&](int y) {
        auto* e = new QLineEdit(this);
        e->setGeometry(du.Rect(109, y, 85, 14));
        return e;
    };
    auto button = [&](const QString& text, int y) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(du.Rect(204, y, 50, 14));
        b->setAutoDefault(false);  // none of them is the default button
        return b;
    };
    label(tr("检索号（IDX号）："), 16, 13, 72, 8);
    m_pIdxEdit = edit(9);
    label(tr("素材编号（OSW号）："), 16, 30, 85, 8);
    m_pOswEdit = edit(26);
    m_pContentEdit = edit(43);
    label(tr("采集素材内容："), 16, 47, 57, 8);
    // Below the content field: why its text cannot be saved, said as it is typed.
    m_pContentNote = label(QString(), 109, 58, 160, 8);
    m_pContentNote->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0)"));
    m_pContentNote->setFont(QApplication::font());
    m_pContentNote->setWordWrap(true);
    m_pPreview = new CPreviewArea(this, [this](QPainter& p) { PaintPreview(p); });
    m_pPad = new CWriteRect(doc, this, clock);
    m_pPad->setGeometry(du.Rect(68, 134, 16, 14));
    // In the pad's place while a sample's boxes are confirmed.
    m_pBoxView = new CStaticWordView(doc, this);
    m_pBoxView->setFont(QApplication::font());
    m_pBoxView->hide();
    m_pBoxHint = new QLabel(QString::fromUtf8(Text(text::kConfirmSampleBoxes)), this);
    m_pBoxHint->setFont(QApplication::font());
    m_pBoxHint->setWordWrap(true);
    m_pBoxHint->hide();
    m_pRewrite = button(tr("重写"), 7);
    m_pSave = button(tr("确定"), 25);
    m_pCancel = button(tr("取消"), 43);
    // Under the fields the preview, then the pad: a tall dialog font moves both down.
    int fieldsBottom = 0;
    for (const QWidget* w : std::initializer_list<const QWidget*>{m_pContentEdit, m_pContentNote, m_pCancel})
        fieldsBottom = std::max(fieldsBottom, w->geometry().bottom());
    const int previewTop =
        std::max(kPadRect.top() - kPreviewAbovePad - kPreviewHeight, fieldsBottom + 1 + kPreviewBelowFields);
    m_padRect = kPadRect.translated(0, previewTop + kPreviewHeight + kPreviewAbovePad - kPadRect.top());
    m_pPreview->setGeometry(m_padRect.left(), previewTop, m_padRect.width(), kPreviewHeight);
    m_pBoxView->setGeometry(m_padRect);
    m_pBoxHint->setGeometry(m_padRect.left(), m_padRect.bottom() + 6, m_padRect.width(), 40);
    // The template size, never too small for the pad and its hint, and never
    // larger than a screen of 1024 x 768 holds.
    const QSize room(m_padRect.right() + 21, m_pBoxHint->geometry().bottom() + 12);
    resize(du.Size(277, 214).expandedTo(room).boundedTo(QSize(1000, 700)));

    m_pLookup = new QTimer(this);
    m_pLookup->setSingleShot(true);
    m_pLookup->setInterval(kLookupPauseMs);
    connect(m_pRewrite, &QPushButton::clicked, this, &CModifyDlg::OnRewrite);
    connect(m_pSave, &QPushButton::clicked, this, &CModifyDlg::OnSave);
    connect(m_pCancel, &QPushButton::clicked, this, &CModifyDlg::OnCancelEdit);
    // What the user types is taken when the field is left, or when typing pauses.
    connect(m_pOswEdit, &QLineEdit::editingFinished, this, [this] {
        if (!m_bSetting && m_pOswEdit->isModified()) OnOswNumberChanged();
    });
    connect(m_pContentEdit, &QLineEdit::textEdited, this, [this] {
        ContentFromField(m_strContent);  // the preview follows the typing
        ShowContentNote();
        m_pPreview->update();
        m_pLookup->start();
    });
    connect(m_pContentEdit, &QLineEdit::editingFinished, this, [this] {
        if (!m_bSetting && (m_pLookup->isActive() || m_pContentEdit->isModified())) OnContentChanged();
    });
    connect(m_pLookup, &QTimer::timeout, this, &CModifyDlg::OnContentChanged);

    // The fields as the dialog opens: a modified sample keeps its own text and number.
    SetFieldText(m_pIdxEdit, QString::number(m_nIdxNumber));
    SetFieldText(m_pOswEdit, QString::number(m_nOswNumber));
    SetFieldText(m_pContentEdit, Screen(m_strContent));
    m_doc.m_newSample.Clear();
    m_pPad->ResetPad();
    m_pIdxEdit->setEnabled(false);
    if (mode == SampleMode::Modify) {
        setWindowTitle(QString::fromUtf8(Text(text::kCaptionModify)));
        m_pOswEdit->setEnabled(false);
        m_pContentEdit->setEnabled(false);
        const std::size_t n = std::min<std::size_t>(m_strContent.size(), kMaxContentBytes);
        m_doc.m_newSample.contentLength = static_cast<std::uint8_t>(n);
        std::copy_n(m_strContent.begin(), n, m_doc.m_newSample.content);
    } else {
        setWindowTitle(QString::fromUtf8(Text(text::kCaptionAdd)));
    }
    ShowContentNote();
    m_pPad->setGeometry(m_padRect);
    m_pPad->update();
}

CModifyDlg::~CModifyDlg() {
    // Hiding the dialog (in QDialog's destructor) takes the focus from its
    // fields: what they then say is not for this dialog any more.
    m_pOswEdit->disconnect(this);
    m_pContentEdit->disconnect(this);
    m_pLookup->stop();
    LeaveBoxMode();
}

int CModifyDlg::RunFor(CReadQTMData_V02Doc& doc, SampleMode mode, std::int32_t e) {
    std::int32_t osw = -1;
    std::optional<std::string> content;
    if (mode == SampleMode::Modify) {
        const std::optional<IdxStruct> entry = doc.GetCollection().Entry(e);
        if (!entry) return 0;
        osw = entry->oswNumber;
        const RecordInk ink = doc.GetCollection().Ink(*entry);
        content = std::string(ink.content.substr(0, ink.content.find('\0')));
    }
    CModifyDlg dlg(doc, mode, e, osw, content);
    return dlg.exec();
}

// ---- the fields ----

void CModifyDlg::SetFieldText(QLineEdit* edit, const QString& text) {
    if (edit->text() == text) return;
    m_bSetting = true;
    edit->setText(text);
    m_bSetting = false;
}

bool CModifyDlg::ContentFromField(std::string& gbk) const {
    if (GbkCodec::FromUtf8(m_pContentEdit->text().toStdString(), gbk)) return true;
    gbk.clear();
    return false;
}

void CModifyDlg::ShowContentNote() {
    std::string gbk;
    QString note;
    if (!ContentFromField(gbk))
        note = QString::fromStdString(MakeError(ErrorCode::ContentNotGbk).text);
    else if (gbk.size() > static_cast<std::size_t>(kMaxContentBytes))
        note = QString::fromStdString(ContentTooLongError(gbk.size()).text);
    m_pContentNote->setText(note);
}

bool CModifyDlg::OnOswNumberChanged() {
    m_pOswEdit->setModified(false);
    const QString typed = m_pOswEdit->text().trimmed();
    if (typed.isEmpty()) {  // no number yet
        m_nOswNumber = -1;
        return true;
    }
    bool read = false;
    const int v = typed.toInt(&read);
    if (!read) {
        Tell(Text(text::kNotAnInteger), kAppName);
        SetFieldText(m_pOswEdit, QString::number(m_nOswNumber));  // the previous number, written back
        return false;
    }
    if (!m_doc.HasSampleWords()) {
        // Without the list the number names no text: it is kept as typed.
        m_nOswNumber = v;
        Tell(MakeError(ErrorCode::SampleWordsMissing).text, kAppName);
        return true;
    }
    const auto line = m_doc.m_sampleWords.TextOf(v);
    if (!line) {
        m_nOswNumber = -1;
        m_strContent.clear();
    } else {
        m_strContent = *line;
        // The first line of that text: an earlier one gives its number.
        const std::int32_t first = m_doc.m_sampleWords.NumberOf(m_strContent);
        m_nOswNumber = first >= 0 ? first : v;
    }
    m_pLookup->stop();
    SetFieldText(m_pOswEdit, QString::number(m_nOswNumber));
    SetFieldText(m_pContentEdit, Screen(m_strContent));
    m_pContentEdit->setModified(false);
    ShowContentNote();
    m_pPreview->update();
    return true;
}

void CModifyDlg::OnContentChanged() {
    m_pLookup->stop();
    m_pContentEdit->setModified(false);
    // The first line whose bytes are these, from the start of the list; the text stays as typed.
    const bool holdable = ContentFromField(m_strContent);
    m_nOswNumber = holdable ? m_doc.m_sampleWords.NumberOf(m_strContent) : -1;
    SetFieldText(m_pOswEdit, QString::number(m_nOswNumber));
    m_pOswEdit->setModified(false);
    ShowContentNote();
    m_pPreview->update();
}

// ---- the preview ----

QFont CModifyDlg::PreviewFont() const {
    // 100 pixels high; each two-byte character 2 x (240 / L) wide, or 2 x 60
    // for L < 4, so that a word is about 240 pixels whatever its length.
    const int length = static_cast<int>(m_strContent.size());
    const int width = length >= 4 ? 240 / length : 60;
    QFont f = CDialogUnits::DialogFont({}, 12);
    f.setWeight(QFont::DemiBold);
    // 100 pixels for the whole character cell, ascent and descent together.
    f.setPixelSize(100);
    const int cell = QFontMetrics(f).height();
    if (cell > 100) f.setPixelSize(100 * 100 / cell);
    const int natural = QFontMetrics(f).horizontalAdvance(QChar(0x6C49));
    if (natural > 0) f.setStretch(std::clamp(100 * 2 * width / natural, 1, 4000));
    return f;
}

void CModifyDlg::PaintPreview(QPainter& p) {
    if (m_strContent.empty()) return;
    p.setFont(PreviewFont());
    p.setPen(Qt::black);
    // The text's cell from the area's top-left corner, its height counted.
    DrawTextAt(p, 0, 0, Screen(m_strContent));
}

// ---- the buttons ----

bool CModifyDlg::Ask(const char* text, const char* caption) {
    return m_doc.Ui().ShowMessage({text, caption, MsgIcon::Question, MsgButtons::YesNo}) == MsgAnswer::Yes;
}

void CModifyDlg::Tell(const std::string& text, const char* caption) {
    m_doc.Ui().ShowMessage({text, caption, MsgIcon::None, MsgButtons::Ok});
}

bool CModifyDlg::InBoxMode() const { return m_bBoxMode; }

void CModifyDlg::EnterBoxMode() {
    if (!m_doc.BeginSampleBoxes(m_strContent)) return;
    m_bBoxMode = true;
    m_doc.AddObserver(m_pBoxView);
    m_pPad->hide();
    m_pBoxView->show();
    m_pBoxHint->show();
    // The recogniser's boxes to start from, where it can give them.
    m_doc.ProposeBoxes();
    m_pBoxView->update();
}

void CModifyDlg::LeaveBoxMode() {
    if (!m_bBoxMode) return;
    m_bBoxMode = false;
    m_doc.RemoveObserver(m_pBoxView);
    m_doc.EndSampleBoxes();  // nothing more when a save has shown the sample already
    m_pBoxView->hide();
    m_pBoxHint->hide();
    m_pPad->show();
}

void CModifyDlg::OnRewrite() {
    LeaveBoxMode();
    m_pPad->ResetPad();
    m_pPad->update();
}

void CModifyDlg::OnCancelEdit() {
    if (!Ask(Text(text::kConfirmCancelEdit), Text(text::kCaptionNotice))) return;
    LeaveBoxMode();
    QDialog::accept();
    // Back to the check window, on the page it showed.
    m_doc.ShowCheckWindow();
}

void CModifyDlg::reject() {
    // Written ink is given up only as 取消 gives it up.
    if (m_doc.m_pad.Started()) {
        OnCancelEdit();
        return;
    }
    LeaveBoxMode();
    QDialog::reject();
}

bool CModifyDlg::Save() {
    std::optional<SgmWord> boxes;
    if (InBoxMode()) {
        if (!m_doc.CheckBoxesForRecording()) return false;
        boxes = m_doc.Boxes().ToBlock();
    }
    const SampleMode mode = m_nMode;
    // A failure leaves the dialog open with the ink, to try again or to cancel.
    if (auto error = m_doc.SaveSample(mode, m_nIdxNumber, m_nOswNumber, m_strContent, boxes ? &*boxes : nullptr)) {
        Tell(error->text, kAppName);
        return false;
    }
    LeaveBoxMode();
    return true;
}

void CModifyDlg::OnSave() {
    if (InBoxMode()) {
        // Confirmed already; the boxes are what is asked now.
        if (Save()) {
            QDialog::accept();
            m_doc.ShowCheckWindow();
        }
        return;
    }
    if (!m_doc.m_pad.Started()) {
        Tell(MakeError(ErrorCode::NothingWritten).text, Text(text::kCaptionNotice));
        return;
    }
    const bool add = m_nMode == SampleMode::Add;
    if (add) {
        // What was typed and not yet taken.
        if (m_pLookup->isActive() || m_pContentEdit->isModified()) OnContentChanged();
        if (m_pOswEdit->isModified() && !OnOswNumberChanged()) return;
    }
    // A text that cannot be saved is said before anything is asked.
    std::string gbk;
    if (add && !ContentFromField(gbk)) {
        Tell(MakeError(ErrorCode::ContentNotGbk).text, kAppName);
        return;
    }
    if (m_strContent.size() > static_cast<std::size_t>(kMaxContentBytes)) {
        Tell(ContentTooLongError(m_strContent.size()).text, kAppName);
        return;
    }
    if (!Ask(Text(text::kConfirmSave), Text(text::kCaptionNotice))) return;
    if (m_nMode != SampleMode::Modify && !add) return;
    if (add && m_nOswNumber < 0) {
        Tell(MakeError(ErrorCode::OswMissing).text, kAppName);
        return;
    }
    const SampleBoxes need = m_doc.GetCollection().BoxesForSample(m_nMode, m_nIdxNumber);
    if (need.refusal) {
        Tell(need.refusal->text, kAppName);
        return;
    }
    if (need.needed) {
        // The word has a record: its boxes first, then 确定 once more.
        EnterBoxMode();
        return;
    }
    if (!Save()) return;
    QDialog::accept();
    m_doc.ShowCheckWindow();
}

void CModifyDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Ends the dialog writing nothing; ink written is asked about first.
        if (m_doc.m_pad.Started()) {
            OnCancelEdit();
        } else {
            LeaveBoxMode();
            QDialog::accept();
        }
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace virko
