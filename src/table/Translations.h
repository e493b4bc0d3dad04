// The language of the window: Japanese, the program's own, or the English
// translation; and Qt's own texts (message-box buttons, the file chooser) in
// Japanese when the window speaks it.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "settings/Settings.h"

class QCoreApplication;
class QLocale;
class QTranslator;

namespace karune {

// The settings file's choice; without one, English for an English locale
// and Japanese for every other.
Language ChooseLanguage(std::optional<Language> setting, const QLocale& locale);

// The translators of one language, installed on the application until this
// goes. Japanese has only Qt's own (qtbase_ja, which may be missing);
// English has the program's two, built into it.
class InstalledLanguage {
 public:
  explicit InstalledLanguage(Language language);
  ~InstalledLanguage();
  InstalledLanguage(const InstalledLanguage&) = delete;
  InstalledLanguage& operator=(const InstalledLanguage&) = delete;

  Language language() const { return language_; }
  // Every translation the language needs was found.
  bool complete() const { return complete_; }

 private:
  Language language_;
  bool complete_ = true;
  std::vector<std::unique_ptr<QTranslator>> translators_;
};

// The program's translations as built in, by resource path.
inline constexpr const char* ProgramTranslations[] = {":/i18n/karune_en.qm",
                                                      ":/i18n/karune_dialogs_en.qm"};

// Installs Qt's Japanese translation (qtbase_ja, from Qt's translations
// folder; Debian's qt6-translations-l10n) on the application, which owns
// it. Null when it is not installed: Qt's texts then stay English.
QTranslator* InstallQtTranslations(QCoreApplication& app);

}  // namespace karune
