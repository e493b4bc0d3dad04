#include "dialogs/GameDialogs.h"

#include <QMessageBox>

#include "table/Mainunit.h"
#include "table/QtText.h"

namespace karune {

GameDialogs::GameDialogs(TForm1& f, SettingsFile file)
    : form(f),
      form2(std::make_unique<TForm2>(f, file)),
      form4(std::make_unique<TForm4>(f)),
      form5(std::make_unique<TForm5>(f)),
      summary(std::make_unique<TGameSummary>(f)),
      settings(std::move(file)) {
  form.dialogs.connect = [this] { form2->ShowFromMainWindow(); };
  form.dialogs.selectPlayers = [this] { form4->Open(); };
  form.dialogs.scores = [this] { form5->ShowFromMainWindow(); };
  form.dialogs.scoresChanged = [this] { form5->ScoresChanged(); };
  form.dialogs.usersChanged = [this] { form4->UsersChanged(); };
  form.dialogs.connectionEnded = [this] {
    form2->ConnectionEnded();
    form4->ConnectionEnded();
  };
  form.dialogs.gameEnded = [this] { summary->GameEnded(); };
  showMessage = [this](const QString& m) {
    QMessageBox::warning(&form, QString::fromUtf8("カルネ"), m);
  };
  form.confirmSettings = settings.LoadConfirmSettings();
  form.dialogs.confirmSettingsChanged = [this](const ConfirmSettings& s) {
    std::string error;
    if (!settings.SaveConfirmSettings(s, error) && showMessage) showMessage(FromSjis(error));
  };
}

GameDialogs::~GameDialogs() {
  form.dialogs.connect = nullptr;
  form.dialogs.selectPlayers = nullptr;
  form.dialogs.scores = nullptr;
  form.dialogs.scoresChanged = nullptr;
  form.dialogs.usersChanged = nullptr;
  form.dialogs.connectionEnded = nullptr;
  form.dialogs.gameEnded = nullptr;
  form.dialogs.confirmSettingsChanged = nullptr;
}

std::unique_ptr<DialogSet> CreateGameDialogs(TForm1& form) {
  return std::make_unique<GameDialogs>(form, ProgramSettingsFile());
}

}  // namespace karune
