// The control view: tabs and pages, their layout, and the refill of the
// information and highlight pages by the document, with real clicks and keys.

#include <QAbstractItemView>
#include <cmath>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include "CChangeRecorder.h"
#include "CScriptedUi.h"
#include "CollectionBuilder.h"
#include "document/CReadQTMData_V02Doc.h"
#include "panel/CControlView.h"
#include "panel/CPage1.h"
#include "panel/CPage2.h"
#include "panel/CPage3.h"
#include "panel/CTabCtrl.h"

using namespace virko;
using virko::test::Gbk;
using virko::test::MakeWord;
using virko::test::TempDir;

namespace {

// A control view on its own, registered with a document as the frame
// registers it, beside a recorder of the updates; every message must have
// been expected through `script`.
struct Panel {
    // Members are built from top to bottom and destroyed in reverse. The document holds on to the
    // script, and the view and the recorder are built on the document, so this order must stay.
    CScriptedUi script;
    CReadQTMData_V02Doc doc{script};
    CControlView view{doc};
    CChangeRecorder seen{doc};

    Panel() {
        // A failure raised through the script fails the running test, but it is reported at this
        // place and not at the test's own line.
        script.fail = [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); };
        // The view is registered before any test opens a file, so it is told about the first word
        // as well as later ones.
        doc.AddObserver(&view);
        view.resize(640, 300);
        view.OnInitialUpdate();
    }
    // This body runs before any member is destroyed, so the script is checked while the document
    // and the view still exist.
    ~Panel() { script.VerifyAndClear(); }

    // Gives false if the window is not exposed within the wait. Tests that ask for visibility or
    // send clicks need this first, because a child of a hidden window never counts as visible.
    bool Show() {
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }
    // Writes the index and data files side by side but hands the document only the index path. The
    // result is the document's own, so callers wrap it in QVERIFY.
    bool Open(const TempDir& dir, const std::vector<WordRecord>& words, const std::vector<std::int32_t>& osw = {}) {
        virko::test::WriteCollection(virko::test::BuildCollection(words, osw), dir / "Set00001.IDX",
                                     dir / "Set00001.DAT");
        return doc.OpenIndexFileAt(dir / "Set00001.IDX");
    }
    void ClickTab(int i) {
        QTabBar* bar = view.TabCtrl()->TabBar();
        // tabRect is in the tab bar's coordinates, so the click must go to the bar and not to the
        // tab control around it.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    }
};

// Each stroke is a vertical line from y 10 to y 40, one unit to the right of the one before: 12
// strokes lie at x 10 to 21. With 0 strokes the word has text and no ink.
WordRecord WordWithStrokes(const std::string& utf8, int strokes) {
    std::vector<std::vector<Point16>> ink;
    for (int i = 0; i < strokes; ++i)
        ink.push_back({{std::uint16_t(10 + i), 10}, {std::uint16_t(10 + i), 40}});
    return MakeWord(Gbk(utf8), ink);
}

// Picks item k of a drop-down list with the mouse, in its open list.
bool PickWithMouse(QComboBox* list, int k) {
    list->showPopup();
    QAbstractItemView* popup = list->view();
    // The list may open with a delay, and a click sent before it is visible would be lost.
    if (!QTest::qWaitFor([&] { return popup->isVisible(); })) return false;
    const QModelIndex index = popup->model()->index(k, 0);
    // In a list of 121 items, item 100 lies outside the visible part. Without scrolling, its
    // rectangle would be outside the viewport and the click would miss it.
    popup->scrollTo(index, QAbstractItemView::PositionAtCenter);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(index).center());
    // Waiting until the list has closed lets the next pick start from a closed list.
    return QTest::qWaitFor([&] { return !popup->isVisible(); });
}

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test: it
// supplies the rows for the test of the same name, which then runs once for each row.
class TestControlView : public QObject {
    Q_OBJECT

private slots:
    void layoutPagesWaitsForTheTabControl();
    void startsOnTheInformationPageWithEmptyFields();
    void clickingATabShowsItsPage_data();
    void clickingATabShowsItsPage();
    void pagesHaveTheirControls();
    void labelsFitTheirTemplatePlaces();
    void valuesCannotBeChangedButAreLegible();
    void informationPageShowsTheDecodedWord_data();
    void informationPageShowsTheDecodedWord();
    void strokeListDesignatesStrokeByIndex_data();
    void strokeListDesignatesStrokeByIndex();
    void keyboardSelectionUpdatesAllButDynamic();
    void nextWordClearsTheSelection();
};

// Panel cannot be used here, since its constructor already calls OnInitialUpdate and this test
// needs the state before that call.
void TestControlView::layoutPagesWaitsForTheTabControl() {
    CSilentUi silent;
    CReadQTMData_V02Doc doc(silent);
    CControlView view(doc);
    view.resize(500, 260);
    // Before the initial update there is no tab control, so the layout reports false, and the
    // selection must still be readable as -1.
    QVERIFY(!view.LayoutPages());
    QVERIFY(!view.TabCtrl());
    QCOMPARE(view.HighlightSelection(), -1);

    view.OnInitialUpdate();
    CPage1* first = view.Page1();
    QVERIFY(first);
    QCOMPARE(view.TabCtrl()->geometry(), view.rect());
    view.resize(700, 330);
    // Qt holds back the resize event of a widget that is not shown, so the new size is laid out by
    // an explicit call.
    QVERIFY(view.LayoutPages());
    QCOMPARE(view.TabCtrl()->geometry(), QRect(0, 0, 700, 330));
    const QRect display = view.TabCtrl()->DisplayRect();
    // The pages begin below the tabs, with up to 2 pixels of overlap allowed.
    QVERIFY(display.top() >= view.TabCtrl()->TabBar()->sizeHint().height() - 2);
    QVERIFY(QRect(0, 0, 700, 330).contains(display));
    // At 700 by 330 the tab control may use less than 20 pixels of the width and less than 60 of
    // the height for itself.
    QVERIFY(display.width() > 680 && display.height() > 330 - 60);
    for (QWidget* page : {static_cast<QWidget*>(view.Page1()), static_cast<QWidget*>(view.Page2()),
                          static_cast<QWidget*>(view.Page3())})
        QCOMPARE(page->geometry(), display);
    // The pages are built once in the view's life.
    view.OnInitialUpdate();
    // The same pointer and a single CPage1 below the tab control show that the second initial
    // update neither replaced nor doubled the page.
    QCOMPARE(view.Page1(), first);
    QCOMPARE(view.TabCtrl()->findChildren<CPage1*>().size(), 1);
}

void TestControlView::startsOnTheInformationPageWithEmptyFields() {
    Panel p;
    QVERIFY(p.Show());
    QTabBar* bar = p.view.TabCtrl()->TabBar();
    QCOMPARE(bar->count(), 3);
    QCOMPARE(bar->tabText(0), QStringLiteral("常规信息"));
    QCOMPARE(bar->tabText(1), QStringLiteral("检索"));
    QCOMPARE(bar->tabText(2), QStringLiteral("突显"));
    QCOMPARE(p.view.TabCtrl()->GetCurSel(), 0);
    QVERIFY(p.view.Page1()->isVisible());
    QVERIFY(!p.view.Page2()->isVisible());
    QVERIFY(!p.view.Page3()->isVisible());
    QCOMPARE(p.view.Page1()->ContentEdit()->text(), QString());
    QCOMPARE(p.view.Page1()->OswEdit()->text(), QStringLiteral("0"));
    QCOMPARE(p.view.Page1()->IdxEdit()->text(), QStringLiteral("0"));
    QCOMPARE(p.view.Page3()->StrokeCountEdit()->text(), QStringLiteral("0"));
    // Without a document the list lacks even the item for all strokes, so the count is 0 and not
    // 1.
    QCOMPARE(p.view.Page3()->StrokeList()->count(), 0);
    QCOMPARE(p.view.HighlightSelection(), -1);
}

void TestControlView::clickingATabShowsItsPage_data() {
    QTest::addColumn<int>("tab");
    QTest::newRow("information") << 0;
    QTest::newRow("search") << 1;
    QTest::newRow("highlight") << 2;
}

void TestControlView::clickingATabShowsItsPage() {
    QFETCH(int, tab);
    Panel p;
    QVERIFY(p.Show());
    // The order must match the tab numbers, because the loops below compare the list position with
    // the tab clicked.
    const QList<QWidget*> pages{p.view.Page1(), p.view.Page2(), p.view.Page3()};
    // From another tab, so that every row is a change of selection.
    p.ClickTab((tab + 1) % 3);
    p.ClickTab(tab);
    QCOMPARE(p.view.TabCtrl()->GetCurSel(), tab);
    for (int i = 0; i < 3; ++i) QCOMPARE(pages[i]->isVisible(), i == tab);
    // The tab that is already selected: nothing changes.
    p.ClickTab(tab);
    for (int i = 0; i < 3; ++i) QCOMPARE(pages[i]->isVisible(), i == tab);
    // The shown page fills the display area and draws on screen.
    QCOMPARE(pages[tab]->geometry(), p.view.TabCtrl()->DisplayRect());
    // grab paints the page into an image and does not read the screen, so other windows cannot
    // change the count. Each pixel with a grey value below 100 adds one.
    const QImage shot = pages[tab]->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
    QVERIFY2(dark > 50, "the page's texts are drawn");
}

void TestControlView::pagesHaveTheirControls() {
    Panel p;
    CPage2* search = p.view.Page2();
    QCOMPARE(search->MethodGroup()->title(), QStringLiteral("请选择搜索依据"));
    QCOMPARE(search->ContentRadio()->text(), QStringLiteral("词组内容"));
    QCOMPARE(search->OswRadio()->text(), QStringLiteral("素材序号"));
    QCOMPARE(search->IdxRadio()->text(), QStringLiteral("检索序号"));
    QVERIFY(!search->ContentRadio()->isChecked() && !search->OswRadio()->isChecked() &&
            !search->IdxRadio()->isChecked());
    // -1 goes with no radio button being checked.
    QCOMPARE(search->m_nSearchMethod, -1);
    QCOMPARE(search->SearchButton()->text(), QStringLiteral("搜索"));
    QVERIFY(search->SearchButton()->isDefault());
    QCOMPARE(search->SearchNextButton()->text(), QStringLiteral("搜索下一个"));
    QVERIFY(!search->SearchNextButton()->isEnabled());
    QVERIFY(search->SearchEdit()->isEnabled());

    QStringList labels;
    // findChildren follows the order of the child widgets, so an added, missing or reordered label
    // fails the comparison.
    for (QLabel* l : search->findChildren<QLabel*>()) labels << l->text();
    QCOMPARE(labels, QStringList{"输入检索内容:"});
    labels.clear();
    for (QLabel* l : p.view.Page1()->findChildren<QLabel*>()) labels << l->text();
    QCOMPARE(labels, (QStringList{"现在显示的词组是:", "此词组的素材编号（OSW号）是:", "此词组的检索编号（IDX号）是:",
                                  "自动切分的置信度（0～1）是:"}));
    labels.clear();
    for (QLabel* l : p.view.Page3()->findChildren<QLabel*>()) labels << l->text();
    QCOMPARE(labels, (QStringList{"此词组的书写笔划数是：", "请选择突显笔划："}));

    for (QLineEdit* e : {p.view.Page1()->ContentEdit(), p.view.Page1()->OswEdit(), p.view.Page1()->IdxEdit(),
                         p.view.Page1()->ConfidenceEdit(), p.view.Page3()->StrokeCountEdit()}) {
        QVERIFY(e->isReadOnly());
        QVERIFY(e->hasFrame());
    }
    QVERIFY(!p.view.Page3()->StrokeList()->isEditable());
}

// Contrast of two colours as the accessibility guidelines reckon it (1 to 21).
double Contrast(QRgb a, QRgb b) {
    // Relative luminance: each channel is scaled to 0 to 1, made linear, then weighted. Black
    // gives 0 and white gives 1.
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            // Very dark values use the straight part of the curve: 10 / 255 is about 0.0392 and is
            // divided, 11 / 255 is about 0.0431 and takes the power.
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void TestControlView::valuesCannotBeChangedButAreLegible() {
    Panel p;
    TempDir dir;
    QVERIFY(p.Open(dir, {WordWithStrokes("词语", 12)}, {2444}));
    QVERIFY(p.Show());
    for (QLineEdit* e : {p.view.Page1()->ContentEdit(), p.view.Page1()->OswEdit(), p.view.Page1()->IdxEdit()}) {
        const QString before = e->text();
        // Two characters and one Backspace cannot cancel out: typed at the end of an editable 2444
        // they would leave 24449.
        QTest::keyClicks(e, QStringLiteral("99"));
        QTest::keyClick(e, Qt::Key_Backspace);
        QCOMPARE(e->text(), before);
    }
    // The darkest pixel of the number against the field's own background.
    const QImage img = p.view.Page1()->OswEdit()->grab().toImage();
    // Sampled 4 pixels from the right edge at half height, which relies on the short number not
    // reaching that far.
    const QRgb background = img.pixel(img.width() - 4, img.height() / 2);
    // Starting from the background means that a field with no visible text ends with a contrast of
    // 1 and fails.
    QRgb darkest = background;
    // The outermost 2 pixels on every side are skipped so that the field's frame is not taken for
    // text.
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() - 2; ++x)
            if (qGray(img.pixel(x, y)) < qGray(darkest)) darkest = img.pixel(x, y);
    QVERIFY2(Contrast(darkest, background) >= 4.5, qPrintable(QString::number(Contrast(darkest, background))));
}

void TestControlView::labelsFitTheirTemplatePlaces() {
    // The template's places, turned into pixels with the page font, hold their
    // texts and keep the controls apart.
    Panel p;
    for (QWidget* page : {static_cast<QWidget*>(p.view.Page1()), static_cast<QWidget*>(p.view.Page2()),
                          static_cast<QWidget*>(p.view.Page3())}) {
        for (QLabel* l : page->findChildren<QLabel*>()) {
            // Measured with the label's own font, so the check follows whatever font the page
            // really uses.
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(), qPrintable(l->text()));
            QVERIFY2(l->fontMetrics().height() <= l->height(), qPrintable(l->text()));
        }
        // Geometries can be compared only between widgets with the same parent. Taking direct
        // children also leaves out the inner parts of a combo box. Group boxes are exempt because
        // other controls may lie inside their frame.
        const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* a : controls)
            for (QWidget* b : controls)
                if (a != b && !qobject_cast<QGroupBox*>(a) && !qobject_cast<QGroupBox*>(b))
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             qPrintable(a->metaObject()->className() + QStringLiteral(" / ") +
                                        b->metaObject()->className()));
    }
}

void TestControlView::informationPageShowsTheDecodedWord_data() {
    QTest::addColumn<QByteArray>("contentGbk");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("osw");
    QTest::addColumn<QString>("shown");
    QTest::newRow("first word") << QByteArray::fromStdString(Gbk("你好")) << 0 << 7 << QStringLiteral("你好");
    QTest::newRow("third word") << QByteArray::fromStdString(Gbk("中华人民")) << 2 << 1234
                                << QStringLiteral("中华人民");
    // An empty text and 0 are also what an empty panel shows, so here the entry number 1 is what
    // proves that the page was refilled.
    QTest::newRow("no text") << QByteArray() << 1 << 0 << QString();
    // 0x81 opens a two-byte character that 0x20 cannot complete. Only the first byte becomes
    // U+FFFD; the space survives and decoding goes on with the next pair.
    QTest::newRow("bytes without a character") << QByteArray("\x81\x20\xC4\xE3", 4) << 0 << 5
                                               << QStringLiteral("\uFFFD \u4F60");
}

void TestControlView::informationPageShowsTheDecodedWord() {
    QFETCH(QByteArray, contentGbk);
    QFETCH(int, entry);
    QFETCH(int, osw);
    QFETCH(QString, shown);
    Panel p;
    QVERIFY(p.Show());
    std::vector<WordRecord> words;
    std::vector<std::int32_t> oswNumbers;
    // The words before the tested one carry other text and numbers. For entry 2 the numbers are
    // 100, 101 and 1234, so a page left at an earlier word is noticed.
    for (int i = 0; i <= entry; ++i) {
        WordRecord w = WordWithStrokes("字", 1);
        // The bytes are put in directly, past the Gbk helper, so a row can hold bytes that are not
        // valid text.
        if (i == entry) w.content.assign(contentGbk.begin(), contentGbk.end());
        words.push_back(w);
        oswNumbers.push_back(i == entry ? osw : 100 + i);
    }
    TempDir dir;
    QVERIFY(p.Open(dir, words, oswNumbers));
    // Opening stands on entry 0, so entry steps forward reach the tested word.
    for (int i = 0; i < entry; ++i) p.doc.OnCommand(ID_NEXT_WORD);
    QCOMPARE(p.doc.m_nCurrentIndex, entry);
    QCOMPARE(p.view.Page1()->ContentEdit()->text(), shown);
    QCOMPARE(p.view.Page1()->OswEdit()->text(), QString::number(osw));
    QCOMPARE(p.view.Page1()->IdxEdit()->text(), QString::number(entry));
}

void TestControlView::strokeListDesignatesStrokeByIndex_data() {
    QTest::addColumn<int>("strokes");
    QTest::addColumn<QList<int>>("picks");
    QTest::newRow("no strokes") << 0 << QList<int>{0};
    // Neighbouring picks differ in every row, so each one is a real change. The row takes in the
    // last item, 12, and ends with item 0, which stands for all strokes.
    QTest::newRow("12 strokes") << 12 << QList<int>{10, 1, 12, 0};
    QTest::newRow("120 strokes") << 120 << QList<int>{100, 120, 99, 9};
}

void TestControlView::strokeListDesignatesStrokeByIndex() {
    QFETCH(int, strokes);
    QFETCH(QList<int>, picks);
    Panel p;
    QVERIFY(p.Show());
    TempDir dir;
    QVERIFY(p.Open(dir, {WordWithStrokes("笔", strokes)}));
    p.ClickTab(2);
    QComboBox* list = p.view.Page3()->StrokeList();
    QCOMPARE(p.view.Page3()->StrokeCountEdit()->text(), QString::number(strokes));
    // Item 0 stands for all strokes, which makes item k stroke k. A word without strokes still has
    // that one item.
    QCOMPARE(list->count(), strokes + 1);
    QCOMPARE(list->itemText(0), QStringLiteral(" 突显全部笔划！"));
    // The number is padded to two places with a space: 1 gives "第 1笔", 10 gives "第10笔", and 100
    // keeps its three digits.
    for (int k = 1; k <= strokes; ++k) QCOMPARE(list->itemText(k), QStringLiteral("第%1笔").arg(k, 2));
    // After opening nothing is chosen, which is -1 and distinct from 0, the choice of all strokes.
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(p.view.HighlightSelection(), -1);

    // Opening the file may already have sent updates, so the counts are compared with their values
    // from here on.
    const int allBefore = p.seen.updatesAll;
    int updates = p.seen.updatesAllButDynamic;
    for (int k : picks) {
        QVERIFY(PickWithMouse(list, k));
        QCOMPARE(p.view.HighlightSelection(), k);
        QCOMPARE(list->currentText(), k == 0 ? QStringLiteral(" 突显全部笔划！") : QStringLiteral("第%1笔").arg(k, 2));
        // Exactly one update is due for each pick; none or two would fail.
        QCOMPARE(p.seen.updatesAllButDynamic, ++updates);
    }
    QCOMPARE(p.seen.updatesAll, allBefore);  // the replay is not restarted
}

void TestControlView::keyboardSelectionUpdatesAllButDynamic() {
    Panel p;
    QVERIFY(p.Show());
    TempDir dir;
    QVERIFY(p.Open(dir, {WordWithStrokes("笔", 3)}));
    p.ClickTab(2);
    QComboBox* list = p.view.Page3()->StrokeList();
    list->setFocus();
    const int all = p.seen.updatesAll;
    // The list starts at -1, so three presses of Down pass through items 0, 1 and 2.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(p.view.HighlightSelection(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(p.view.HighlightSelection(), 2);
    // This is a total and not a difference, so opening the file and changing the tab must not send
    // an update of this kind.
    QCOMPARE(p.seen.updatesAllButDynamic, 3);
    QCOMPARE(p.seen.updatesAll, all);
}

void TestControlView::nextWordClearsTheSelection() {
    Panel p;
    QVERIFY(p.Show());
    TempDir dir;
    // The stroke picked below, 4, does not exist in the second word, whose list ends at item 2, so
    // a selection carried over would point past the end.
    QVERIFY(p.Open(dir, {WordWithStrokes("一", 5), WordWithStrokes("二", 2)}));
    p.ClickTab(2);
    QVERIFY(PickWithMouse(p.view.Page3()->StrokeList(), 4));
    QCOMPARE(p.view.HighlightSelection(), 4);
    p.doc.OnCommand(ID_NEXT_WORD);
    QCOMPARE(p.view.HighlightSelection(), -1);
    QCOMPARE(p.view.Page3()->StrokeList()->count(), 3);
    QCOMPARE(p.view.Page3()->StrokeCountEdit()->text(), QStringLiteral("2"));
    // The information page is hidden at this point and must be refilled all the same.
    QCOMPARE(p.view.Page1()->ContentEdit()->text(), QStringLiteral("二"));
    QVERIFY(p.view.Page3()->isVisible());  // the page shown stays shown
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TestControlView)
#include "test_control_view.moc"
