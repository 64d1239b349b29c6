/*
 * Stays registered with one document from construction to destruction, so that document must
 * outlive it, and logs each change it is told.
 */
#include "CChangeRecorder.h"

namespace virko {

CChangeRecorder::CChangeRecorder(CReadQTMData_V02Doc& doc) : m_doc(doc) { m_doc.AddObserver(this); }

CChangeRecorder::~CChangeRecorder() { m_doc.RemoveObserver(this); }

void CChangeRecorder::OnDocumentChanged(DocChanges what) {
    changes.push_back(what);
    if (what & kPagesChanged) refills.push_back(m_doc.CurrentPages());
    // A change carrying both kinds of flag counts once, as a replay update.
    if (what & kReplayChanges)
        ++updatesAll;
    else if (what & kRepaintChanges)
        ++updatesAllButDynamic;
}

int CChangeRecorder::Count(DocChanges mask) const {
    int n = 0;
    for (DocChanges c : changes) n += (c & mask) != 0;
    return n;
}

}  // namespace virko
