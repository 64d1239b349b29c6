/*
 * Stands between the document and two helpers, the recogniser and a QUndoStack. Box edits come in
 * through BoxesEdited as a snapshot before and one after, and undo and redo hand one of them back
 * to the document. Propose turns the recogniser's split into boxes: ProposeBoxes calls it at once,
 * while the automatic way queues it on the event loop and tests its conditions again when it runs.
 * WordReplaced serves both sides, emptying the stack and raising m_nWord, by which a queued
 * proposal notices that its word has gone.
 */
#include "CSegmentationAssist.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUndoCommand>

#include "collection/Runner.h"
#include "document/CReadQTMData_V02Doc.h"
#include "formats/IdxStruct.h"
#include "recognition/CRecognizer.h"
#include "recognition/ProposedSplit.h"

namespace virko {

namespace {

QString EditName(BoxEdit what) {
    switch (what) {
        case BoxEdit::Draw: return QCoreApplication::translate("virko::CSegmentationAssist", "拖框");
        case BoxEdit::MoveEdge: return QCoreApplication::translate("virko::CSegmentationAssist", "移动边");
        case BoxEdit::Confirm: return QCoreApplication::translate("virko::CSegmentationAssist", "确认");
        case BoxEdit::Rebuild: return QCoreApplication::translate("virko::CSegmentationAssist", "重新切分");
        case BoxEdit::Propose: return QCoreApplication::translate("virko::CSegmentationAssist", "自动切分");
        case BoxEdit::TakeUp: return QCoreApplication::translate("virko::CSegmentationAssist", "编辑记录的框");
        case BoxEdit::MoveStroke: return QCoreApplication::translate("virko::CSegmentationAssist", "移动笔划");
    }
    return {};
}

// One edit, already made when it is pushed: undo puts the boxes back as they
// were before it, redo as they were after.
class CBoxEditCommand : public QUndoCommand {
public:
    // `mayMerge` false: an edit set aside and put back, which keeps its own step.
    CBoxEditCommand(CReadQTMData_V02Doc& doc, BoxEdit what, BoxSnapshot before, BoxSnapshot after,
                    bool mayMerge = true)
        : QUndoCommand(EditName(what)), m_doc(doc), m_what(what), m_before(std::move(before)),
          m_after(std::move(after)), m_bMayMerge(mayMerge) {
        m_made.start();
    }
    CSegmentationAssist::KeptEdit Kept() const { return {m_what, m_before, m_after}; }
    void undo() override { m_doc.RestoreBoxes(m_before); }
    void redo() override {
        // QUndoStack::push calls redo at once, but the edit is already in the document, so the
        // first call only sets the flag.
        if (m_bPushed) m_doc.RestoreBoxes(m_after);
        m_bPushed = true;
    }
    // QUndoStack offers a command to mergeWith only when both have the same id and it is not -1.
    int id() const override { return 1; }
    // The first click of a right double-click moves an edge before the
    // double-click starts again: to the user it is one step, and so it is undone.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const CBoxEditCommand*>(other);
        // The clock runs from the making of the earlier edit. With an interval of 400 ms, a
        // rebuild 250 ms after the edge moved joins it, and one after 600 ms stays a step of its
        // own.
        if (!m_bMayMerge || m_what != BoxEdit::MoveEdge || next->m_what != BoxEdit::Rebuild ||
            m_made.elapsed() > QApplication::doubleClickInterval())
            return false;
        // m_before stays, so one undo goes back to before the edge moved. As a Rebuild the step
        // takes in no further edit.
        m_what = BoxEdit::Rebuild;
        m_after = next->m_after;
        setText(next->text());
        return true;
    }

private:
    CReadQTMData_V02Doc& m_doc;
    BoxEdit m_what;
    BoxSnapshot m_before, m_after;
    QElapsedTimer m_made;
    bool m_bPushed = false;
    bool m_bMayMerge = true;
};

}  // namespace

CSegmentationAssist::CSegmentationAssist(CReadQTMData_V02Doc& doc, std::string modelPath, QObject* parent)
    : QObject(parent), m_doc(doc), m_modelPath(modelPath.empty() ? kDefaultModelPath : std::move(modelPath)) {
    // From here on the document calls back into this object. The destructor takes all three
    // registrations back through m_doc, so the document must outlive it.
    m_doc.SetBoxEditListener(this);
    m_doc.SetBoxProposer(this);
    m_doc.AddObserver(this);
}

CSegmentationAssist::~CSegmentationAssist() {
    m_doc.RemoveObserver(this);
    m_doc.SetBoxEditListener(nullptr);
    m_doc.SetBoxProposer(nullptr);
    m_stack.clear();
}

bool CSegmentationAssist::CanPropose() const {
    return m_doc.m_bFileSetOpen && m_doc.m_bSegmentationState;
}

const CRecognizer* CSegmentationAssist::Recognizer() {
    // A failed opening is tried once only: the text left in m_modelError stops later calls, which
    // return null straight away.
    if (!m_recognizer && m_modelError.empty()) {
        CRecognizer::Opened opened = CRecognizer::Open(m_modelPath);
        m_recognizer = std::move(opened.recognizer);
        // An error without text is kept as the path, since an empty m_modelError means that
        // nothing has failed yet.
        if (!m_recognizer) m_modelError = opened.error.empty() ? m_modelPath : opened.error;
        m_bModelMissing = opened.missing;
    }
    return m_recognizer.get();
}

bool CSegmentationAssist::ProposeBoxes() { return Propose(true); }

bool CSegmentationAssist::Propose(bool interactive) {
    const std::int32_t chars = m_doc.Boxes().m_nCharCount;
    if (!CanPropose() || chars <= 0) return false;
    const CurrentWord& word = m_doc.m_currentWord;
    const int strokes = std::min<int>(word.strokeCount, kMaxStrokes);
    // Refuses fewer strokes than characters, so 3 strokes for 4 characters end here and 4 go on.
    // Tested before Recognizer(), so that such a word does not cause the model to be read.
    if (strokes < chars) {
        if (interactive) m_doc.ShowError(TooFewStrokesError(strokes, chars));
        return false;
    }
    const CRecognizer* recognizer = Recognizer();
    if (!recognizer) {
        if (interactive) m_doc.ShowError(m_bModelMissing ? ModelMissingError(m_modelPath) : ModelUnavailableError(m_modelError));
        return false;
    }
    const ProposedSplit split = ProposeSplit(recognizer, word);
    if (!m_doc.ApplyProposedBoxes(split.groups, split.BoxDoubt(), kDoubtfulConfidence)) {
        if (interactive) m_doc.ShowError(MakeError(ErrorCode::NoProposal));
        return false;
    }
    const double confidence = split.Confidence();
    // Sent for automatic proposals too; `interactive` silences only the errors.
    emit proposed(split.Doubtful()
                      ? tr("自动切分：置信度 %1，紫色的框存疑，请检查").arg(confidence, 0, 'f', 2)
                      : tr("自动切分：置信度 %1").arg(confidence, 0, 'f', 2));
    return true;
}

void CSegmentationAssist::SetAutoPropose(bool on) {
    // Switching off leaves a queued proposal in place; it finds WantsAutoProposal false when its
    // turn comes.
    m_bAutoPropose = on;
    if (on) ScheduleAutoProposal();
}

bool CSegmentationAssist::WantsAutoProposal() const {
    // Only where Ctrl+N records: a proposal is there to be accepted.
    const CWordBoxes& boxes = m_doc.Boxes();
    // A word with a record or even one box drawn is left alone. The last test is the one Propose
    // makes, so too few strokes queue nothing.
    return m_bAutoPropose && CanPropose() && !m_doc.InSampleBoxes() && boxes.m_nCharCount > 0 &&
           m_doc.GetCollection().Segmentation() == SegmentationState::Recording &&
           boxes.m_nBoxesDrawn == 0 && !m_doc.CurrentWordHasRecord() &&
           std::min<int>(m_doc.m_currentWord.strokeCount, kMaxStrokes) >= boxes.m_nCharCount;
}

void CSegmentationAssist::ScheduleAutoProposal() {
    // One timer waits at a time. If it was queued for word 7 and words 8 and 9 follow, their calls
    // return here; the timer then finds 7 is not 9 and queues again for 9.
    if (m_bScheduled || !WantsAutoProposal()) return;
    m_bScheduled = true;
    QTimer::singleShot(0, this, [this, word = m_nWord] {
        // Cleared first, or the call below would return at its own guard.
        m_bScheduled = false;
        if (word != m_nWord) {
            ScheduleAutoProposal();  // for the word current now
            return;
        }
        // Asked again, because a box may have been drawn or the state changed while the timer
        // waited.
        if (WantsAutoProposal()) Propose(false);
    });
}

void CSegmentationAssist::ProposeIfPending() {
    // The timer is not cancelled; it asks WantsAutoProposal once more when it fires.
    if (m_bScheduled && WantsAutoProposal()) Propose(false);
}

void CSegmentationAssist::OnDocumentChanged(DocChanges what) {
    if (what & (kCollectionChanged | kEntriesChanged)) m_doubtful.reset();
    if (m_bAutoPropose && (what & (kWordChanged | kSegmentationChanged | kCollectionChanged)))
        ScheduleAutoProposal();
}

const std::vector<std::int32_t>* CSegmentationAssist::DoubtfulWords(
    const std::function<bool(std::int64_t, std::int64_t)>& progress) {
    // An empty list is a result too and is returned as such. The pointer leads into m_doubtful, so
    // it holds only until OnDocumentChanged resets that.
    if (m_doubtful) return &*m_doubtful;
    const CRecognizer* recognizer = Recognizer();
    if (!recognizer || !m_doc.m_bFileSetOpen) return nullptr;
    const CollectionPlan plan = PlanCollections({m_doc.GetCollection().IdxPath()}, 0, 64, 1);
    std::vector<std::int32_t> doubtful;
    bool stopped = false;
    CollectionRun<std::vector<std::int32_t>> run;
    // Each call writes only to its own `out` and shares the recogniser as const; `take` gathers
    // the parts.
    run.work = [&](const Slice& s, std::vector<std::int32_t>& out) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[s.collection];
        if (col.entries <= 0) return std::nullopt;
        return ForEachWord(col.shape, s, [&](const EntryRead& e) {
            if ((e.index.state & kStateDeleted) || !e.word) return;
            const CurrentWord& w = *e.word;
            // Two bytes a character, an odd last byte dropped: a length of 7 gives 3 characters.
            const std::size_t chars = std::min<std::size_t>(w.contentLength, kMaxContentBytes) / 2;
            const std::string gbk(reinterpret_cast<const char*>(w.content), 2 * chars);
            if (chars == 0) return;
            // GBK's two-byte characters have lead bytes from 0x81 up. One character that fails
            // leaves the whole word out.
            for (std::size_t k = 0; k < chars; ++k)
                if (static_cast<unsigned char>(gbk[2 * k]) < 0x81 || !recognizer->Knows(gbk.substr(2 * k, 2))) return;
            if (ProposeSplit(recognizer, w, gbk).Doubtful())
                out.push_back(static_cast<std::int32_t>(e.entry));
        });
    };
    run.take = [&](const Slice&, std::vector<std::int32_t>&& r) -> Failure {
        // Appended as the slices are handed over, so the list ascends only if they come in order.
        doubtful.insert(doubtful.end(), r.begin(), r.end());
        return std::nullopt;
    };
    run.stop = [&] { return stopped; };
    run.progress = [&](const RunProgress& p) {
        if (progress && !progress(p.entriesDone, p.entries)) stopped = true;
    };
    const RunEnd end = RunCollections(plan, run);
    // A partial list is dropped and m_doubtful stays empty, so the next call starts from the
    // beginning.
    if (end.failure || end.stopped || stopped) return nullptr;
    m_doubtful = std::move(doubtful);
    return &*m_doubtful;
}

void CSegmentationAssist::BoxesEdited(BoxEdit what, BoxSnapshot before, BoxSnapshot after) {
    // The stack owns the command, and a push discards the steps that were undone before it.
    m_stack.push(new CBoxEditCommand(m_doc, what, std::move(before), std::move(after)));
}

void CSegmentationAssist::WordReplaced() {
    // Counted up so that a proposal queued for the old word is not made for the new one.
    ++m_nWord;
    m_stack.clear();
    emit proposalWithdrawn();
}

void CSegmentationAssist::SampleBoxesBegun() {
    m_kept.clear();
    // Copied before WordReplaced clears the stack and deletes its commands. Undone steps are kept
    // too: three edits with the last undone give three entries and index 2.
    for (int i = 0; i < m_stack.count(); ++i)
        m_kept.push_back(static_cast<const CBoxEditCommand*>(m_stack.command(i))->Kept());
    m_nKeptIndex = m_stack.index();
    WordReplaced();
}

void CSegmentationAssist::SampleBoxesEnded() {
    // Takes the sample's own steps off before the word's return.
    WordReplaced();
    // Pushed as made (a push does not redo them), then undone back to where
    // the word was: its boxes are as they were, and so are its steps.
    for (KeptEdit& e : m_kept)
        m_stack.push(new CBoxEditCommand(m_doc, e.what, std::move(e.before), std::move(e.after), false));
    // With three steps and index 2 this undoes the third, putting its `before` boxes into the
    // document.
    m_stack.setIndex(m_nKeptIndex);
    m_kept.clear();
}

}  // namespace virko
