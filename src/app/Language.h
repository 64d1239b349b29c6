#pragma once
// The language the program speaks: Chinese unless the user chose English,
// in the 语言 / Language menu (kept in the settings) or with --lang for one run.
// The machine's locale plays no part, so the texts stay the same everywhere.

#include <QString>
#include <QTranslator>
#include <optional>
#include <string_view>

namespace virko {

enum class Language { Chinese, English };

// "zh" or "en", as --lang and the settings spell them; nothing for anything else.
std::optional<Language> ParseLanguage(std::string_view name);
const char* LanguageName(Language language);

// The choice kept in the settings; Chinese when none was made or it is unreadable.
Language SavedLanguage();
// False when the settings could not be written.
bool SaveLanguage(Language language);

// Qt's own texts in Chinese, whatever the machine's locale; false when the
// translations are not installed. `translator` must outlive its use.
bool InstallQtChineseTexts(QTranslator& translator);

// The translations of one language, for the whole program: Qt's own texts
// (message box buttons, file dialogs), the window's and the document's.
// Chinese is the program's own texts and Qt's Chinese translation; English
// is the translation file built into the program, with Qt's own texts as Qt
// has them. Installed while it lives.
class CLanguageTexts {
public:
    CLanguageTexts() = default;
    ~CLanguageTexts();
    CLanguageTexts(const CLanguageTexts&) = delete;
    CLanguageTexts& operator=(const CLanguageTexts&) = delete;

    // False when a translation could not be loaded; what loaded is installed all the same.
    bool Install(Language language);
    void Remove();
    Language Current() const { return m_language; }

private:
    QTranslator m_qtTexts;
    QTranslator m_ownTexts;
    Language m_language = Language::Chinese;
    bool m_installed = false;
};

}  // namespace virko
