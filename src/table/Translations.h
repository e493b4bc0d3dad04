// Qt's own texts (message-box buttons, the file chooser) in Japanese, like
// every other text of the window.
#pragma once

class QCoreApplication;
class QTranslator;

namespace karune {

// Installs Qt's Japanese translation (qtbase_ja, from Qt's translations
// folder; Debian's qt6-translations-l10n) on the application, which owns
// it. Null when it is not installed: Qt's texts then stay English.
QTranslator* InstallQtTranslations(QCoreApplication& app);

}  // namespace karune
