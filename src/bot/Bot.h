// A computer player on one connection: in client mode it plays its seat and
// watches otherwise; in host mode it also seats the players and starts game
// after game. Everything here runs on the main thread it is given.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bot/Strategy.h"
#include "client/Guesunit.h"
#include "game/Game.h"
#include "game/Presentation.h"
#include "handover/MainThread.h"
#include "host/Userctl.h"

namespace karune::bot {

// Pauses as a window's are: the screen is busy for the time asked, which the
// line's hand-over waits out (and the player's move after it), while the
// handler itself returns at once and the queue keeps running.
class PacedPresentation : public NullPresentation {
 public:
  // `percent`: the pauses' length against the game's own.
  explicit PacedPresentation(MainThread& main, int percent = 100)
      : main_(main), percent_(percent) {}
  void Pause(int milliseconds) override;
  // When the pauses asked for so far are over.
  std::chrono::steady_clock::time_point until() const { return until_; }

 private:
  MainThread& main_;
  int percent_;
  std::chrono::steady_clock::time_point until_{};
};

// What a stand-in says in chat once it has the seat: "（コンピューターが代わりに打ちます）".
inline constexpr char StandInChatText[] =
    "\x81\x69\x83\x52\x83\x93\x83\x73\x83\x85\x81\x5b\x83\x5e\x81\x5b\x82\xaa\x91\xe3"
    "\x82\xed\x82\xe8\x82\xc9\x91\xc5\x82\xbf\x82\xdc\x82\xb7\x81\x6a";

struct BotSettings {
  ConnectSettings connect;         // handle and start list in Shift-JIS
  std::vector<std::string> start;  // host mode: the handles to seat, in order
  int games = 0;                   // games to play (host) or watch (client); 0: no limit
  Strategy strategy = Strategy::Smart;
  SmartSettings smart;
  uint32_t seed = 1;
  bool pacedReal = false;
  int pacePercent = 100;  // with pacedReal: the pauses' length, shortened by tests
  // Plays a missing player's seat: says so once in chat, and leaves as
  // soon as it is not seated in the game in progress, or that game ends.
  bool standIn = false;
};

// "game N: HANDLE=SCORE ... digest=HEX": the seats in order with their totals.
std::string ResultLine(int number, const GameState& game);

class BotPlayer : public ClientView {
 public:
  BotPlayer(MainThread& main, BotSettings settings);
  ~BotPlayer() override;
  BotPlayer(const BotPlayer&) = delete;
  BotPlayer& operator=(const BotPlayer&) = delete;

  // Starts connecting (and in host mode the host) without waiting: 0, and
  // the end of the start comes as onStarted; or -1 with the message (UTF-8, ConnectMessage) when it
  // cannot even start. May be called again once the connection has ended;
  // the game count carries on.
  int Start(std::string& error);
  // Leaves now: the connection ends (in host mode, everyone's does).
  void Leave();

  // The player's own timed and deferred work; whatever runs its main
  // thread calls RunDue between drains and waits at most NextWait(cap).
  void RunDue();
  std::chrono::milliseconds NextWait(std::chrono::milliseconds cap) const;
  // When the pauses of the lines applied so far are over; never, unpaced.
  std::chrono::steady_clock::time_point PausesEnd() const;

  // How long the host waits after its last game before it closes every
  // connection: the lines it relayed are only queued for sending when its
  // own copy applies them, and a closed connection drops its queue.
  static constexpr std::chrono::milliseconds LeaveGrace{200};

  // The connection started and has ended since.
  bool done() const { return done_; }
  // Caught up with the host: from now on this copy's state is the live game.
  bool synced() const { return synced_; }
  bool loginRefused() const { return connection_->loginRefused(); }
  int gamesSeen() const { return gamesSeen_; }
  const std::vector<std::string>& results() const { return results_; }

  // Each finished game's line, as it is made (Shift-JIS handles).
  std::function<void(const std::string&)> onResult;
  // After every game line this copy has applied; tests use it to act mid-game.
  std::function<void(char kind)> afterGameLine;
  // Each lobby line as it comes: 'L' or 'O' with a handle, 'C' with a chat
  // text (Shift-JIS).
  std::function<void(char kind, std::string_view text)> onLobbyLine;
  // Once the connection has ended and done() holds.
  std::function<void()> onDone;
  // Once a start has ended, connected or not (then done() holds, and
  // startError() says why).
  std::function<void(bool connected)> onStarted;
  const std::string& startError() const { return startError_; }

  ClientConnection& connection() { return *connection_; }
  GameState& game() { return game_; }
  const BotSettings& settings() const { return settings_; }

 private:
  void UserListChanged() override;
  void UserJoined(std::string_view handle) override;
  void UserLeft(std::string_view handle) override;
  void ChatLineAdded(std::string_view text) override;
  void ScoreListChanged() override;
  void GameLineApplied(char kind) override;
  void ConnectionEnded() override;
  void ConnectFinished(const ConnectError& result) override;

  void MaybeMove();
  void MaybeStartGame();
  bool EverySeatLoggedIn() const;
  void LeaveSoon();
  // Runs the work on the main thread once the line being handled is done;
  // it goes with this player.
  void Later(std::function<void()> work);

  MainThread& main_;
  BotSettings settings_;
  std::unique_ptr<Presentation> view_;
  PacedPresentation* paced_ = nullptr;  // view_, when it is paced
  GameState game_;
  UserCTL registry_;
  DeckSource deck_;
  RandomSource random_;
  std::unique_ptr<ClientConnection> connection_;

  bool started_ = false;
  bool done_ = false;
  std::string startError_;
  bool queried_ = false;
  // The replay of a game in progress reaches this copy before the answer to
  // its first score query does; until then the state may be history, and a
  // move made from it could land on the live game.
  bool synced_ = false;
  bool gameEnded_ = false;
  bool gameStarted_ = false;  // host: a game of ours runs
  bool leaving_ = false;
  bool leaveScheduled_ = false;
  int gamesStarted_ = 0;
  int gamesSeen_ = 0;
  std::vector<std::string> results_;

  std::vector<std::function<void()>> later_;
  std::chrono::steady_clock::time_point leaveAt_{};  // the leave after the last game, when due
};

}  // namespace karune::bot
