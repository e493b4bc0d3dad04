/*
 * Joins the connection, player selection, score, summary and replay windows to the main window by
 * filling the callbacks in form.dialogs. The constructor makes the dialogs, hands the stored
 * settings to the window and installs the handlers; the destructor takes the handlers out again. A
 * replay command goes through pickRecord to OpenReplay, which either puts up a new viewer or shows
 * a message built with RecordErrorText.
 */
#include "dialogs/GameDialogs.h"

#include <QFileDialog>
#include <QRegularExpression>

#include "table/Mainunit.h"
#include "table/MessageBox.h"
#include "table/Messages.h"
#include "table/QtText.h"

namespace karune {

QString RecordErrorText(const std::string& error) {
  // The record reader says why in Japanese only; its few reasons are matched
  // here so that each reads in the user's language.
  struct Reason {
    const char* pattern;  // the reader's text, its detail caught
    const char* text;     // the same with %1 for the detail
  };
  // The full-width parentheses in the patterns are plain text; only the ASCII ones capture. A
  // reason changed in the reader must be changed here too, or it no longer matches. The context
  // string has to equal the one GameDialogs::tr uses, or the translation is not found.
  static const Reason reasons[] = {
      {"^karune の棋譜ではありません（1 行目が棋譜の見出しではありません）$",
       QT_TRANSLATE_NOOP("karune::GameDialogs",
                         "karune の棋譜ではありません（1 行目が棋譜の見出しではありません）")},
      {"^棋譜が壊れています（(\\d+) 行目）$",
       QT_TRANSLATE_NOOP("karune::GameDialogs", "棋譜が壊れています（%1 行目）")},
      {"^棋譜にゲームの行がありません$",
       QT_TRANSLATE_NOOP("karune::GameDialogs", "棋譜にゲームの行がありません")},
      {"^棋譜 (.*) を開けません$",
       QT_TRANSLATE_NOOP("karune::GameDialogs", "棋譜 %1 を開けません")},
      {"^棋譜 (.*) を読めません$",
       QT_TRANSLATE_NOOP("karune::GameDialogs", "棋譜 %1 を読めません")},
  };
  const QString text = QString::fromUtf8(error);
  for (const Reason& r : reasons) {
    const QRegularExpressionMatch m =
        QRegularExpression(QString::fromUtf8(r.pattern),
                           QRegularExpression::DotMatchesEverythingOption)
            .match(text);
    if (!m.hasMatch()) continue;
    const QString out = GameDialogs::tr(r.text);
    // "棋譜が壊れています（12 行目）" captures "12", which replaces %1. A pattern without a group has last
    // index 0, and its text is returned as it is.
    return m.lastCapturedIndex() >= 1 ? out.arg(m.captured(1)) : out;
  }
  // A reason that matches no pattern is shown untranslated rather than lost.
  return text;
}

// The settings member is declared after form2, so file is moved from only once the connection
// dialog has been given it.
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
    // This handler is installed before showMessage is set further down, and calling an empty
    // std::function throws, hence the test.
    if (!settings.SaveConfirmSettings(s, error) && showMessage)
      showMessage(CannotCreateFileMessage(settings.path()));
  };
  form.dialogs.reconnected = [this] { form2->Reconnected(); };
  form.dialogs.connectTrying = [this](const QString& address) { form2->ConnectTrying(address); };
  form.dialogs.connectFinished = [this](const ConnectError& e) { form2->ConnectFinished(e); };
  form.SetRecordSettings(settings.LoadRecordSettings());
  form.SetIdleAutoPlay(settings.LoadAutoSettings().idleSeconds);
  form.SetStandInSettings(settings.LoadStandInSettings());
  // Installed after the stored values were handed over, so loading them cannot trigger this save.
  form.dialogs.standInSettingsChanged = [this](const StandInSettings& s) {
    std::string error;
    if (!settings.SaveStandInSettings(s, error) && showMessage) showMessage(FromSjis(error));
  };
  pickRecord = [this] {
    return QFileDialog::getOpenFileName(&form, tr("棋譜を開く"),
                                        QString::fromLocal8Bit(RecordsFolder()),
                                        tr("棋譜 (*.txt);;すべてのファイル (*)"));
  };
  showMessage = [this](const QString& text) { ShowWarning(&form, tr("カルネ"), text); };
  form.dialogs.replay = [this] {
    const QString path = pickRecord();
    // The file dialog returns an empty string when the user cancels; then an open replay stays as
    // it is.
    if (!path.isEmpty()) OpenReplay(path);
  };
}

bool GameDialogs::OpenReplay(const QString& path) {
  // The old viewer goes before anything else, even if the new record then fails to open. Two
  // viewers must not overlap, since each takes the window's one table until it closes.
  replay.reset();
  if (form.IsConnected()) {
    // The live game's lines draw on the same table.
    showMessage(tr("接続中は棋譜を再生できません。"));
    return false;
  }
  std::string error;
  std::optional<GameRecord> record = ReadRecordFile(path.toLocal8Bit().toStdString(), error);
  if (!record) {
    showMessage(tr("この棋譜は再生できません。\n%1").arg(RecordErrorText(error)));
    return false;
  }
  replay = std::make_unique<ReplayViewer>(form, std::move(*record));
  replay->show();
  return true;
}

// The handlers capture this, so each one set in the constructor is cleared here; a new one needs a
// line in both places. The body still uses form, so the window must outlive this object.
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
  form.dialogs.connectTrying = nullptr;
  form.dialogs.connectFinished = nullptr;
  form.dialogs.standInSettingsChanged = nullptr;
  form.dialogs.replay = nullptr;
  replay.reset();
}

std::unique_ptr<DialogSet> CreateGameDialogs(TForm1& form) {
  return std::make_unique<GameDialogs>(form, ProgramSettingsFile());
}

}  // namespace karune
