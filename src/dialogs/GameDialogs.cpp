#include "dialogs/GameDialogs.h"

#include <QFileDialog>

#include "table/Mainunit.h"
#include "table/MessageBox.h"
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
  form.confirmSettings = settings.LoadConfirmSettings();
  form.dialogs.confirmSettingsChanged = [this](const ConfirmSettings& s) {
    std::string error;
    if (!settings.SaveConfirmSettings(s, error) && showMessage) showMessage(FromSjis(error));
  };
  form.dialogs.reconnected = [this] { form2->Reconnected(); };
  form.SetRecordSettings(settings.LoadRecordSettings());
  form.SetIdleAutoPlay(settings.LoadAutoSettings().idleSeconds);
  form.SetStandInSettings(settings.LoadStandInSettings());
  form.dialogs.standInSettingsChanged = [this](const StandInSettings& s) {
    std::string error;
    if (!settings.SaveStandInSettings(s, error) && showMessage) showMessage(FromSjis(error));
  };
  pickRecord = [this] {
    return QFileDialog::getOpenFileName(&form, QString::fromUtf8("棋譜を開く"),
                                        QString::fromLocal8Bit(RecordsFolder()),
                                        QString::fromUtf8("棋譜 (*.txt);;すべてのファイル (*)"));
  };
  showMessage = [this](const QString& text) {
    ShowWarning(&form, QString::fromUtf8("カルネ"), text);
  };
  form.dialogs.replay = [this] {
    const QString path = pickRecord();
    if (!path.isEmpty()) OpenReplay(path);
  };
}

bool GameDialogs::OpenReplay(const QString& path) {
  replay.reset();
  if (form.IsConnected()) {
    // The live game's lines draw on the same table.
    showMessage(QString::fromUtf8("接続中は棋譜を再生できません。"));
    return false;
  }
  std::string error;
  std::optional<GameRecord> record = ReadRecordFile(path.toLocal8Bit().toStdString(), error);
  if (!record) {
    showMessage(QString::fromUtf8("この棋譜は再生できません。\n") + QString::fromUtf8(error));
    return false;
  }
  replay = std::make_unique<ReplayViewer>(form, std::move(*record));
  replay->show();
  return true;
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
  form.dialogs.reconnected = nullptr;
  form.dialogs.standInSettingsChanged = nullptr;
  form.dialogs.replay = nullptr;
  replay.reset();
}

std::unique_ptr<DialogSet> CreateGameDialogs(TForm1& form) {
  return std::make_unique<GameDialogs>(form, ProgramSettingsFile());
}

}  // namespace karune
