#pragma once
// The words of an InkML document: ours, and the field's layouts. The trace
// grammar of InkML 1.0 (explicit, first- and second-difference values, '*'
// and '?', boolean and hex channels read and left out), trace formats by
// context, inkSource or reference, traceView ranges; the text from truth,
// text, label, normalizedLabel or an annotationXML's label; a document of
// one word or one word a labelled group.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/interchange/ImportedWord.h"

namespace virko {

struct InkmlReadOptions {
    // Auto: ink that fits the pad in whole pixels (and ours) is kept as it is,
    // any other moved and scaled into the pad's frame; Keep: rounded to whole
    // pixels in place; Fit: always scaled into the frame.
    enum class Scale { Auto, Keep, Fit } scale = Scale::Auto;
    // Auto: one word a labelled group when the document has no text of its own
    // and its labelled groups hold labelled groups (a sentence of words).
    enum class WordsFrom { Auto, Groups, Document } wordsFrom = WordsFrom::Auto;
    std::string textAnnotation;  // an annotation type to take the text from, before the usual ones
};

// The pad's frame, in pixels, and the share of it scaled ink takes.
constexpr double kInkmlPadWidth = 460, kInkmlPadHeight = 220;
constexpr double kInkmlFitShare = 0.8;
// Ink whose longer side is shorter than this many pixels is too small to be seen.
constexpr double kInkmlSmallestSide = 8;

// Appends the words of the document `bytes` (read from `source`, named in
// every message) to `out`. An error is a sentence naming the source and the
// place (line and column) and the reason; nothing is appended then.
std::optional<std::string> ReadInkml(std::string_view bytes, const std::string& source,
                                     std::vector<ImportedWord>& out, const InkmlReadOptions& options = {});

}  // namespace virko
