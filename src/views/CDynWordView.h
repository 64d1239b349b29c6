#pragma once
// The lower left pane: replays the current word point by point with its
// recorded pauses. The replay runs on a worker thread and hands every step to
// this (the user-interface) thread, which alone paints.

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>

#include "document/CClock.h"
#include "document/CDocumentObserver.h"
#include "views/CReplaySink.h"
#include "views/CReplayWorker.h"

namespace virko {

class CReadQTMData_V02Doc;
class CHighlightSource;

class CDynWordView : public QWidget, public CDocumentObserver {
    Q_OBJECT

public:
    // `clock` is not owned; null means the steady clock of the system.
    explicit CDynWordView(CReadQTMData_V02Doc& doc, QWidget* parent = nullptr, CClock* clock = nullptr);
    // A replay still running is stopped between two waits and joined.
    ~CDynWordView() override;

    CReadQTMData_V02Doc& GetDocument() const { return m_doc; }
    // The replay draws no highlight; kept so that every word view is wired alike.
    void SetHighlightSource(const CHighlightSource* source) { m_pHighlight = source; }
    // Another word, collection or display mode: OnUpdate. Another word or
    // collection also stops a replay still running, and the new word is
    // replayed from its start once it has stopped. The highlight, the
    // segmentation state and the boxes leave the replay alone.
    void OnDocumentChanged(DocChanges what) override;
    // The pane is erased and, with the dynamic display on and no replay
    // running, a replay of the current word starts.
    void OnUpdate();
    // Blocks until the thread of the last replay has ended. Its last steps may
    // still be queued for this thread.
    void WaitForReplay();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Runs on the replay's thread: queues one step for this thread.
    class CStepPoster : public CReplaySink {
    public:
        explicit CStepPoster(CDynWordView& view) : m_view(view) {}
        void MoveTo(int x, int y) override { m_view.PostStep(false, x, y); }
        void LineTo(int x, int y) override { m_view.PostStep(true, x, y); }
        void Ended() override { m_view.PostEnded(); }
        // The replay whose steps these are; set before its thread starts.
        std::uint64_t m_nReplay = 0;

    private:
        CDynWordView& m_view;
    };

    void ErasePane();
    void StartReplayIfWanted();
    void PostStep(bool draw, int x, int y);
    void ApplyStep(std::uint64_t seq, std::uint64_t replay, bool draw, int x, int y);
    // A running replay of a word that is no longer current is stopped; what
    // it still sends is dropped, and the current word replays after it.
    void CancelReplay();
    void PostEnded();
    void OnReplayEnded(std::uint64_t replay);

    CReadQTMData_V02Doc& m_doc;
    const CHighlightSource* m_pHighlight = nullptr;
    CSteadyClock m_steadyClock;
    CClock* m_pClock;
    QImage m_canvas;        // what the replays have drawn since the last erase
    QPoint m_ptPen;         // the replay's current position
    bool m_bHidden = true;  // not shown yet, or hidden since
    // Steps are numbered as they are queued; those queued before an erase were
    // drawn before it and stay erased when they arrive.
    std::atomic<std::uint64_t> m_nStepsQueued{0};
    std::uint64_t m_nErasedUpTo = 0;
    // Replays are numbered as they start; the steps of those up to
    // m_nCancelledUpTo are dropped. A cancelled replay wants its successor.
    std::uint64_t m_nReplaysStarted = 0;
    std::uint64_t m_nCancelledUpTo = 0;
    bool m_bReplayAfterCancel = false;
    CStepPoster m_poster{*this};
    CReplayWorker m_replay;
};

}  // namespace virko
