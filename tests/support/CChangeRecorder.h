#pragma once
// An observer for tests: registers with a document and keeps every change it
// is told, with the page contents of every refill.

#include <vector>

#include "document/CReadQTMData_V02Doc.h"

namespace virko {

class CChangeRecorder : public CDocumentObserver {
public:
    explicit CChangeRecorder(CReadQTMData_V02Doc& doc);
    ~CChangeRecorder() override;
    CChangeRecorder(const CChangeRecorder&) = delete;
    CChangeRecorder& operator=(const CChangeRecorder&) = delete;

    void OnDocumentChanged(DocChanges what) override;
    // How many changes had any of the flags in `mask`.
    int Count(DocChanges mask) const;

    std::vector<DocChanges> changes;
    std::vector<PageContents> refills;
    // Updates that every pane follows, the dynamic view's replay included.
    int updatesAll = 0;
    // Updates that repaint every pane but leave the replay alone.
    int updatesAllButDynamic = 0;

private:
    CReadQTMData_V02Doc& m_doc;
};

}  // namespace virko
