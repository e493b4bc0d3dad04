// The connection, player selection and score dialogs, joined to the main
// window's commands.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/Connunit.h"
#include "dialogs/Dialogs.h"
#include "dialogs/Makeunit.h"
#include "dialogs/Replay.h"
#include "dialogs/Scorunit.h"
#include "dialogs/Summary.h"
#include "settings/Confunit.h"

namespace karune {

// Why a game record cannot be replayed (the record reader's reason, UTF-8),
// in the user's language.
QString RecordErrorText(const std::string& error);

class GameDialogs : public DialogSet {
  Q_DECLARE_TR_FUNCTIONS(karune::GameDialogs)

 public:
  // Created hidden; the connection dialog reads its settings from the file.
  GameDialogs(TForm1& form, SettingsFile settings);
  // Unhooks from the window, which may still end a connection after us.
  ~GameDialogs() override;

  TForm1& form;
  std::unique_ptr<TForm2> form2;  // connection
  std::unique_ptr<TForm4> form4;  // player selection
  std::unique_ptr<TForm5> form5;  // scores
  std::unique_ptr<TGameSummary> summary;
  // Where the questions turned off are kept.
  SettingsFile settings;

  // The replay viewer: the record picked in a file dialog (tests give the
  // path instead), or a message saying why it cannot be replayed.
  std::unique_ptr<ReplayViewer> replay;
  std::function<QString()> pickRecord;
  std::function<void(const QString&)> showMessage;
  bool OpenReplay(const QString& path);
};

}  // namespace karune
