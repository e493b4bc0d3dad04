// The host's player selection: the players of the next game and the users
// who will watch, the score reset, computer players, and the start.
#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bot/BotThread.h"
#include "client/Lobby.h"

class QCloseEvent;
class QLabel;
class QListWidget;
class QPushButton;

namespace karune {

class TForm1;

class TForm4 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm4(TForm1& main);
  // Computer players still here leave.
  ~TForm4() override;

  // Controls, by their designed names; Button6 adds a computer player.
  QLabel* Panel1 = nullptr;
  QListWidget* ListBox1 = nullptr;  // players of the next game, top first
  QLabel* Panel2 = nullptr;
  QListWidget* ListBox2 = nullptr;  // the other connected users
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
              *Button5 = nullptr, *Button6 = nullptr;

  static constexpr int MaxListed = 6;
  // How long a computer player may take to log in before it is given up.
  static constexpr std::chrono::seconds LoginTimeout{10};

  // Tells the user something; a modal message box unless a test records it.
  std::function<void(const QString&)> showMessage;

  // The main window's start command: lists from the registry, then shown.
  void Open();
  void Button1Click();  // "<<": to the players
  void Button2Click();  // ">>": to the watchers
  void Button3Click();  // every logged-in user's score to 0
  void Button4Click();  // start
  void Button5Click();  // cancel
  void Button6Click();  // a computer player joins
  // The host's user list has changed: computer players that have logged in
  // are listed, those refused or out of time are given up.
  void UsersChanged();
  // The connection has ended: the dialog goes, and so do the computer players.
  void ConnectionEnded();

  // The handles in a list, top first, as Shift-JIS.
  static std::vector<std::string> Handles(const QListWidget* list);
  // The computer players started here, logged in or on their way.
  std::vector<bot::BotThread*> computers() const;
  int pendingComputers() const;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  struct Computer {
    std::string handle;
    std::unique_ptr<bot::BotThread> thread;
    bool pending = true;  // not yet logged in
    std::chrono::steady_clock::time_point deadline;
  };

  void UpdateButtons();
  bool Listed(const std::string& handle) const;
  static bool LoggedIn(const std::vector<ScoreEntry>& users, const std::string& handle);
  static void Move(QListWidget* from, QListWidget* to);
  std::string FreeHandle() const;
  // A computer player that could not connect goes, with a word to the user.
  void ComputerFailed(const std::string& handle);
  // Its thread ends without anybody waiting; it is dropped once it has.
  void Release(std::unique_ptr<bot::BotThread> thread);
  // The menu goes back to where it was before the dialog, unless a game started.
  void FormClose();

  TForm1& main_;
  std::vector<Computer> computers_;
  std::vector<std::unique_ptr<bot::BotThread>> leaving_;
  bool starting_ = false;
};

}  // namespace karune
