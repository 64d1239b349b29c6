#include "CPage2.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "document/CReadQTMData_V02Doc.h"
#include "formats/GbkCodec.h"
#include "collection/Search.h"
#include "views/CDialogUnits.h"

namespace virko {

CPage2::CPage2(CReadQTMData_V02Doc& doc, QWidget* parent) : QWidget(parent), m_doc(doc) {
    const CDialogUnits du(font());
    // The group box is a frame only; the radio buttons are siblings above it.
    m_pMethodGroup = new QGroupBox(tr("请选择搜索依据"), this);
    m_pMethodGroup->setGeometry(du.Rect(7, 7, 149, 25));

    auto radio = [&](const QString& text, int x) {
        auto* r = new QRadioButton(text, this);
        r->setGeometry(du.Rect(x, 19, 42, 8));
        return r;
    };
    m_pContentRadio = radio(tr("词组内容"), 11);
    m_pOswRadio = radio(tr("素材序号"), 61);
    m_pIdxRadio = radio(tr("检索序号"), 111);

    m_pSearchEdit = new QLineEdit(this);
    m_pSearchEdit->setGeometry(du.Rect(67, 33, 40, 14));

    auto* label = new QLabel(tr("输入检索内容:"), this);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(du.Rect(10, 36, 51, 8));

    m_pSearchButton = new QPushButton(tr("搜索"), this);
    m_pSearchButton->setGeometry(du.Rect(110, 33, 23, 14));
    m_pSearchButton->setDefault(true);

    m_pSearchNextButton = new QPushButton(tr("搜索下一个"), this);
    m_pSearchNextButton->setGeometry(du.Rect(135, 33, 41, 14));
    m_pSearchNextButton->setEnabled(false);

    connect(m_pSearchButton, &QPushButton::clicked, this, &CPage2::OnSearch);
    connect(m_pSearchNextButton, &QPushButton::clicked, this, &CPage2::OnSearchNext);
    // Enter in the text starts a search, as the default button of the page.
    connect(m_pSearchEdit, &QLineEdit::returnPressed, this, &CPage2::OnSearch);
    for (QRadioButton* r : {m_pContentRadio, m_pOswRadio, m_pIdxRadio})
        connect(r, &QRadioButton::clicked, this, [this] { m_pSearchNextButton->setEnabled(false); });
}

void CPage2::TransferFromControls() {
    m_nSearchMethod = m_pContentRadio->isChecked() ? 0 : m_pOswRadio->isChecked() ? 1 : m_pIdxRadio->isChecked() ? 2 : -1;
    m_strSearchText = m_pSearchEdit->text();
}

void CPage2::Message(ErrorCode code) { m_doc.ShowError(MakeError(code)); }

void CPage2::ReleaseHits() {
    m_hitList.clear();
    m_nHitCount = 0;
    m_pSearchNextButton->setEnabled(false);
}

void CPage2::OnSearch() {
    TransferFromControls();
    if (!m_doc.m_bFileSetOpen) {
        Message(ErrorCode::SearchNoSetOpen);
        return;
    }
    if (m_strSearchText.isEmpty()) {
        Message(ErrorCode::SearchTextEmpty);
        return;
    }
    ReleaseHits();
    switch (m_nSearchMethod) {
        case 0: SearchByContent(); break;
        case 1: SearchByOsw(); break;
        case 2: SearchByIdx(); break;
        default: Message(ErrorCode::SearchMethodMissing); break;
    }
}

void CPage2::SearchByContent() {
    // A text with no GBK form is in no word.
    std::string gbk;
    std::vector<std::int32_t> hits;
    if (GbkCodec::FromUtf8(m_strSearchText.toStdString(), gbk)) hits = FindByContent(m_doc.GetCollection(), gbk);
    ShowHits(std::move(hits), ErrorCode::NoContentHit);
}

void CPage2::SearchByOsw() {
    // Not bounded: any number the scan can find is searched.
    const std::int32_t n = LeadingNumber(m_strSearchText.toStdString());
    ShowHits(FindByOsw(m_doc.GetCollection(), n), ErrorCode::NoOswHit);
}

void CPage2::SearchByIdx() {
    const std::int32_t n = LeadingNumber(m_strSearchText.toStdString());
    if (auto refusal = CheckIdxNumber(m_doc.GetCollection(), n)) {
        m_doc.ShowError(*refusal);
        return;
    }
    GoToHit(n);
    emit searchDone();
}

void CPage2::ShowHits(std::vector<std::int32_t> hits, ErrorCode none) {
    if (hits.empty()) {
        // The scan read the collection, not the current word: nothing of it is to be restored.
        Message(none);
        emit searchDone();
        return;
    }
    const std::int32_t first = hits.front();
    if (hits.size() > 1) {
        m_nHitCount = static_cast<std::int32_t>(hits.size());
        m_hitList = std::move(hits);
        m_pSearchNextButton->setEnabled(true);
    }
    GoToHit(first);
    emit searchDone();
}

// The word shown found again is not shown anew: its boxes and their undo steps stay.
void CPage2::GoToHit(std::int32_t i) {
    if (!m_doc.ShowsEntry(i)) m_doc.GoToEntry(i);
}

void CPage2::OnSearchNext() {
    if (m_hitList.empty()) return;
    const auto at = std::find(m_hitList.begin(), m_hitList.end(), m_doc.m_currentEntry.idxNumber);
    std::int32_t next;
    if (at == m_hitList.end()) {
        // Moved away since the search: on from the first hit after the current position.
        const auto after = std::find_if(m_hitList.begin(), m_hitList.end(),
                                        [this](std::int32_t h) { return h > m_doc.m_nCurrentIndex; });
        next = after != m_hitList.end() ? *after : m_hitList.front();
    } else if (at + 1 == m_hitList.end()) {
        Message(ErrorCode::LastHitWraps);
        next = m_hitList.front();
    } else {
        next = *(at + 1);
    }
    GoToHit(next);
    emit searchDone();
}

}  // namespace virko
