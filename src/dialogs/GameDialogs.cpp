#include "dialogs/GameDialogs.h"

#include "table/Mainunit.h"

namespace karune {

GameDialogs::GameDialogs(TForm1& f, SettingsFile settings)
    : form(f),
      form2(std::make_unique<TForm2>(f, std::move(settings))),
      form4(std::make_unique<TForm4>(f)),
      form5(std::make_unique<TForm5>(f)) {
  form.dialogs.connect = [this] { form2->ShowFromMainWindow(); };
  form.dialogs.selectPlayers = [this] { form4->Open(); };
  form.dialogs.scores = [this] { form5->ShowFromMainWindow(); };
  form.dialogs.scoresChanged = [this] { form5->ScoresChanged(); };
  form.dialogs.usersChanged = [this] { form4->UsersChanged(); };
  form.dialogs.connectionEnded = [this] {
    form2->ConnectionEnded();
    form4->ConnectionEnded();
  };
}

GameDialogs::~GameDialogs() {
  form.dialogs.connect = nullptr;
  form.dialogs.selectPlayers = nullptr;
  form.dialogs.scores = nullptr;
  form.dialogs.scoresChanged = nullptr;
  form.dialogs.usersChanged = nullptr;
  form.dialogs.connectionEnded = nullptr;
}

std::unique_ptr<DialogSet> CreateGameDialogs(TForm1& form) {
  return std::make_unique<GameDialogs>(form, ProgramSettingsFile());
}

}  // namespace karune
