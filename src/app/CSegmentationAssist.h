#pragma once
// What helps with segmenting beyond the mouse: proposed boxes from the
// recogniser ("自动切分", and for a sample whose word has a record), and the
// undo and redo of the box edits of the current word. The undo stack hears of every edit from the document and is
// cleared when another word is decoded.

#include <QObject>
#include <QUndoStack>
#include <memory>
#include <string>

#include "document/BoxEdits.h"

namespace virko {

class CReadQTMData_V02Doc;
class CRecognizer;

class CSegmentationAssist : public QObject, public CBoxEditListener, public CBoxProposer {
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

private:
    const CRecognizer* Recognizer();

    CReadQTMData_V02Doc& m_doc;
    std::string m_modelPath;
    QUndoStack m_stack;
    std::unique_ptr<CRecognizer> m_recognizer;
    std::string m_modelError;  // why the model could not be opened, once tried
    bool m_bModelMissing = false;
};

}  // namespace virko
