#pragma once
// The boxes of the current word as a value, and who hears of each edit of
// them: what an undo needs, without the document knowing of any undo.

#include <cstdint>
#include <optional>
#include <vector>

#include "CWordSegArea.h"

namespace virko {

struct BoxSnapshot {
    struct Box {
        CRect rect;
        std::int32_t charIndex = -1;
        std::uint16_t charCode = 0;
        std::int32_t strokeCount = 0;
        std::vector<std::int32_t> list;  // the whole stroke list, unused places included
        bool operator==(const Box& o) const {
            return rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
                   rect.bottom == o.rect.bottom && charIndex == o.charIndex && charCode == o.charCode &&
                   strokeCount == o.strokeCount && list == o.list;
        }
    };
    std::vector<Box> boxes;
    std::vector<std::uint8_t> charState;
    std::int32_t boxesDrawn = 0;
    // Per box, the recogniser's confidence while the box is as it proposed it;
    // what is shown of the boxes, not the boxes, so no part of equality.
    std::vector<std::optional<double>> confidence;
    bool operator==(const BoxSnapshot& o) const {
        return boxes == o.boxes && charState == o.charState && boxesDrawn == o.boxesDrawn;
    }
};

enum class BoxEdit { Draw, MoveEdge, Confirm, Rebuild, Propose, TakeUp, MoveStroke };

class CBoxEditListener {
public:
    virtual ~CBoxEditListener() = default;
    // An edit changed the boxes of the current word from `before` to `after`.
    virtual void BoxesEdited(BoxEdit what, BoxSnapshot before, BoxSnapshot after) = 0;
    // The current word is about to be replaced: its edits are over.
    virtual void WordReplaced() = 0;
    // A sample's boxes take the word's place for a while (BeginSampleBoxes):
    // the word's edits are set aside, and come back with the word and its boxes.
    virtual void SampleBoxesBegun() { WordReplaced(); }
    virtual void SampleBoxesEnded() { WordReplaced(); }
};

// Who proposes every box of the current word at once (the recogniser).
class CBoxProposer {
public:
    virtual ~CBoxProposer() = default;
    // Fills every box of the current word; says why when it cannot. False when nothing changed.
    virtual bool ProposeBoxes() = 0;
};

}  // namespace virko
