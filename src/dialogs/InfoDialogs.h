// The sound settings, rules and about dialogs, joined to the main window's
// commands, and the home page command.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "dialogs/Dialogs.h"
#include "dialogs/Optsunit.h"
#include "dialogs/Ruleunit.h"
#include "dialogs/Thnxunit.h"
#include "settings/Confunit.h"

namespace karune {

// Where the program's manual (README.md) may lie, in the order tried:
// beside the executable, the installed documentation folder, the source
// tree the program was built from.
QStringList ManualCandidates(const QString& exeDir);
// The first candidate that exists, as a file URL; empty when none does.
QString DefaultHomePage(const QStringList& candidates);
// Only web pages and local files are handed to the browser.
bool MayOpenAddress(const QUrl& url);

class InfoDialogs : public DialogSet {
  Q_DECLARE_TR_FUNCTIONS(karune::InfoDialogs)

 public:
  // Created hidden; the sound dialog reads its settings from the file, the
  // home page address comes from the same file or is the manual.
  InfoDialogs(TForm1& form, SettingsFile settings, const QStringList& manualCandidates);
  // Unhooks from the window.
  ~InfoDialogs() override;

  TForm1& form;
  std::unique_ptr<TForm6> form6;  // sound settings
  std::unique_ptr<TForm7> form7;  // rules
  std::unique_ptr<TForm3> form3;  // about

  // Hands an address to the user's browser; tests record it instead.
  std::function<bool(const QUrl&)> openUrl;
  // Tells the user something; a message box unless a test records it.
  std::function<void(const QString&)> showMessage;

  // The home page command: refuses what is not http(s) or file.
  void OpenHomePage();
};

}  // namespace karune
