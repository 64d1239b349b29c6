/*
 * Finds the sample-words list by trying folders in order, then a file the user chose.
 * FindSampleWordsFor gathers the folders and the saved choice, and FindSampleWords tests them on
 * disk; the choice and a said-once flag live in QSettings.
 */
#include "SampleWordsSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "formats/SampleWordsFile.h"

namespace virko {

namespace {

constexpr const char* kChosenKey = "sampleWords/path";
constexpr const char* kSaidKey = "sampleWords/missingSaid";

// A folder of the list's name does not count; a link to a file does, as QFileInfo follows it.
bool IsList(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

}  // namespace

QStringList SampleWordsFolders(const QString& collection, const QString& workingFolder, const QStringList& dataFolders) {
    QStringList folders;
    // Cleaned before comparing, so /a/../b and /b count as one. An empty name is skipped, since
    // QDir would take it for the working folder.
    const auto add = [&folders](const QString& folder) {
        const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
        if (!folder.isEmpty() && !folders.contains(clean)) folders << clean;
    };
    if (!collection.isEmpty()) add(QFileInfo(collection).absolutePath());
    add(workingFolder);
    for (const QString& data : dataFolders)
        if (!data.isEmpty()) add(QDir(data).filePath(QStringLiteral("ReadVIRKO")));
    return folders;
}

SampleWordsSearch FindSampleWords(const QStringList& folders, const QString& chosen) {
    SampleWordsSearch search{folders, {}};
    const QString name = QString::fromUtf8(kSampleWordsFileName);
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (IsList(path)) {
            search.found = path;
            return search;
        }
    }
    // Comes last, so a list in a folder wins over the choice. A chosen file that has since gone
    // leaves `found` empty.
    if (!chosen.isEmpty() && IsList(chosen)) search.found = chosen;
    return search;
}

SampleWordsSearch FindSampleWordsFor(const QStringList& arguments) {
    const QString collection = arguments.size() > 1 ? arguments.at(1) : QString();
    return FindSampleWords(
        SampleWordsFolders(collection, QDir::currentPath(),
                           QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)),
        ChosenSampleWords());
}

QString ChosenSampleWords() { return QSettings().value(QLatin1String(kChosenKey)).toString(); }

bool SaveChosenSampleWords(const QString& path) {
    QSettings settings;
    settings.setValue(QLatin1String(kChosenKey), path);
    // setValue alone may not reach the disk yet; sync writes it, so that status can tell of a
    // failure.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool MissingSampleWordsSaid() { return QSettings().value(QLatin1String(kSaidKey), false).toBool(); }

void SetMissingSampleWordsSaid() { QSettings().setValue(QLatin1String(kSaidKey), true); }

}  // namespace virko
