#pragma once
// The texts of the layers without Qt, in the language the host chose.
//
// A text is written in Chinese, as the program has always shown it, inside
// QT_TRANSLATE_NOOP("Messages", "..."): the marker lupdate collects into the
// translation files. Text() then gives what the host's lookup makes of it;
// with no lookup installed, the Chinese text itself. FormatText() looks its
// format up the same way before it formats.

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace virko {

// The shown text for `source`, or null for none; what it returns must live
// as long as the program. It may be called from any thread.
using TextLookup = const char* (*)(const char* source);

// Installed by the host before any text is made; null puts back the Chinese.
void SetTextLookup(TextLookup lookup);

const char* Text(const char* source);

}  // namespace virko
