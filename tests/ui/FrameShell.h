#pragma once
// The document and the main frame as the application builds them, for GUI
// tests; every message must have been expected through `script`.

#include <QCursor>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>

#include "CScriptedUi.h"
#include "CollectionBuilder.h"
#include "app/CMainFrame.h"
#include "app/CQtDocumentUi.h"
#include "collection/Messages.h"
#include "document/CommandIds.h"
#include "document/CReadQTMData_V02Doc.h"
#include "panel/CControlView.h"
#include "views/CDynWordView.h"
#include "views/CInfoView.h"
#include "views/CStaticWordView.h"

namespace virko::uitest {

// The document and the frame as the application builds them; every message
// must have been expected through `script`.
struct Shell {
    // The settings the frame reads and writes, in a folder of the test's own:
    // `settingsDir`, or a fresh one for this shell alone.
    struct Settings {
        test::TempDir own;
        explicit Settings(const std::string& dir) {
            for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
                QSettings::setPath(format, QSettings::UserScope, QString::fromStdString(dir.empty() ? own.path().string() : dir));
        }
    } settings;
    CQtDocumentUi ui;
    CScriptedUi script;
    CReadQTMData_V02Doc doc{ui};
    CMainFrame frame{doc, ui};

    explicit Shell(const std::string& settingsDir = {}) : settings(settingsDir) {
        script.fail = [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); };
        ui.SetMessageHook([this](const Message& m) { return script.ShowMessage(m); });
        ui.SetChoiceHook([this](const FileChoice& c) { return script.ChooseIndexFile(c); });
        frame.InitialUpdateFrame();
    }
    ~Shell() { script.VerifyAndClear(); }

    bool Show() {
        // The window comes up with the pointer on the static view, not on a
        // toolbar button left there by an earlier window.
        QCursor::setPos(200, 400);
        frame.show();
        frame.activateWindow();
        return QTest::qWaitForWindowActive(&frame) && frame.StaticView()->geometry().contains(
                                                          frame.StaticView()->parentWidget()->mapFromGlobal(QPoint(200, 400)));
    }
    // A collection of `n` two-stroke words, opened through the document.
    bool OpenCollection(const test::TempDir& dir, int n) {
        std::vector<WordRecord> words;
        for (int i = 0; i < n; ++i)
            words.push_back(test::MakeWord(test::Gbk("词语"), {{{10, 10}, {60, 10}}, {{35, 0}, {35, 70}}}));
        test::WriteCollection(test::BuildCollection(words), dir / "Set00001.IDX", dir / "Set00001.DAT");
        return doc.OpenIndexFileAt(dir / "Set00001.IDX");
    }
    // 我们 (stroke 0 from (150, 200) to (180, 260), stroke 1 from (250, 200) to
    // (300, 200)), then 中国 and 中国人 small in the corner.
    static std::vector<WordRecord> ThreeWords() {
        return {test::MakeWord(test::Gbk("我们"), {{{150, 200}, {180, 260}}, {{250, 200}, {300, 200}}}),
                test::MakeWord(test::Gbk("中国"), {{{20, 20}, {40, 40}}, {{60, 20}, {80, 40}}}),
                test::MakeWord(test::Gbk("中国人"), {{{20, 20}, {40, 40}}})};
    }
    // `words` as the collection Word.IDX of `dir`, made anew without its
    // segmentation files, opened with its SDX file made, in segmentation state.
    bool OpenForSegmenting(const test::TempDir& dir, const std::vector<WordRecord>& words,
                           const std::vector<std::int32_t>& osw) {
        for (const char* f : {"Word.SDX", "Word.SGM", "Word.SDX.bak", "Word.SGM.bak"}) std::filesystem::remove(dir / f);
        test::WriteCollection(test::BuildCollection(words, osw), dir / "Word.IDX", dir / "Word.DAT");
        script.Expect(text::kCreateSdx, MsgAnswer::Ok);
        if (!doc.OpenIndexFileAt(dir / "Word.IDX")) return false;
        frame.CommandAction(ID_SEGMENTATION_STATE)->trigger();
        return doc.m_bSegmentationState;
    }
    QWidget* Pane(int i) const {
        QWidget* panes[] = {frame.StaticView(), frame.DynView(), frame.ControlView(), frame.InfoView()};
        return panes[i];
    }
    QToolButton* Button(int id) const {
        return qobject_cast<QToolButton*>(frame.ToolBar()->widgetForAction(frame.CommandAction(id)));
    }
};

}  // namespace virko::uitest
