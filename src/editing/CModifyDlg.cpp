#include "CModifyDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "CWriteRect.h"
#include "document/CReadQTMData_V02Doc.h"
#include "formats/GbkCodec.h"
#include "views/CDialogUnits.h"
#include "views/DrawWord.h"

namespace virko {

namespace {

// The pad: where the dialog puts it, as large as a cell of the check window.
constexpr QRect kPadRect(100, 250, 460, 220);

QString Screen(const std::string& gbk) { return QString::fromStdString(GbkCodec::ToUtf8(gbk).utf8); }

}  // namespace

CModifyDlg::CModifyDlg(CReadQTMData_V02Doc& doc, SampleMode mode, std::int32_t idxNumber, std::int32_t oswNumber,
                       std::optional<std::string> contentGbk, QWidget* parent, CClock* clock)
    : QDialog(parent),
      m_nIdxNumber(idxNumber),
      m_nOswNumber(oswNumber),
      m_strContent(contentGbk.value_or(std::string())),
      m_nMode(static_cast<int>(mode)),
      m_doc(doc) {
    setWindowTitle(QStringLiteral("Dialog"));
    setFont(CDialogUnits::DialogFont({QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi")}, 14));
    const CDialogUnits du(font());
    auto label = [&](const QString& text, int x, int y, int cx, int cy) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(du.Rect(x, y, cx, cy));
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
    label(QStringLiteral("检索号（IDX号）："), 16, 13, 72, 8);
    m_pIdxEdit = edit(9);
    label(QStringLiteral("素材编号（OSW号）："), 16, 30, 85, 8);
    m_pOswEdit = edit(26);
    m_pContentEdit = edit(43);
    label(QStringLiteral("采集素材内容："), 16, 47, 57, 8);
    m_pPad = new CWriteRect(doc, this, clock);
    m_pPad->setGeometry(du.Rect(68, 134, 16, 14));
    m_pRewrite = button(QStringLiteral("重写"), 7);
    m_pSave = button(QStringLiteral("确定"), 25);
    m_pCancel = button(QStringLiteral("取消"), 43);
    // The template size, but never too small for the pad it holds.
    resize(du.Size(277, 214).expandedTo(QSize(kPadRect.right() + 21, kPadRect.bottom() + 21)));

    connect(m_pRewrite, &QPushButton::clicked, this, &CModifyDlg::OnRewrite);
    connect(m_pSave, &QPushButton::clicked, this, &CModifyDlg::OnSave);
    connect(m_pCancel, &QPushButton::clicked, this, &CModifyDlg::OnCancelEdit);
    // Whoever changes them, the user or the dialog: the two drive each other until they agree.
    connect(m_pOswEdit, &QLineEdit::textChanged, this, &CModifyDlg::OnOswNumberChanged);
    connect(m_pContentEdit, &QLineEdit::textChanged, this, &CModifyDlg::OnContentChanged);

    // What the dialog does as it opens: the first transfer fires the two handlers too.
    ToControls();
    m_doc.m_newSample.Clear();
    m_pPad->ResetPad();
    m_pIdxEdit->setEnabled(false);
    if (mode == SampleMode::Modify) {
        setWindowTitle(QString::fromUtf8(text::kCaptionModify));
        m_pOswEdit->setEnabled(false);
        m_pContentEdit->setEnabled(false);
        const std::size_t n = std::min<std::size_t>(m_strContent.size(), kMaxContentBytes);
        m_doc.m_newSample.contentLength = static_cast<std::uint8_t>(n);
        std::copy_n(m_strContent.begin(), n, m_doc.m_newSample.content);
    } else {
        setWindowTitle(QString::fromUtf8(text::kCaptionAdd));
    }
    m_pPad->setGeometry(kPadRect);
    m_pPad->update();
}

CModifyDlg::~CModifyDlg() = default;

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

// ---- the data exchange ----

bool CModifyDlg::ToMembers() {
    bool ok = true;
    auto number = [&](QLineEdit* edit, std::int32_t& member) {
        bool read = false;
        const int v = edit->text().trimmed().toInt(&read);
        if (read) {
            member = v;
        } else if (ok) {
            ok = false;
            Tell(text::kNotAnInteger, kAppName);
        }
    };
    number(m_pIdxEdit, m_nIdxNumber);
    number(m_pOswEdit, m_nOswNumber);
    // A text GBK cannot hold is no word of the list.
    if (!GbkCodec::FromUtf8(m_pContentEdit->text().toStdString(), m_strContent)) m_strContent.clear();
    return ok;
}

void CModifyDlg::ToControls() {
    auto set = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text) edit->setText(text);
    };
    set(m_pIdxEdit, QString::number(m_nIdxNumber));
    set(m_pOswEdit, QString::number(m_nOswNumber));
    set(m_pContentEdit, Screen(m_strContent));
}

void CModifyDlg::OnOswNumberChanged() {
    if (m_nExchangeDepth > 8) return;
    ++m_nExchangeDepth;
    ToMembers();
    const auto line = m_doc.m_sampleWords.TextOf(m_nOswNumber);
    if (m_nOswNumber < 0 || m_nOswNumber >= m_doc.m_nSampleWordLines || !line) {
        m_nOswNumber = -1;
        m_strContent.clear();
    } else {
        m_strContent = *line;
    }
    ToControls();
    update();
    --m_nExchangeDepth;
}

void CModifyDlg::OnContentChanged() {
    if (m_nExchangeDepth > 8) return;
    ++m_nExchangeDepth;
    ToMembers();
    const std::int32_t found = m_strContent.empty() ? -1 : m_doc.m_sampleWords.NumberOf(m_strContent);
    ToMembers();
    m_nOswNumber = found;
    if (found < 0) m_strContent.clear();
    ToControls();
    update();
    --m_nExchangeDepth;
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

void CModifyDlg::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    if (m_strContent.empty()) return;
    QPainter p(this);
    p.setFont(PreviewFont());
    p.setPen(Qt::black);
    // Its top-left corner 10 pixels above the pad's top, once the text's height is counted.
    DrawTextAt(p, kPadRect.left(), kPadRect.top() - 100 - 10, Screen(m_strContent));
}

// ---- the buttons ----

bool CModifyDlg::Ask(const char* text, const char* caption) {
    return m_doc.Ui().ShowMessage({text, caption, MsgIcon::Question, MsgButtons::YesNo}) == MsgAnswer::Yes;
}

void CModifyDlg::Tell(const std::string& text, const char* caption) {
    m_doc.Ui().ShowMessage({text, caption, MsgIcon::None, MsgButtons::Ok});
}

void CModifyDlg::OnRewrite() {
    m_pPad->ResetPad();
    m_pPad->update();
}

void CModifyDlg::OnCancelEdit() {
    if (!Ask(text::kConfirmCancelEdit, text::kCaptionNotice)) return;
    ToMembers();
    accept();
    // Back to the check window, on the page it showed.
    m_doc.ShowCheckWindow();
}

void CModifyDlg::OnSave() {
    if (!m_doc.m_pad.Started()) {
        Tell(MakeError(ErrorCode::NothingWritten).text, text::kCaptionNotice);
        return;
    }
    if (!Ask(text::kConfirmSave, text::kCaptionNotice)) return;
    ToMembers();
    if (m_nMode != static_cast<int>(SampleMode::Modify) && m_nMode != static_cast<int>(SampleMode::Add)) return;
    // A failure leaves the dialog open with the ink, to try again or to cancel.
    if (auto error = m_doc.SaveSample(static_cast<SampleMode>(m_nMode), m_nIdxNumber, m_nOswNumber, m_strContent)) {
        Tell(error->text, kAppName);
        return;
    }
    accept();
    // The check window has counted its entries again as the document told it.
    m_doc.ShowCheckWindow();
}

void CModifyDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        ToMembers();
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace virko
