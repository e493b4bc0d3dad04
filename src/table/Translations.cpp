#include "table/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace karune {

QTranslator* InstallQtTranslations(QCoreApplication& app) {
  // Japanese whatever the user's locale: the program itself speaks nothing else.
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
