#pragma once
// The boxes of the current word and every edit of them: the next box drawn,
// the nearest edge moved, a box confirmed, all of them built again, a whole
// proposal taken, the recorded boxes taken up; which box is selected; the
// proposer's confidence in each; the boxes as a value for an undo; the checks
// before they are recorded, and the block they are recorded as. It tells its
// listener of each edit and never an observer: the document tells those, once
// an operation is done.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BoxEdits.h"
#include "CWordSegArea.h"
#include "collection/Collection.h"
#include "collection/Messages.h"
#include "formats/CurrentWord.h"
#include "formats/SgmFile.h"

namespace virko {

// What drawing the next box came to.
enum class BoxDraw { Drawn, PreviousOpen, AllDrawn };

class CWordBoxes {
public:
    // Who hears of the edits: the document, which hands them to the undo and
    // shows the notes.
    class Listener {
    public:
        virtual ~Listener() = default;
        // An edit changed the boxes from `before` to `after` (told only when they differ).
        virtual void BoxesEdited(BoxEdit what, BoxSnapshot before, BoxSnapshot after) = 0;
        // What an edit did besides its own work (strokes taken from other boxes, or left in none).
        virtual void EditNote(const std::string& text) = 0;
        // Whether BoxesEdited is wanted now: without it no snapshot is taken.
        virtual bool WantsEdits() const = 0;
    };

    // The boxes of `word`, which outlives the editor and is replaced in place.
    explicit CWordBoxes(const CurrentWord& word) : m_word(word) {}
    CWordBoxes(const CWordBoxes&) = delete;
    CWordBoxes& operator=(const CWordBoxes&) = delete;

    void SetListener(Listener* listener) { m_pListener = listener; }

    // ---- building, and the record ----
    // Discards the boxes and builds n empty ones for the word (b := 0), none selected.
    void BuildSegAreas(std::int32_t n);
    // The word was replaced: no confidence is shown of what was proposed for the last one.
    void ForgetProposal() { m_proposed.clear(); }
    // Box k takes the rectangle and strokes of the record's character k; none
    // is drawn. False on a character whose strokes its box cannot hold (a
    // damaged record), or one past the boxes: those before it are loaded.
    bool FromStored(const SgmWord& stored);
    // The same from the boxes of a word as the collection shows it (what a
    // fault left of its record, each box's strokes checked against the word).
    bool FromShown(const std::vector<ShownBox>& shown);
    // The boxes as their block is recorded, each stroke list sorted; the boxes stay as they are.
    SgmWord ToBlock() const;
    // Every box drawn, each with the rectangle and the strokes (in any order)
    // of the record's character: nothing to record.
    bool SameAs(const SgmWord& stored) const;

    // ---- the edits ----
    // Box b from the rectangle of two corners, snapped to the strokes it
    // touches and confirmed; refused while box b - 1 is not confirmed, and
    // when every character has its box.
    BoxDraw DrawNextBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // Moves the edge of the last drawn box nearest to (x, y) there and takes
    // its strokes anew; the box then waits for confirmation. False without boxes.
    bool MoveLastBoxEdge(std::int32_t x, std::int32_t y) { return MoveBoxEdge(m_nBoxesDrawn - 1, x, y); }
    // Any drawn box k: its edge nearest to (x, y) moved there, as the last box's is.
    bool MoveBoxEdge(std::int32_t k, std::int32_t x, std::int32_t y);
    // Confirms the last drawn box when it waits for it and (x, y) lies inside.
    bool ConfirmLastBox(std::int32_t x, std::int32_t y);
    // The selected box when it waits for confirmation and (x, y) lies inside,
    // else as ConfirmLastBox.
    bool ConfirmBoxAt(std::int32_t x, std::int32_t y);
    // Stroke s into drawn box k, out of every other box; each box it left and
    // box k fitted to their strokes, box k confirmed. False (nothing changed)
    // for a stroke the word does not have, a box not drawn, or one that lists it already.
    bool MoveStroke(std::int32_t s, std::int32_t k);
    // The stroke whose ink passes nearest (x, y), no further than `reach`; -1 for none.
    std::int32_t StrokeAt(std::int32_t x, std::int32_t y, std::int32_t reach) const;
    // Throws every box away and starts again: one box per two content bytes.
    void RebuildBoxes();
    // Every box at once, as drawn and confirmed: box k gets the strokes of
    // groups[k] and is fitted to them. Refused (false, nothing changed) unless
    // there is one group per box, each of strokes the word has, each stroke
    // in one group at most. `confidence` (one per group, or none) is the
    // proposer's in each box; a box below `doubtBelow` is doubtful while it
    // stays as proposed (BoxDoubtful).
    bool ApplyProposedBoxes(const std::vector<std::vector<std::int32_t>>& groups,
                            std::vector<double> confidence = {}, double doubtBelow = 0.0);
    // The boxes loaded from the record, every one drawn and confirmed at
    // once; false when a box is drawn already or there is none.
    bool CanTakeUpBoxes() const;
    bool TakeUpBoxes();

    // ---- the selection: no edit, nothing to undo ----
    // The box a click picks for editing (-1: none, the last drawn box is edited).
    bool SelectBox(std::int32_t k);
    std::int32_t SelectedBox() const { return m_nSelectedBox; }
    // The box whose edges a right click moves: the selected one, else the last drawn; -1 without boxes.
    std::int32_t EditedBox() const;
    // The drawn box that holds (x, y), the smallest when drawn boxes overlap; -1 for none.
    std::int32_t DrawnBoxAt(std::int32_t x, std::int32_t y) const { return SmallestBoxAt(x, y, m_nBoxesDrawn); }
    // Any box, drawn or not, that holds (x, y), as DrawnBoxAt.
    std::int32_t BoxAt(std::int32_t x, std::int32_t y) const { return SmallestBoxAt(x, y, m_nCharCount); }

    // ---- the proposal ----
    // The proposer's confidence in box k while the box is still as it was
    // proposed (an edit, or an undo to before the proposal, takes it away).
    std::optional<double> ProposedConfidence(std::int32_t k) const;
    bool BoxDoubtful(std::int32_t k) const;
    // The least confidence of the boxes still as proposed; nothing without any.
    std::optional<double> WordProposedConfidence() const;

    // ---- the boxes as a value ----
    BoxSnapshot Snapshot() const;
    // The boxes as `snapshot` holds them, for the same word; no edit (the
    // listener hears nothing of it). The selected box stays while it is drawn.
    void Restore(const BoxSnapshot& snapshot);

    // ---- the checks before the boxes are recorded ----
    // Stroke s (from 0) is listed by boxes `first` and `second` (first < second).
    struct SharedStroke {
        std::int32_t stroke, first, second;
    };
    // The first stroke that two boxes list; nothing when every stroke is in one box at most.
    std::optional<SharedStroke> FindStrokeInTwoBoxes() const;
    // Why the boxes cannot be recorded, the first reason: not one box per
    // character, a stroke in two boxes, a box not confirmed.
    std::optional<Error> RecordingRefusal() const;
    // The strokes of the word (from 0) that no box lists.
    std::vector<std::int32_t> UnboxedStrokes() const;

    // The boxes of the current word.
    std::unique_ptr<CWordSegArea[]> m_pSegAreas;
    std::int32_t m_nBoxesDrawn = 0;
    std::int32_t m_nCharCount = 0;
    std::unique_ptr<std::uint8_t[]> m_pCharState;

private:
    // Box k takes a rectangle and a stroke list; false when its room cannot hold the list.
    bool LoadBox(std::int32_t k, const CRect& rect, const std::vector<std::int32_t>& strokes);
    // Box k as a value, and back (the whole stroke list, unused places included).
    BoxSnapshot::Box BoxValue(std::int32_t k) const;
    void SetBoxValue(std::int32_t k, const BoxSnapshot::Box& value);
    // The smallest of boxes 0 .. count-1 that holds (x, y); -1 for none.
    std::int32_t SmallestBoxAt(std::int32_t x, std::int32_t y, std::int32_t count) const;
    // Every stroke box k lists is taken out of every other box, which is
    // fitted to the strokes it keeps; the note says what moved, and which
    // strokes of `had` (box k's before the edit) are now in no box.
    void KeepStrokesIn(std::int32_t k, const std::vector<std::int32_t>& had);
    bool Listened() const { return m_pListener && m_pListener->WantsEdits(); }
    // The boxes before an edit, when the listener wants them.
    BoxSnapshot Before() const { return Listened() ? Snapshot() : BoxSnapshot{}; }
    // Tells the listener of an edit when the boxes are no longer `before`.
    void Edited(BoxEdit what, BoxSnapshot before);

    const CurrentWord& m_word;
    Listener* m_pListener = nullptr;
    std::int32_t m_nSelectedBox = -1;  // -1, or a drawn box (< m_nBoxesDrawn)
    // The boxes as proposed, with the proposer's confidence in each (ApplyProposedBoxes).
    std::vector<std::optional<std::pair<BoxSnapshot::Box, double>>> m_proposed;
    double m_doubtBelow = 0.0;
};

}  // namespace virko
