// The main window: the table, the six seats, the buttons, the chat log and
// input, the user list, the status bar and the menu, with the commands
// through which the user plays.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/StandIns.h"
#include "client/Guesunit.h"
#include "client/Lobby.h"
#include "game/Game.h"
#include "host/Userctl.h"
#include "settings/Confunit.h"
#include "table/Cardsdll.h"
#include "table/Drawing.h"
#include "table/QtMainThread.h"
#include "table/Sound.h"
#include "table/Style.h"

class QAction;
class QMenu;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace karune {

class TForm1 : public QMainWindow, public ClientView, public GameEvents {
  Q_OBJECT

 public:
  // Tests pass their own card set (a fixed seed); the program lets the
  // window make it.
  explicit TForm1(std::unique_ptr<CardsDLL> cardSet = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  // What the window owns and the drawing and the rules dialog share. The
  // connection goes first when the window goes, so that no handler outlives
  // what it draws on. The card set and the connection object exist from just
  // after the first paint (or from the first command that needs them); a
  // window given its card set has them at once.
  std::unique_ptr<CardsDLL> cards;
  TokenBitmaps tokenBitmaps;
  QtMainThread mainThread;
  CuePlayer cues;
  // The seat controls by display position, bound to the drawing.
  SeatControls seats;
  TablePresentation view;
  GameState game;

  // Where the dialogs come in; a command whose dialog is not set does
  // nothing (the start command then starts a game itself, see MENU_STARTClick).
  struct DialogHooks {
    std::function<void()> connect;        // show the connection dialog
    std::function<void()> selectPlayers;  // fill and show the player selection
    std::function<void()> scores;         // show the score dialog
    std::function<void()> sound;
    std::function<void()> rules;
    std::function<void()> about;
    std::function<void()> replay;           // pick a game record and replay it
    std::function<void()> homePage;         // checks and opens homePageAddress
    std::function<void()> scoresChanged;    // a score list line came in
    std::function<void()> usersChanged;     // the user list changed
    std::function<void()> connectionEnded;  // back to not connected
    std::function<void()> gameEnded;        // shown once the game end is on the table
    // The user has turned a question off; the dialogs keep it in the file.
    std::function<void(const ConfirmSettings&)> confirmSettingsChanged;
    std::function<void()> reconnected;  // 再接続 has started a connection
    // The user has chosen another stand-in grace; the dialogs keep it in the file.
    std::function<void(const StandInSettings&)> standInSettingsChanged;
  } dialogs;
  // The questions asked before a step that cannot be taken back.
  ConfirmSettings confirmSettings;
  QString homePageAddress;  // opened by MENU_WEB; nothing when empty
  // After every game line this copy has applied.
  std::function<void(char kind)> afterGameLine;

  // The card set, made now if the first paint has not made it yet.
  CardsDLL& CardSet();

  // What the dialogs use of the window and its connection.
  // The connection start of the connection dialog: why it did not start,
  // or as 0 and -1 with the message (UTF-8 in the terminal's language, or in
  // the window's).
  ConnectError StartConnection(const ConnectSettings& settings);
  int StartConnection(const ConnectSettings& settings, std::string& error);
  int StartConnection(const ConnectSettings& settings, QString& error);
  bool IsConnected() const;
  MenuState menuState() const;
  // The menus follow: the player selection opens and closes through this.
  void SetMenuState(MenuState state);
  bool LoginRefused() const;
  std::string OwnHandle() const;
  int HostPort() const;  // where a computer player connects; 0 unless hosting
  // The users logged in at this copy's host, in the host's order, with their
  // scores; none unless hosting.
  std::vector<ScoreEntry> HostUsers() const;
  void ClearHostScores();
  // The players of the next game, top first; only while selecting players.
  bool StartGame(const std::vector<std::string>& handles);
  // The last score answer, highest first.
  const std::vector<ScoreEntry>& Scores() const;
  // The sound settings in effect: while a sound dialog is there, its fields;
  // an empty source goes back to the window's own copy.
  void SetSoundSource(std::function<SoundSettings()> source);
  // The settings in effect once the sound dialog has gone.
  void KeepSoundSettings(const SoundSettings& settings);
  void PlayCue(int cue);
  // The games this connection has seen end, oldest first.
  const std::vector<GameResult>& SessionGames() const { return sessionGames_; }
  // Game records are kept with these settings (none until set).
  void SetRecordSettings(const RecordSettings& settings);
  // While a record is replayed on the table, the connection commands are
  // off and the title says so.
  void SetReplaying(bool on);
  bool replaying() const { return replaying_; }
  // The connection object, for tests that look at it.
  ClientConnection* connection() const { return client.get(); }

  // 再接続: whether the settings of the last connection this window
  // started are there to connect with again.
  bool CanReconnect() const;
  // おまかせ: this copy plays the player's own moves (the smart computer
  // player) a moment after each turn shows, until it is turned off.
  void SetAutoPlay(bool on);
  bool autoPlay() const { return autoPlay_; }
  // How long the turn shows before the move; tests shorten it.
  void SetAutoPlayDelay(std::chrono::milliseconds delay) { autoDelay_ = delay; }
  // おまかせ turns itself on after this many seconds of one's own turn
  // without a move; 0 never.
  void SetIdleAutoPlay(int seconds);
  // Stand-ins, in host mode: how long a seat whose player has left waits for
  // a computer player; read when the host starts.
  void SetStandInSettings(const StandInSettings& settings);
  const StandInSettings& standInSettings() const { return standInSettings_; }
  // The stand-ins' own settings (strategy, pacing), for tests to shorten.
  bot::BotSettings standInBase;
  // Whether a computer player holds that user's seat now (host only): the
  // user list and the player selection mark it.
  bool IsStandIn(const std::string& handle) const;
  // How a user shows in a list: the handle, marked when a stand-in plays it.
  QString UserText(const std::string& handle) const;
  bot::StandIns* standIns() const { return standIns_.get(); }

  // The language of the window's texts: the one in effect is checked in
  // the language menu. Choosing another keeps it through saveLanguage (which
  // returns the path of a settings file it could not write, else nothing);
  // it takes effect at the next start.
  void SetLanguage(Language inEffect);
  std::function<std::string(Language)> saveLanguage;

  // Menu commands.
  void MENU_CONNECTClick();
  void MENU_RECONNECTClick();
  void MENU_AUTOClick();
  void MENU_DISCONNECTClick();
  void MENU_EXITClick();
  void MENU_REPLAYClick();
  // With no player selection dialog, the host starts a game with the first
  // three to six users of the user list.
  void MENU_STARTClick();
  void MENU_SCOREClick();
  void MENU_STOPClick();
  void MENU_SOUNDClick();
  void MENU_RULEClick();
  void MENU_WEBClick();
  void About1Click();
  void MENU_LANGUAGEClick(Language language);

  // Play commands.
  void Button1Click();  // pass
  void Button2Click();  // sort
  void Button3Click();  // next back design
  void Image2MouseDown(Qt::MouseButton button, int x, int y);
  void Image3Click(int position);
  // A key typed into the chat input; true when it was consumed.
  bool Edit6KeyPress(int key);

  // One line at the end of the chat log, which keeps 201 lines.
  void AppendChatLine(std::string_view sjis);
  void AppendChatText(const QString& text);

  // ClientView.
  void MenuStateChanged(MenuState state) override;
  void SetStatusText(int panel, std::string_view text) override;
  void UserListChanged() override;
  void ChatLineAdded(std::string_view text) override;
  void ScoreListChanged() override;
  void GameLineApplied(char kind) override;
  void ConnectionEnded() override;
  void UserJoined(std::string_view handle) override;
  void UserLeft(std::string_view handle) override;

  // GameEvents: each event becomes a step, shown with the table.
  void OnGameEvent(const GameEvent& event) override;
  // The mark at the start of every line the window writes of the game.
  static QString EventMark();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // A move to a screen of another pixel ratio draws the table anew.
  bool event(QEvent* e) override;

 private:
  void FormCreate();
  // The card set, the drawing's binding and the connection object.
  void EnsureCreated();
  ClientConnection& Client();
  void BuildControls();
  void BuildMenu();
  void FormClose();
  void ApplyMenuState(MenuState state);
  // Sends a move line and holds off further moves until it comes back.
  void SendMove(const Move& move);

  // The event log and the turn cue in the status bar.
  void TellEvent(const GameEvent& event);
  void AppendEventLine(const QString& text);
  void SetTurnStatus(const QString& text);
  // Questions before a step that cannot be taken back. Each runs a modal
  // box, so only from a user command; lines are applied while it is open.
  enum class Question { FourthPass, CloseWindow, Disconnect, StopGame };
  bool Confirm(Question question);
  // Leaving now would end a running game for this player or, on the host,
  // for everybody.
  bool GameAtStake() const;
  void BuildConfirmMenu(QMenu* options);
  void BuildLanguageMenu(QMenu* options);
  void BuildStandInMenu(QMenu* options);
  void ShowStandInChoice();  // the menu's check on the grace in effect
  QMenu* MENU_STANDIN = nullptr;
  // 再接続 and おまかせ: their menu items, the mark in the status bar and
  // their timers; the end of a connection told to the user.
  void BuildReconnectAndAutoPlay(QMenu* file, QMenu* gameMenu);
  void ApplyReconnectState(MenuState state);
  void ConnectionStarted(const ConnectSettings& settings);
  void ClearBoard();
  void TellConnectionEnd();
  void ShowEndMessage(const QString& text);
  void AfterGameLineForAutoPlay();
  void StartTurnClocks();
  void AutoMoveDue();
  void IdleTimeUp();

  // Controls, by their designed names (also their object names, by which
  // tests find them).
  BevelPanel* Panel8 = nullptr;  // upper area
  BevelPanel* Panel1 = nullptr;  // table
  ImageView* Image1 = nullptr;
  BevelPanel *Panel2 = nullptr, *Panel3 = nullptr, *Panel4 = nullptr, *Panel5 = nullptr,
             *Panel6 = nullptr;
  QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr,
            *Edit5 = nullptr;
  QLineEdit *Edit9 = nullptr, *Edit10 = nullptr, *Edit11 = nullptr, *Edit12 = nullptr,
            *Edit13 = nullptr;
  ImageView *Image3 = nullptr, *Image4 = nullptr, *Image5 = nullptr, *Image6 = nullptr,
            *Image7 = nullptr;
  ImageView *Image9 = nullptr, *Image10 = nullptr, *Image11 = nullptr, *Image12 = nullptr,
            *Image13 = nullptr;
  QLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *Label6 = nullptr;
  BevelPanel* Panel7 = nullptr;  // local seat
  ImageView* Image8 = nullptr;
  ImageView* Image2 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit7 = nullptr;
  QLineEdit* Edit8 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  BevelPanel* Panel9 = nullptr;  // lower area
  QWidget* Panel10 = nullptr;
  QWidget* Panel11 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QPlainTextEdit* RichEdit1 = nullptr;
  QLineEdit* Edit6 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  std::array<QLabel*, 3> StatusPanels{};

  QAction *MENU_CONNECT = nullptr, *MENU_DISCONNECT = nullptr, *MENU_EXIT = nullptr;
  QAction* MENU_REPLAY = nullptr;
  QAction *MENU_START = nullptr, *MENU_SCORE = nullptr, *MENU_STOP = nullptr;
  QAction* MENU_SOUND = nullptr;
  QAction *MENU_RULE = nullptr, *MENU_WEB = nullptr, *About1 = nullptr;
  QAction *MENU_LANGUAGE_JA = nullptr, *MENU_LANGUAGE_EN = nullptr;
  Language languageInEffect_ = Language::Japanese;
  QLabel* TurnStatus = nullptr;  // "あなたの番です", at the right of the status bar

  std::unique_ptr<UserCTL> registry;
  SoundSettings soundSettings;  // in effect while no sound dialog supplies them
  // Goes after the connection: the host's last calls may still reach it.
  std::unique_ptr<bot::StandIns> standIns_;
  std::unique_ptr<ClientConnection> client;
  StandInSettings standInSettings_;
  std::vector<std::string> standInHandles_;  // seated now, as the host told
  void StandInChanged(const std::string& handle, int seat, bool seated, bool returned);
  // A client marks a seated user whose chat is the stand-in's words.
  void NoticeStandInSaying(std::string_view text);

  QAction* MENU_RECONNECT = nullptr;
  QAction* MENU_AUTO = nullptr;
  QLabel* AutoPlayMark = nullptr;
  std::optional<ConnectSettings> lastSettings_;
  QPointer<QMessageBox> endMessage_;  // the one shown, until it closes
  bool autoPlay_ = false;
  std::chrono::milliseconds autoDelay_{800};
  int idleSeconds_ = 0;
  QTimer* autoTimer_ = nullptr;
  QTimer* idleTimer_ = nullptr;
  RandomSource autoRandom_;

  bool drawAfterPaint_ = false;
  std::vector<GameResult> sessionGames_;
  // Until the own L line the host is listing who is already there.
  bool listedIn_ = false;
  std::vector<std::string> alreadyHere_;
  bool asking_ = false;  // a question is open
  RecordSettings recordSettings_{false, 0};
  bool replaying_ = false;

  // The local hand by keyboard and mouse, and what it tells (HandPlay.cpp).
  void SetUpHandControls();
  bool HandControlEvent(QObject* watched, QEvent* e);
  void Image2DoubleClick(int x, int y);
  // Redraws the local hand with the cards that may be played marked and the
  // chosen card framed; nothing while steps are still to be shown.
  void RefreshOwnHand();
  void UpdateAccessibleNames();
  CardStack* HandToChoose();
  int ChosenEntry();
  void ChooseEntry(int index);
  void PlayEntry(int index);      // Enter, Space and the double click
  void PlayJokerWith(int index);  // J; on the joker, the raised card goes with it
  void ExplainRefusal(int card, bool withJoker);
  int chosenCard_ = -1;  // the keyboard's card, by code, while it is in the hand
  int chosenIndex_ = 0;
};

}  // namespace karune
