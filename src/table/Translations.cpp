/*
 * Picks the window's language and keeps its translators installed on the application.
 * InstalledLanguage loads, installs and owns them until its destructor takes them off again; a
 * failed load only clears complete_. The application object must exist before one is constructed.
 * InstallQtTranslations is a separate path for Qt's Japanese texts, with the application as owner.
 */
#include "table/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// The .qm files live in this static library: without this call the linker
// would leave them out of the program.
static void RegisterTranslations() {
  Q_INIT_RESOURCE(karune_i18n);
}

namespace karune {

Language ChooseLanguage(std::optional<Language> setting, const QLocale& locale) {
  if (setting) return *setting;
  return locale.language() == QLocale::English ? Language::English : Language::Japanese;
}

InstalledLanguage::InstalledLanguage(Language language) : language_(language) {
  QCoreApplication* app = QCoreApplication::instance();
  if (language == Language::Japanese) {
    auto t = std::make_unique<QTranslator>();
    if (t->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      // Installed by bare pointer; the move into translators_ keeps the object at the same
      // address.
      app->installTranslator(t.get());
      translators_.push_back(std::move(t));
    } else {
      complete_ = false;
    }
    return;
  }
  // Qt's own texts are English already.
  static const bool registered = (RegisterTranslations(), true);
  (void)registered;
  for (const char* path : ProgramTranslations) {
    auto t = std::make_unique<QTranslator>();
    if (!t->load(QString::fromLatin1(path))) {
      complete_ = false;
      // One missing file does not stop the other from being installed.
      continue;
    }
    app->installTranslator(t.get());
    translators_.push_back(std::move(t));
  }
}

InstalledLanguage::~InstalledLanguage() {
  // Null when the application went first; then there is nothing to remove them from.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    for (const auto& t : translators_) app->removeTranslator(t.get());
  }
}

QTranslator* InstallQtTranslations(QCoreApplication& app) {
  auto* t = new QTranslator(&app);
  if (!t->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
               QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return nullptr;
  }
  app.installTranslator(t);
  return t;
}

}  // namespace karune
