#pragma once
// An InkML document of one word, in the layout the field's readers take
// apart: the pad as the ink source of the trace format, the word's truth and
// unique id, and one trace group wrapping a group per segmented character.
// Annotations of our own carry whatever the entry and its block hold that
// InkML has no place for, so that reading the document back gives the same
// bytes: the content bytes, the stored point count, the timing marks, the
// strokes without points, and each box as stored.

#include <string>

#include "formats/interchange/ExportWord.h"

namespace virko {

enum class InkmlFlavor {
    Standard,  // valid against the InkML 1.0 schema: xml:id, traces referred to as "#t0"
    Crohme,    // as the CROHME files: traces with a plain id "0" referred to as "0"; not schema-valid
};

std::string InkmlDocument(const ExportWord& w, InkmlFlavor flavor = InkmlFlavor::Standard);

}  // namespace virko
