/*
 * Chooses between Chinese and English, keeps the choice in QSettings and installs the matching
 * translators. For English, the document's texts also pass through a lookup function that
 * translates with the application's translators; Chinese needs no lookup. Installing takes the
 * previous language out first, and destruction removes whatever is installed.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <mutex>
#include <string>
#include <unordered_map>

#include "collection/Texts.h"

namespace virko {

namespace {

constexpr const char* kLanguageKey = "Language";

// The document's texts through the application's translations. Each text is
// translated once and kept: the document holds on to what it is given.
const char* TranslateDocumentText(const char* source) {
    static std::mutex guard;
    static std::unordered_map<std::string, std::string> shown;
    const std::lock_guard<std::mutex> lock(guard);
    // Keyed by the text and not by the pointer, so equal texts at different addresses share one
    // entry.
    auto it = shown.find(source);
    if (it == shown.end())
        it = shown.emplace(source, QCoreApplication::translate("Messages", source).toStdString()).first;
    // The pointer stays valid after the lock is released: entries are never erased or changed, and
    // an unordered_map does not move its elements when it grows.
    return it->second.c_str();
}

}  // namespace

// The match is exact and case-sensitive: "EN" gives nothing.
std::optional<Language> ParseLanguage(std::string_view name) {
    if (name == "zh") return Language::Chinese;
    if (name == "en") return Language::English;
    return std::nullopt;
}

const char* LanguageName(Language language) { return language == Language::English ? "en" : "zh"; }

Language SavedLanguage() {
    const QString saved = QSettings().value(QLatin1String(kLanguageKey)).toString();
    return ParseLanguage(saved.toStdString()).value_or(Language::Chinese);
}

bool SaveLanguage(Language language) {
    QSettings settings;
    settings.setValue(QLatin1String(kLanguageKey), QLatin1String(LanguageName(language)));
    // setValue alone may leave the write for later; sync forces it, so that status() can report a
    // failure.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool InstallQtChineseTexts(QTranslator& translator) {
    if (!translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

CLanguageTexts::~CLanguageTexts() { Remove(); }

bool CLanguageTexts::Install(Language language) {
    Remove();
    m_language = language;
    // Set before loading, so that Remove() also clears up after a load that failed.
    m_installed = true;
    if (language == Language::Chinese) {
        return InstallQtChineseTexts(m_qtTexts);
    }
    const bool loaded = m_ownTexts.load(QStringLiteral(":/i18n/readvirko_en.qm"));
    if (loaded) QCoreApplication::installTranslator(&m_ownTexts);
    SetTextLookup(&TranslateDocumentText);
    return loaded;
}

void CLanguageTexts::Remove() {
    if (!m_installed) return;
    // The lookup goes before the translators it relies on. Removing a translator that was not
    // installed has no effect, so both languages share this path.
    SetTextLookup(nullptr);
    QCoreApplication::removeTranslator(&m_qtTexts);
    QCoreApplication::removeTranslator(&m_ownTexts);
    m_installed = false;
}

}  // namespace virko
