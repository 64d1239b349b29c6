/*
 * Keeps one rectangle with a stroke list for each character of the current word, and carries out
 * the edits, undo values and pre-recording checks on them. Boxes have to be built before they can
 * be loaded, because building sets how many there are. They are then drawn in index order: those
 * below m_nBoxesDrawn count as drawn, and a parallel state of 1 or 0 says confirmed or waiting. An
 * edit first checks whether it applies, takes a snapshot, changes the boxes, and hands both values
 * to the listener. Box edits work to keep each stroke in one box by taking it from the others.
 */
#include "CWordBoxes.h"

#include <algorithm>

namespace virko {

// ---- building, and the record ----

void CWordBoxes::BuildSegAreas(std::int32_t n) {
    // The old arrays go before the new ones are allocated, so two sets are not held at once. A
    // negative n is treated as 0 and gives empty arrays. The proposal's marks are left alone here.
    m_pSegAreas.reset();
    m_pCharState.reset();
    n = std::max(n, 0);
    m_nCharCount = n;
    m_pSegAreas = std::make_unique<CWordSegArea[]>(static_cast<std::size_t>(n));
    m_pCharState = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) {
        CWordSegArea& box = m_pSegAreas[k];
        box.Init(&m_word);
        box.m_nCharIndex = k;
        box.m_wCharCode = CharCodeOf(m_word, k);
        m_pCharState[k] = 0;
    }
    m_nBoxesDrawn = 0;
    m_nSelectedBox = -1;
}

// The strokes go in first, so a refused list leaves the rectangle as it was. Drawn count and
// confirmation are not touched: a loaded box stays undrawn until it is drawn over or taken up.
bool CWordBoxes::LoadBox(std::int32_t k, const CRect& rect, const std::vector<std::int32_t>& strokes) {
    if (k < 0 || k >= m_nCharCount) return false;
    CWordSegArea& box = m_pSegAreas[k];
    if (!box.SetStrokes(strokes.data(), static_cast<std::int32_t>(strokes.size()))) return false;
    box.SetBox(rect);
    return true;
}

// Expects BuildSegAreas to have run for this word. A record with fewer characters than boxes is
// accepted, and the remaining boxes stay as they were.
bool CWordBoxes::FromStored(const SgmWord& stored) {
    for (std::size_t k = 0; k < stored.characters.size(); ++k) {
        const SgmCharacter& c = stored.characters[k];
        if (!LoadBox(static_cast<std::int32_t>(k), {c.left, c.top, c.right, c.bottom}, c.strokes)) return false;
    }
    return true;
}

// Unlike FromStored, entries past the last box are ignored rather than refused.
bool CWordBoxes::FromShown(const std::vector<ShownBox>& shown) {
    for (std::size_t k = 0; k < shown.size() && k < static_cast<std::size_t>(m_nCharCount); ++k)
        if (!LoadBox(static_cast<std::int32_t>(k), shown[k].rect, shown[k].strokes)) return false;
    return true;
}

SgmWord CWordBoxes::ToBlock() const {
    SgmWord word;
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        const CWordSegArea& box = m_pSegAreas[k];
        // A copy is sorted, so the box's own list keeps its order. Only the used places are taken,
        // not the whole capacity.
        std::vector<std::int32_t> strokes(box.m_pStrokeList, box.m_pStrokeList + box.UsedStrokes());
        std::sort(strokes.begin(), strokes.end());
        word.characters.push_back({k, box.top, box.bottom, box.left, box.right, std::move(strokes)});
    }
    return word;
}

// Compares the drawn count first, so boxes merely loaded from the record are not reported as the
// same until they are drawn or taken up. ToBlock has sorted this side's strokes already, which
// leaves only the record's lists to sort.
bool CWordBoxes::SameAs(const SgmWord& stored) const {
    if (m_nBoxesDrawn != m_nCharCount || stored.characters.size() != static_cast<std::size_t>(m_nCharCount)) return false;
    const SgmWord mine = ToBlock();
    for (std::size_t k = 0; k < mine.characters.size(); ++k) {
        const SgmCharacter &had = stored.characters[k], &has = mine.characters[k];
        if (has.left != had.left || has.top != had.top || has.right != had.right || has.bottom != had.bottom)
            return false;
        // As a set: the record lists them in the order it has.
        std::vector<std::int32_t> listed = had.strokes;
        std::sort(listed.begin(), listed.end());
        if (listed != has.strokes) return false;
    }
    return true;
}

// ---- the edits ----

BoxDraw CWordBoxes::DrawNextBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Boxes are drawn in order, so the count of drawn boxes is also the index of the next one.
    const std::int32_t b = m_nBoxesDrawn;
    // Tested before the count: with 3 of 3 boxes drawn and the last one waiting, the answer is
    // PreviousOpen, not AllDrawn.
    if (b > 0 && m_pCharState[b - 1] == 0) return BoxDraw::PreviousOpen;
    if (b >= m_nCharCount) return BoxDraw::AllDrawn;
    // Taken after the refusals and before the first change, so the snapshot holds the boxes an
    // undo has to bring back.
    BoxSnapshot before = Before();
    CWordSegArea& box = m_pSegAreas[b];
    // The corners may come in any order: (30, 40) and (10, 20) give left 10, top 20, right 30,
    // bottom 40.
    box.SetBox({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
    // A box loaded from the segmentation files keeps the strokes it listed.
    box.AddTouchingStrokes(&m_word);
    box.FitToStrokes(&m_word);
    box.AddEnclosedStrokes(&m_word);
    m_pCharState[b] = 1;
    m_nBoxesDrawn = b + 1;
    m_nSelectedBox = -1;  // the new box is the one a right click adjusts
    // The new box only gained strokes, so there is no earlier list whose strokes could have been
    // left in no box.
    KeepStrokesIn(b, {});
    Edited(BoxEdit::Draw, std::move(before));
    return BoxDraw::Drawn;
}

// The room in box k is checked before the stroke leaves its old box; otherwise a full box k would
// leave the stroke in none. Boxes not yet drawn give up the stroke too, since a loaded one may
// list it.
bool CWordBoxes::MoveStroke(std::int32_t s, std::int32_t k) {
    const std::int32_t strokes = std::min<std::int32_t>(m_word.strokeCount, kMaxStrokes);
    if (s < 0 || s >= strokes || k < 0 || k >= m_nBoxesDrawn || m_pSegAreas[k].HasStroke(s) ||
        m_pSegAreas[k].UsedStrokes() >= m_pSegAreas[k].StrokeCapacity())
        return false;
    BoxSnapshot before = Before();
    for (std::int32_t j = 0; j < m_nCharCount; ++j)
        if (j != k && m_pSegAreas[j].RemoveStroke(s)) m_pSegAreas[j].FitToStrokes(&m_word);
    m_pSegAreas[k].AddStroke(s);  // room checked above
    m_pSegAreas[k].FitToStrokes(&m_word);
    m_pCharState[k] = 1;
    Edited(BoxEdit::MoveStroke, std::move(before));
    return true;
}

// Works with squared distances, starting from reach squared. For reach 5, the point (4, 3) and a
// segment from (0, 0) to (10, 0): t is 0.4, the nearest point is (4, 0), and d is 9, within 25.
// Ink at exactly `reach` still counts, and on a tie the later stroke wins.
std::int32_t CWordBoxes::StrokeAt(std::int32_t x, std::int32_t y, std::int32_t reach) const {
    const std::int32_t strokes = std::min<std::int32_t>(m_word.strokeCount, kMaxStrokes);
    std::int32_t best = -1;
    double bestDistance = static_cast<double>(reach) * reach;
    for (std::int32_t s = 0; s < strokes; ++s) {
        const Stroke& st = m_word.strokes[s];
        const int n = std::min<int>(st.pointCount, kMaxStrokePoints);
        for (int i = 0; i < n; ++i) {
            // The distance to each segment of the stroke (a point alone for a stroke of one).
            const double ax = st.points[i].x, ay = st.points[i].y;
            const double bx = i + 1 < n ? st.points[i + 1].x : ax, by = i + 1 < n ? st.points[i + 1].y : ay;
            const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
            // Clamping t keeps the nearest point on the segment instead of on the endless line
            // through it. A zero length, as at the last point, would divide by zero, so t is 0
            // there.
            const double t = len > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0, 1.0) : 0.0;
            const double ex = ax + t * dx - x, ey = ay + t * dy - y, d = ex * ex + ey * ey;
            if (d <= bestDistance) {
                bestDistance = d;
                best = s;
            }
        }
    }
    return best;
}

bool CWordBoxes::MoveBoxEdge(std::int32_t k, std::int32_t x, std::int32_t y) {
    if (k < 0 || k >= m_nBoxesDrawn) return false;
    BoxSnapshot before = Before();
    CWordSegArea& box = m_pSegAreas[k];
    // Copied before strokes are removed, so KeepStrokesIn can tell which of them ended up in no
    // box.
    const std::vector<std::int32_t> had(box.m_pStrokeList, box.m_pStrokeList + box.UsedStrokes());
    // Back to waiting: if this is the last drawn box, DrawNextBox refuses until it is confirmed,
    // and RecordingRefusal refuses for any box in this state.
    m_pCharState[k] = 0;
    box.MoveNearestEdge(x, y);
    // Box k is not fitted to its strokes afterwards, as a drawn box is, so the edge is not snapped
    // away from where it was put.
    box.RemoveStrokesOutside(&m_word);
    box.AddTouchingStrokes(&m_word);
    KeepStrokesIn(k, had);
    Edited(BoxEdit::MoveEdge, std::move(before));
    return true;
}

// Runs before Edited, so the `after` snapshot includes the changes to the other boxes. With k = 1,
// stroke 4 taken from box 0 is noted as (5, 1), moved to box 2. If `had` was {3, 4} and no box
// lists 3 now, freed is {4}. The other boxes keep their confirmation state.
void CWordBoxes::KeepStrokesIn(std::int32_t k, const std::vector<std::int32_t>& had) {
    const CWordSegArea& box = m_pSegAreas[k];
    std::vector<std::pair<int, int>> moved;  // counted from 1
    for (std::int32_t i = 0; i < box.UsedStrokes(); ++i) {
        const std::int32_t s = box.m_pStrokeList[i];
        for (std::int32_t j = 0; j < m_nCharCount; ++j) {
            if (j == k || !m_pSegAreas[j].RemoveStroke(s)) continue;
            // A drawn box follows its strokes; one left without any keeps its place.
            m_pSegAreas[j].FitToStrokes(&m_word);
            moved.emplace_back(s + 1, j + 1);
        }
    }
    std::vector<int> freed;
    for (std::int32_t s : had) {
        bool boxed = false;
        for (std::int32_t j = 0; j < m_nCharCount && !boxed; ++j) boxed = m_pSegAreas[j].HasStroke(s);
        if (!boxed) freed.push_back(s + 1);
    }
    std::sort(moved.begin(), moved.end());
    std::sort(freed.begin(), freed.end());
    const std::string note = text::StrokesMovedStatus(moved, k + 1, freed);
    // The note does not depend on WantsEdits, and it reaches the listener before BoxesEdited does.
    if (!note.empty() && m_pListener) m_pListener->EditNote(note);
}

bool CWordBoxes::ConfirmLastBox(std::int32_t x, std::int32_t y) {
    if (m_nBoxesDrawn <= 0) return false;
    const std::int32_t k = m_nBoxesDrawn - 1;
    if (m_pCharState[k] != 0 || !PtInRect(m_pSegAreas[k], x, y)) return false;
    BoxSnapshot before = Before();
    m_pCharState[k] = 1;
    Edited(BoxEdit::Confirm, std::move(before));
    return true;
}

// Falls back to the last drawn box whenever the selected one does not qualify, including when none
// is selected, so a click can confirm the last box while another is selected.
bool CWordBoxes::ConfirmBoxAt(std::int32_t x, std::int32_t y) {
    const std::int32_t k = m_nSelectedBox;
    if (k < 0 || k >= m_nBoxesDrawn || m_pCharState[k] != 0 || !PtInRect(m_pSegAreas[k], x, y))
        return ConfirmLastBox(x, y);
    BoxSnapshot before = Before();
    m_pCharState[k] = 1;
    Edited(BoxEdit::Confirm, std::move(before));
    return true;
}

void CWordBoxes::RebuildBoxes() {
    BoxSnapshot before = Before();
    // Unlike a decode, a word of 0 or 1 content bytes gets no box at all here.
    BuildSegAreas(m_word.contentLength / 2);
    Edited(BoxEdit::Rebuild, std::move(before));
}

bool CWordBoxes::ApplyProposedBoxes(const std::vector<std::vector<std::int32_t>>& groups,
                                    std::vector<double> confidence, double doubtBelow) {
    if (m_nCharCount <= 0 || groups.size() != static_cast<std::size_t>(m_nCharCount)) return false;
    const std::int32_t strokes = std::min<std::int32_t>(m_word.strokeCount, kMaxStrokes);
    // Marks strokes already given to a group: {0, 1} and {1, 2} are refused at the second 1. An
    // empty group is refused as well, but strokes that no group names are allowed and end up in no
    // box.
    std::vector<char> taken(static_cast<std::size_t>(std::max(strokes, 0)), 0);
    for (const auto& g : groups) {
        if (g.empty() || g.size() > static_cast<std::size_t>(strokes)) return false;
        for (std::int32_t s : g) {
            if (s < 0 || s >= strokes || taken[static_cast<std::size_t>(s)]) return false;
            taken[static_cast<std::size_t>(s)] = 1;
        }
    }
    BoxSnapshot before = Before();
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        CWordSegArea& box = m_pSegAreas[k];
        const auto& g = groups[static_cast<std::size_t>(k)];
        if (!box.SetStrokes(g.data(), static_cast<std::int32_t>(g.size()))) return false;  // room checked above
        box.FitToStrokes(&m_word);
        m_pCharState[k] = 1;
    }
    m_nBoxesDrawn = m_nCharCount;
    // The old marks are dropped only now, because Before() above read them into the snapshot an
    // undo restores.
    m_proposed.clear();
    m_doubtBelow = doubtBelow;
    // Recorded after the fitting, since a mark holds the box exactly as proposed and a later
    // difference hides it. A confidence list of another length is ignored, leaving no marks.
    if (confidence.size() == groups.size()) {
        for (std::size_t k = 0; k < confidence.size(); ++k)
            m_proposed.emplace_back(std::pair(BoxValue(static_cast<std::int32_t>(k)), confidence[k]));
    }
    Edited(BoxEdit::Propose, std::move(before));
    return true;
}

bool CWordBoxes::CanTakeUpBoxes() const { return m_nBoxesDrawn == 0 && m_nCharCount > 0 && m_pSegAreas; }

// Only the count and the states change; rectangles and strokes stay as loaded, without fitting.
bool CWordBoxes::TakeUpBoxes() {
    if (!CanTakeUpBoxes()) return false;
    BoxSnapshot before = Before();
    m_nBoxesDrawn = m_nCharCount;
    for (std::int32_t k = 0; k < m_nCharCount; ++k) m_pCharState[k] = 1;
    Edited(BoxEdit::TakeUp, std::move(before));
    return true;
}

// WantsEdits has to answer the same at both ends of an edit: a `before` taken while it said no is
// empty and would not match the real boxes.
void CWordBoxes::Edited(BoxEdit what, BoxSnapshot before) {
    if (!Listened()) return;
    BoxSnapshot after = Snapshot();
    if (after == before) return;
    m_pListener->BoxesEdited(what, std::move(before), std::move(after));
}

// ---- the selection ----

bool CWordBoxes::SelectBox(std::int32_t k) {
    // -1 is accepted and clears the selection; a box not yet drawn cannot be selected.
    if (k < -1 || k >= m_nBoxesDrawn) return false;
    m_nSelectedBox = k;
    return true;
}

std::int32_t CWordBoxes::EditedBox() const {
    if (m_nSelectedBox >= 0 && m_nSelectedBox < m_nBoxesDrawn) return m_nSelectedBox;
    // Gives -1 when nothing is drawn, which MoveBoxEdge refuses.
    return m_nBoxesDrawn - 1;
}

std::int32_t CWordBoxes::SmallestBoxAt(std::int32_t x, std::int32_t y, std::int32_t count) const {
    std::int32_t best = -1;
    std::int64_t bestArea = 0;
    for (std::int32_t k = 0; k < std::min(count, m_nCharCount); ++k) {
        const CWordSegArea& b = m_pSegAreas[k];
        if (!PtInRect(b, x, y)) continue;
        // Widened to 64 bits before subtracting, so large coordinates do not overflow. Of two
        // boxes with equal area, the lower index is kept.
        const std::int64_t area = (std::int64_t{b.right} - b.left) * (std::int64_t{b.bottom} - b.top);
        if (best < 0 || area < bestArea) best = k, bestArea = area;
    }
    return best;
}

// ---- the proposal ----

std::optional<double> CWordBoxes::ProposedConfidence(std::int32_t k) const {
    if (k < 0 || k >= m_nCharCount || static_cast<std::size_t>(k) >= m_proposed.size() || !m_pSegAreas ||
        !m_proposed[static_cast<std::size_t>(k)])
        return std::nullopt;
    const auto& [was, confidence] = *m_proposed[static_cast<std::size_t>(k)];
    // An edit does not erase the mark, it only stops matching. A box that is again drawn,
    // confirmed and equal to its proposed value shows its confidence once more.
    if (k >= m_nBoxesDrawn || m_pCharState[k] == 0 || !m_pSegAreas[k].m_pStrokeList || !(BoxValue(k) == was))
        return std::nullopt;
    return confidence;
}

bool CWordBoxes::BoxDoubtful(std::int32_t k) const {
    const std::optional<double> c = ProposedConfidence(k);
    // Strictly below: with a limit of 0.6, a confidence of 0.6 is not doubtful. A box without a
    // mark is not doubtful either.
    return c && *c < m_doubtBelow;
}

std::optional<double> CWordBoxes::WordProposedConfidence() const {
    std::optional<double> least;
    for (std::int32_t k = 0; k < m_nCharCount; ++k)
        if (const std::optional<double> c = ProposedConfidence(k); c && (!least || *c < *least)) least = c;
    return least;
}

// ---- the boxes as a value ----

BoxSnapshot::Box CWordBoxes::BoxValue(std::int32_t k) const {
    const CWordSegArea& b = m_pSegAreas[k];
    BoxSnapshot::Box box;
    box.rect = b;
    box.charIndex = b.m_nCharIndex;
    box.charCode = b.m_wCharCode;
    box.strokeCount = b.m_nStrokeCount;
    // The whole capacity is copied, unused places included, so SetBoxValue can put the list back
    // place for place.
    if (b.m_pStrokeList) box.list.assign(b.m_pStrokeList, b.m_pStrokeList + b.StrokeCapacity());
    return box;
}

void CWordBoxes::SetBoxValue(std::int32_t k, const BoxSnapshot::Box& from) {
    CWordSegArea& b = m_pSegAreas[k];
    b.SetBox(from.rect);
    b.m_nCharIndex = from.charIndex;
    b.m_wCharCode = from.charCode;
    // The same word: the same room. The list is copied as it was, as far as it fits.
    const std::size_t n = std::min<std::size_t>(from.list.size(), static_cast<std::size_t>(b.StrokeCapacity()));
    std::copy(from.list.begin(), from.list.begin() + static_cast<std::ptrdiff_t>(n), b.m_pStrokeList);
    b.m_nStrokeCount = from.strokeCount;
}

BoxSnapshot CWordBoxes::Snapshot() const {
    BoxSnapshot s;
    s.boxesDrawn = m_nBoxesDrawn;
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        s.boxes.push_back(BoxValue(k));
        s.charState.push_back(m_pCharState[k]);
        s.confidence.push_back(ProposedConfidence(k));
    }
    return s;
}

void CWordBoxes::Restore(const BoxSnapshot& s) {
    // Saved first because BuildSegAreas resets the selection to -1.
    const std::int32_t selected = m_nSelectedBox;
    BuildSegAreas(static_cast<std::int32_t>(s.boxes.size()));
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        SetBoxValue(k, s.boxes[static_cast<std::size_t>(k)]);
        m_pCharState[k] = k < static_cast<std::int32_t>(s.charState.size()) ? s.charState[static_cast<std::size_t>(k)] : 0;
    }
    m_nBoxesDrawn = std::clamp(s.boxesDrawn, 0, m_nCharCount);
    // The box being edited stays selected across an undo, while it is drawn.
    if (selected < m_nBoxesDrawn) m_nSelectedBox = selected;
    // The proposal's marks as they were then, on the boxes as they are now.
    m_proposed.assign(static_cast<std::size_t>(m_nCharCount), std::nullopt);
    // A snapshot carries a confidence only for a box that still matched its proposal, so the
    // snapshot's box value can serve as the proposed one.
    for (std::int32_t k = 0; k < m_nCharCount && static_cast<std::size_t>(k) < s.confidence.size(); ++k)
        if (const std::optional<double> c = s.confidence[static_cast<std::size_t>(k)])
            m_proposed[static_cast<std::size_t>(k)] = std::pair(s.boxes[static_cast<std::size_t>(k)], *c);
}

// ---- the checks before the boxes are recorded ----

std::optional<CWordBoxes::SharedStroke> CWordBoxes::FindStrokeInTwoBoxes() const {
    // Looking only at later boxes covers each pair once and makes `first` the lower index. The
    // order is by box and then by its list, so the result need not be the lowest shared stroke.
    for (std::int32_t k = 0; k < m_nCharCount; ++k) {
        const CWordSegArea& a = m_pSegAreas[k];
        for (std::int32_t i = 0; i < a.UsedStrokes(); ++i) {
            for (std::int32_t j = k + 1; j < m_nCharCount; ++j)
                if (m_pSegAreas[j].HasStroke(a.m_pStrokeList[i])) return SharedStroke{a.m_pStrokeList[i], k, j};
        }
    }
    return std::nullopt;
}

std::optional<Error> CWordBoxes::RecordingRefusal() const {
    if (m_nBoxesDrawn != m_nCharCount) return MakeError(ErrorCode::BoxCountDiffers);
    // Messages count from 1: stroke 3 in boxes 0 and 2 is reported as stroke 4 in boxes 1 and 3.
    if (const auto shared = FindStrokeInTwoBoxes())
        return StrokeInTwoBoxesError(shared->stroke + 1, shared->first + 1, shared->second + 1);
    for (std::int32_t k = 0; k < m_nCharCount; ++k)
        if (m_pCharState[k] == 0) return BoxNotConfirmedError(k + 1);
    return std::nullopt;
}

std::vector<std::int32_t> CWordBoxes::UnboxedStrokes() const {
    std::vector<std::int32_t> unboxed;
    const int strokes = std::min<int>(m_word.strokeCount, kMaxStrokes);
    for (int s = 0; s < strokes; ++s) {
        bool boxed = false;
        // Looks through undrawn boxes as well, so a stroke listed by a box that is only loaded
        // counts as boxed.
        for (std::int32_t k = 0; k < m_nCharCount && !boxed; ++k) boxed = m_pSegAreas[k].HasStroke(s);
        if (!boxed) unboxed.push_back(s);
    }
    return unboxed;
}

}  // namespace virko
