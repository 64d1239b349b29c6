#pragma once
// Where the sample-words list is looked for. An installed program has no list
// beside it, so the list is searched in the places a user or a package puts
// one, and a file chosen once in the window is kept in the settings.

#include <QString>
#include <QStringList>

namespace virko {

struct SampleWordsSearch {
    QStringList folders;  // the folders looked in, in order (a chosen file is not among them)
    QString found;        // the list found first, or empty
};

// The folders in order: the collection's (when one is named), the working
// folder, then each data folder's ReadVIRKO (the user's first, then the
// system's), without repeats.
QStringList SampleWordsFolders(const QString& collection, const QString& workingFolder, const QStringList& dataFolders);
// The first of `folders` that holds the list as a regular file, else `chosen`
// when it is one; nothing found leaves `found` empty.
SampleWordsSearch FindSampleWords(const QStringList& folders, const QString& chosen);
// The search for a start with these arguments (the program's name first, then
// at most a collection), in the working folder, the XDG data folders and the
// file chosen in the settings.
SampleWordsSearch FindSampleWordsFor(const QStringList& arguments);

// The file chosen in the window, kept for the next starts.
QString ChosenSampleWords();
bool SaveChosenSampleWords(const QString& path);
// Whether the start without a list has been said already: it is said once.
bool MissingSampleWordsSaid();
void SetMissingSampleWordsSaid();

}  // namespace virko
