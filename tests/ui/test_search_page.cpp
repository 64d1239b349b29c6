// The search page, clicked and typed into: the three searches, stepping
// through several hits with the wrap-around, and every refusal with the
// state it leaves.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QtTest>

#include <filesystem>

#include "CChangeRecorder.h"
#include "CScriptedUi.h"
#include "CollectionBuilder.h"
#include "document/CReadQTMData_V02Doc.h"
#include "panel/CControlView.h"
#include "panel/CPage1.h"
#include "panel/CPage2.h"
#include "panel/CTabCtrl.h"

using namespace virko;
using virko::test::Gbk;
using virko::test::TempDir;

namespace {

constexpr int kEntries = 50;
const std::vector<int> kHits{3, 10, 42};  // content "中国", OSW number 777
constexpr const char* kWraps = "这个已经是搜索到的最后一个相关词语，点击“确定”按钮将循环搜索！";

// Types `text` as the keyboard (or an input method, for Chinese) would.
void Type(QWidget* w, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() ? 2 : 1;  // one character, one key
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// A control view over a document, as the frame builds them, with the search page shown.
struct SearchPanel {
    CScriptedUi script;
    CReadQTMData_V02Doc doc{script};
    CControlView view{doc};
    CChangeRecorder seen{doc};
    TempDir dir;

    SearchPanel() {
        script.fail = [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); };
        doc.AddObserver(&view);
        view.resize(640, 300);
        view.OnInitialUpdate();
        view.show();
        QTabBar* bar = view.TabCtrl()->TabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    }
    ~SearchPanel() { script.VerifyAndClear(); }

    CPage2* Page() const { return view.Page2(); }

    // 50 words; the hits hold "中国" and OSW 777, entry 20 "中国 " with a trailing blank.
    bool Open() {
        std::vector<WordRecord> words;
        std::vector<std::int32_t> osw;
        for (int i = 0; i < kEntries; ++i) {
            const bool hit = std::find(kHits.begin(), kHits.end(), i) != kHits.end();
            words.push_back(test::Word(hit ? "中国" : i == 20 ? "中国 " : i == 30 ? "人民" : "我们"));
            osw.push_back(hit ? 777 : i == 30 ? 5000 : 1000 + i);
        }
        test::WriteCollection(test::BuildCollection(words, osw), dir / "Set00001.IDX", dir / "Set00001.DAT");
        return doc.OpenIndexFileAt(dir / "Set00001.IDX");
    }
    void Search(QRadioButton* method, const QString& text) {
        if (method) QTest::mouseClick(method, Qt::LeftButton);
        Page()->SearchEdit()->clear();
        Type(Page()->SearchEdit(), text);
        QTest::mouseClick(Page()->SearchButton(), Qt::LeftButton);
    }
    void Next() { QTest::mouseClick(Page()->SearchNextButton(), Qt::LeftButton); }
    bool NextEnabled() const { return Page()->SearchNextButton()->isEnabled(); }
};

}  // namespace

class TestSearchPage : public QObject {
    Q_OBJECT

private slots:
    void severalHitsAreSteppedThroughAndWrap_data();
    void severalHitsAreSteppedThroughAndWrap();
    void oneHitLeavesSearchNextOff();
    void numbersAreReadAsThePageReadsThem_data();
    void numbersAreReadAsThePageReadsThem();
    void theOswNumberIsNotBoundedByTheIndex();
    void refusals_data();
    void refusals();
    void withoutASetNothingChanges();
    void aTextWithoutGbkFormIsNotFound();
    void choosingAMethodTurnsSearchNextOff();
    void searchNextFromAWordThatIsNoHit();
    void enterInTheTextSearches();
    void aCompleteSetShowsNoMessagePerScannedWord();
    void anEmptyCollectionSaysOnlyThatNothingWasFound();
};

void TestSearchPage::severalHitsAreSteppedThroughAndWrap_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("text");
    QTest::newRow("by content") << 0 << QStringLiteral("中国");
    QTest::newRow("by OSW number") << 1 << QStringLiteral("777");
}

void TestSearchPage::severalHitsAreSteppedThroughAndWrap() {
    QFETCH(int, method);
    QFETCH(QString, text);
    SearchPanel p;
    QVERIFY(p.Open());
    p.Search(method == 0 ? p.Page()->ContentRadio() : p.Page()->OswRadio(), text);
    QCOMPARE(p.doc.m_nCurrentIndex, 3);
    QVERIFY(p.NextEnabled());
    QCOMPARE(p.Page()->m_hitList, (std::vector<std::int32_t>{3, 10, 42}));
    QCOMPARE(p.Page()->m_nHitCount, 3);
    p.Next();
    QCOMPARE(p.doc.m_nCurrentIndex, 10);
    p.Next();
    QCOMPARE(p.doc.m_nCurrentIndex, 42);
    QCOMPARE(p.view.Page1()->m_nIdxNumber, 42);
    const int updates = p.seen.updatesAll;
    p.script.Expect(kWraps);
    p.Next();
    QCOMPARE(p.doc.m_nCurrentIndex, 3);
    QCOMPARE(p.seen.updatesAll, updates + 1);  // shown with an update of every view
}

void TestSearchPage::oneHitLeavesSearchNextOff() {
    SearchPanel p;
    QVERIFY(p.Open());
    p.Search(p.Page()->ContentRadio(), QStringLiteral("人民"));
    QCOMPARE(p.doc.m_nCurrentIndex, 30);
    QVERIFY(!p.NextEnabled());
    QVERIFY(p.Page()->m_hitList.empty());
    // A trailing blank is part of the text: only entry 20 has it.
    p.Search(nullptr, QStringLiteral("中国 "));
    QCOMPARE(p.doc.m_nCurrentIndex, 20);
}

void TestSearchPage::numbersAreReadAsThePageReadsThem_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("entry");
    QTest::newRow("digits") << QStringLiteral("7") << 7;
    QTest::newRow("digits then letters") << QStringLiteral("7abc") << 7;
    QTest::newRow("leading blanks and a sign") << QStringLiteral("  +12") << 12;
    QTest::newRow("no digits") << QStringLiteral("abc") << 0;
    QTest::newRow("the last entry") << QStringLiteral("49") << 49;
}

void TestSearchPage::numbersAreReadAsThePageReadsThem() {
    QFETCH(QString, text);
    QFETCH(int, entry);
    SearchPanel p;
    QVERIFY(p.Open());
    p.Search(p.Page()->ContentRadio(), QStringLiteral("中国"));  // a hit list first
    p.Search(p.Page()->IdxRadio(), text);
    QCOMPARE(p.doc.m_nCurrentIndex, entry);
    QVERIFY(!p.NextEnabled());
    QVERIFY(p.Page()->m_hitList.empty());
}

void TestSearchPage::theOswNumberIsNotBoundedByTheIndex() {
    SearchPanel p;
    QVERIFY(p.Open());
    p.Search(p.Page()->OswRadio(), QStringLiteral("5000"));  // far beyond the 50 entries
    QCOMPARE(p.doc.m_nCurrentIndex, 30);
}

void TestSearchPage::refusals_data() {
    QTest::addColumn<int>("method");  // -1 none chosen
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("listKept");  // the hit list of the search before and 1009 survive
    QTest::newRow("empty text") << 1 << QString() << QStringLiteral("请输入检索信息！") << true;
    QTest::newRow("no method") << -1 << QStringLiteral("中国") << QStringLiteral("请选择检索方法!") << false;
    QTest::newRow("IDX number past the last entry")
        << 2 << QStringLiteral("50") << QStringLiteral("输入的IDX序号超出范围!") << false;
    QTest::newRow("IDX number below the first") << 2 << QStringLiteral("-1") << QStringLiteral("输入的IDX序号超出范围!")
                                                << false;
    QTest::newRow("no such content") << 0 << QStringLiteral("没有") << QStringLiteral("没有找到对应内容的词!") << false;
    QTest::newRow("no such OSW number") << 1 << QStringLiteral("999") << QStringLiteral("没有找到对应OSW序号的词!")
                                        << false;
}

void TestSearchPage::refusals() {
    QFETCH(int, method);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(bool, listKept);
    SearchPanel p;
    QVERIFY(p.Open());
    p.Search(p.Page()->OswRadio(), QStringLiteral("777"));  // hits 3, 10, 42
    p.Next();
    QCOMPARE(p.doc.m_nCurrentIndex, 10);
    // A box drawn on the word shown: a fruitless search leaves it as it is.
    QCOMPARE(p.doc.DrawNextBox(0, 0, 40, 40), BoxDraw::Drawn);
    const BoxSnapshot boxes = p.doc.Boxes().Snapshot();
    const int updates = p.seen.updatesAll;
    const int refills = int(p.seen.refills.size());

    QRadioButton* radios[] = {p.Page()->ContentRadio(), p.Page()->OswRadio(), p.Page()->IdxRadio()};
    if (method < 0) {
        // No button chosen, as on a page that has just been made, but with the hit list of a search.
        for (QRadioButton* r : radios) {
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
    } else if (!radios[method]->isChecked()) {
        QTest::mouseClick(radios[method], Qt::LeftButton);
    }
    p.script.Expect(message.toStdString());
    p.Search(nullptr, text);
    p.script.VerifyAndClear();

    QCOMPARE(p.NextEnabled(), listKept);
    QCOMPARE(p.Page()->m_hitList.empty(), !listKept);
    QCOMPARE(p.doc.m_nCurrentIndex, 10);
    QCOMPARE(p.doc.m_currentEntry.idxNumber, 10);
    QCOMPARE(p.doc.m_currentWord.contentLength, quint8(Gbk("中国").size()));
    QCOMPARE(p.seen.updatesAll, updates);  // the views are not told of another word
    QCOMPARE(int(p.seen.refills.size()), refills);  // nothing decoded again
    QVERIFY(p.doc.Boxes().Snapshot() == boxes);
}

void TestSearchPage::withoutASetNothingChanges() {
    SearchPanel p;
    p.Page()->SearchNextButton()->setEnabled(true);
    p.script.Expect("还没打开IDX文件呢！");
    p.Search(p.Page()->ContentRadio(), QStringLiteral("中国"));
    QVERIFY(!p.NextEnabled());  // the radio click, not the search, turned it off
    p.Page()->SearchNextButton()->setEnabled(true);
    p.script.Expect("还没打开IDX文件呢！");
    QTest::mouseClick(p.Page()->SearchButton(), Qt::LeftButton);
    QVERIFY(p.NextEnabled());
}

void TestSearchPage::aTextWithoutGbkFormIsNotFound() {
    SearchPanel p;
    QVERIFY(p.Open());
    p.script.Expect("没有找到对应内容的词!");
    p.Search(p.Page()->ContentRadio(), QString::fromUtf8("\xF0\x9F\x98\x80"));  // an emoji: no GBK bytes
    QCOMPARE(p.doc.m_nCurrentIndex, 0);
}

void TestSearchPage::choosingAMethodTurnsSearchNextOff() {
    SearchPanel p;
    QVERIFY(p.Open());
    p.Search(p.Page()->ContentRadio(), QStringLiteral("中国"));
    QVERIFY(p.NextEnabled());
    QTest::mouseClick(p.Page()->OswRadio(), Qt::LeftButton);
    QVERIFY(!p.NextEnabled());
    QCOMPARE(p.Page()->m_hitList.size(), size_t(3));  // the list and the text stay until the next search
    QCOMPARE(p.Page()->SearchEdit()->text(), QStringLiteral("中国"));
}

void TestSearchPage::searchNextFromAWordThatIsNoHit() {
    SearchPanel p;
    QVERIFY(p.Open());
    p.Search(p.Page()->ContentRadio(), QStringLiteral("中国"));
    p.doc.GoToEntry(20);  // moved on by hand
    p.Next();
    QCOMPARE(p.doc.m_nCurrentIndex, 42);
    p.doc.GoToEntry(45);
    p.Next();  // past the last hit: back to the first, without the message of the last hit
    QCOMPARE(p.doc.m_nCurrentIndex, 3);
}

void TestSearchPage::enterInTheTextSearches() {
    SearchPanel p;
    QVERIFY(p.Open());
    QTest::mouseClick(p.Page()->IdxRadio(), Qt::LeftButton);
    Type(p.Page()->SearchEdit(), QStringLiteral("12"));
    QTest::keyClick(p.Page()->SearchEdit(), Qt::Key_Return);
    QCOMPARE(p.doc.m_nCurrentIndex, 12);
}

void TestSearchPage::aCompleteSetShowsNoMessagePerScannedWord() {
    // Every stored block is wrong for its word: decoding each scanned word would say so 50 times.
    SearchPanel p;
    std::vector<WordRecord> words;
    for (int i = 0; i < kEntries; ++i) words.push_back(test::Word(i == 33 ? "中国" : "我们"));
    test::WriteCollection(test::BuildCollection(words), p.dir / "Word.IDX", p.dir / "Word.DAT");
    test::WriteFile(p.dir / "Word.SGM", test::SgmWordBytes({{0, 1, 2, 3, 4, {}}}));
    test::WriteFile(p.dir / "Word.SDX", test::SdxBytes(std::vector<std::int32_t>(8888, 0)));
    p.script.Expect("指向的SGM有误，请退出并联系Tarmelo！");  // the first word, on opening
    QVERIFY(p.doc.OpenIndexFileAt(p.dir / "Word.IDX"));
    p.script.Expect("指向的SGM有误，请退出并联系Tarmelo！");  // the word found, once
    p.Search(p.Page()->ContentRadio(), QStringLiteral("中国"));
    QCOMPARE(p.doc.m_nCurrentIndex, 33);
}

void TestSearchPage::anEmptyCollectionSaysOnlyThatNothingWasFound() {
    SearchPanel p;
    test::WriteCollection(test::BuildCollection({}), p.dir / "Set00001.IDX", p.dir / "Set00001.DAT");
    QVERIFY(p.doc.OpenIndexFileAt(p.dir / "Set00001.IDX"));
    p.script.Expect("没有找到对应内容的词!");  // and no second box about a word that is not there
    p.Search(p.Page()->ContentRadio(), QStringLiteral("中国"));
    p.script.VerifyAndClear();
    QCOMPARE(int(p.doc.m_currentWord.contentLength), 0);
}

QTEST_MAIN(TestSearchPage)
#include "test_search_page.moc"
