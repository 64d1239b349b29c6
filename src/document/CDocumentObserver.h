#pragma once
// Told by the document what changed. Every pane, page and window registers
// with the document; the document keeps no fixed list of views.

#include <cstdint>

namespace virko {

using DocChanges = std::uint32_t;

enum DocChange : DocChanges {
    kWordChanged = 1u << 0,          // another word (or none) is current
    kCollectionChanged = 1u << 1,    // a collection was opened, switched or closed
    kDisplayChanged = 1u << 2,       // static or dynamic display switched
    kHighlightChanged = 1u << 3,     // highlight switched, or another stroke chosen
    kSegmentationChanged = 1u << 4,  // segmentation state switched
    kBoxesChanged = 1u << 5,         // the current word's boxes were edited
    kPagesChanged = 1u << 6,         // a decode refilled the page contents (no repaint by itself)
    kCheckWindowChanged = 1u << 7,   // the check window is to be shown or hidden
    kEntriesChanged = 1u << 8,       // the collection's files were written: entries deleted, restored, added or modified
};

// The changes after which the dynamic view erases and replays the word; the
// others repaint every pane but that one, so that no replay restarts.
inline constexpr DocChanges kReplayChanges = kWordChanged | kCollectionChanged | kDisplayChanged;
// The changes after which the word panes repaint.
inline constexpr DocChanges kRepaintChanges = kWordChanged | kCollectionChanged | kDisplayChanged |
                                              kHighlightChanged | kSegmentationChanged | kBoxesChanged;

class CDocumentObserver {
public:
    virtual ~CDocumentObserver() = default;
    virtual void OnDocumentChanged(DocChanges what) = 0;
};

}  // namespace virko
