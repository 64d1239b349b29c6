#pragma once
// What helps with segmenting beyond the mouse: proposed boxes from the
// recogniser ("自动切分", and for a sample whose word has a record), and the
// undo and redo of the box edits of the current word. The undo stack hears of every edit from the document and is
// cleared when another word is decoded. With "自动切分每个词" on, every word
// that becomes current in segmentation state without boxes gets them at
// once, so that accepting a right proposal is one key.

#include <QObject>
#include <QUndoStack>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/BoxEdits.h"
#include "document/CDocumentObserver.h"

namespace virko {

class CReadQTMData_V02Doc;
class CRecognizer;

class CSegmentationAssist : public QObject,
                            public CBoxEditListener,
                            public CBoxProposer,
                            public CDocumentObserver {
    Q_OBJECT
public:
    // `modelPath` empty: the model Debian installs.
    explicit CSegmentationAssist(CReadQTMData_V02Doc& doc, std::string modelPath = {}, QObject* parent = nullptr);
    ~CSegmentationAssist() override;

    QUndoStack& Stack() { return m_stack; }
    // Whether "自动切分" can be used: a set open in segmentation state.
    bool CanPropose() const;
    // Fills every box of the current word with the proposed split; a message
    // says why when it cannot. False when nothing changed.
    bool ProposeBoxes() override;

    void BoxesEdited(BoxEdit what, BoxSnapshot before, BoxSnapshot after) override;
    void WordReplaced() override;
    void SampleBoxesBegun() override;
    void SampleBoxesEnded() override;
    void OnDocumentChanged(DocChanges what) override;

    // One step of the word's edits, set aside while a sample is boxed.
    struct KeptEdit {
        BoxEdit what;
        BoxSnapshot before, after;
    };

    // "自动切分每个词": off at every start.
    bool AutoPropose() const { return m_bAutoPropose; }
    void SetAutoPropose(bool on);
    // Whether the current word would get its boxes from AutoPropose now:
    // segmentation state, no record, no box drawn, strokes enough.
    bool WantsAutoProposal() const;
    // A proposal still queued for the current word is made now: a Ctrl+N
    // typed ahead of it records what would have been shown.
    void ProposeIfPending();
    // The recogniser, its model read at the first call; none when it cannot be.
    const CRecognizer* Recognizer();

    // The entries whose proposal for their own text is doubtful (its least
    // sure box or a split another search would make otherwise: ProposedSplit::Doubtful), ascending: every word of the
    // collection proposed once, on every core, `progress` told of the entries
    // done of all (false from it stops, and nothing is kept). Deleted words
    // and words of characters the model does not know are not among them.
    // Null without a model or a set, or when stopped; forgotten when entries
    // are written or another collection opens.
    const std::vector<std::int32_t>* DoubtfulWords(const std::function<bool(std::int64_t, std::int64_t)>& progress);

signals:
    // A proposal was made: its text for the status bar (its confidence, and
    // whether some box is doubtful).
    void proposed(const QString& message);
    // The word shown was replaced: what was said of its proposal is said of it no more.
    void proposalWithdrawn();

private:
    // Proposes for the current word; `interactive` says why it cannot in a
    // message box, otherwise nothing is said.
    bool Propose(bool interactive);
    // The proposal for the word current now, after the events already queued
    // (its paint) are done; dropped when another word is current by then.
    void ScheduleAutoProposal();

    CReadQTMData_V02Doc& m_doc;
    std::string m_modelPath;
    QUndoStack m_stack;
    std::vector<KeptEdit> m_kept;  // the word's steps while a sample is boxed
    int m_nKeptIndex = 0;
    std::unique_ptr<CRecognizer> m_recognizer;
    std::string m_modelError;  // why the model could not be opened, once tried
    bool m_bModelMissing = false;
    bool m_bAutoPropose = false;
    bool m_bScheduled = false;
    std::uint64_t m_nWord = 0;  // counts the words made current, so that a late proposal is dropped
    std::optional<std::vector<std::int32_t>> m_doubtful;
};

}  // namespace virko
