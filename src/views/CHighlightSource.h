#pragma once
// Where the views read the highlight selection from: the stroke list of the
// highlight page. -1 nothing selected, 0 all strokes, k >= 1 stroke k.

namespace virko {

class CHighlightSource {
public:
    virtual ~CHighlightSource() = default;
    virtual int HighlightSelection() const = 0;
};

}  // namespace virko
