// The host: one thread per connection (an accept chain), the game log, and
// the start and end of a game on the host.
//
// Ordering: every game line (the seat and deal lines of a game start, each
// relayed move, a newcomer's replay) is sent while the game log's lock is
// held, so every user sees one order of game lines, each line once. Under
// that lock the registry's lock and a connection's send lock are taken in
// turn; neither of those is ever held while the game log's lock is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/Game.h"
#include "handover/MainThread.h"
#include "host/Userctl.h"
#include "net/Socktcp.h"

namespace karune {

class HostServer;

// One connection thread. It releases itself after its end handling has run on
// the main thread.
class HostProc {
 public:
  explicit HostProc(HostServer& server);
  HostProc(const HostProc&) = delete;
  HostProc& operator=(const HostProc&) = delete;

  // Fields the registry reads and writes under its lock.
  bool loggedIn = false;
  std::shared_ptr<SockDesc> conn;
  std::string handle;
  int32_t score = 0;

  char line[LineBufferSize];

 private:
  friend class HostServer;
  ~HostProc() = default;
  void Start();
  void Run();
  bool OnLogin();
  void OnChat();
  void OnGameLine();
  void OnScoreQuery();
  void ReplayGameLog();  // game log lock held
  void OnLeave();        // main thread

  HostServer& server_;
  std::mutex startMutex_;
  std::thread thread_;
  bool registered_ = false;
};

// The game log and the host's own copy of the game (the referee), which
// decides whether a move may be relayed and whose end is the host's game end.
// A game is in progress exactly while the referee's game runs. Guarded by
// its mutex.
struct GameLog {
  std::mutex mutex;
  std::string bytes;  // each line followed by CR LF
  NullPresentation quiet;
  GameState referee{quiet};
};

class HostServer {
 public:
  HostServer(SockTCP& sock, UserCTL& registry, MainThread& main, std::string ownHandle);
  ~HostServer();

  // Creates the first connection thread; call once, after Listen succeeded.
  void StartAccepting();

  // Seats the players in a random order, shuffles the deck and sends the seat
  // and deal lines to every user (main thread).
  void StartGame(const std::vector<std::string>& handles, DeckSource& deck);
  // Called on the main thread once the referee's game has ended and the game
  // is released (the menus go idle); not for a game that a newer one replaced.
  std::function<void()> onGameReleased;

  // Shuts every connection down, logged in or not, so that every thread ends.
  void ShutdownAll();

  bool GameInProgress();
  std::string GameLogBytes();

  // How long one send to a user may block before that user is dropped.
  static constexpr std::chrono::milliseconds SendTimeout{2000};
  // Game lines go straight to this many of the next players to move.
  static constexpr size_t RelayDirect = 2;
  // Lines are short: this is thousands of them per user.
  static constexpr int SendBuffer = 256 * 1024;

  const std::string& ownHandle() const { return ownHandle_; }
  SockTCP& sock() { return sock_; }
  UserCTL& registry() { return registry_; }

 private:
  friend class HostProc;
  // The two steps of the referee's game end (last rank, or the host's user's
  // E), log lock held: the totals become the registered scores before the
  // ending line is relayed; the log goes after it.
  void StoreGameScores(const CardPlayer& seats);
  void ReleaseGameOnHost();
  // The users named in `ahead` (the next to move, in turn order) get the line
  // first, the first `direct` of them without a hand-over to a send pump:
  // the game waits for them.
  void SendToAll(const type_ulist& users, std::string_view text,
                 const std::vector<std::string_view>& ahead = {}, size_t direct = 0);

  SockTCP& sock_;
  UserCTL& registry_;
  MainThread& main_;
  const std::string ownHandle_;
  GameLog log_;
  // Main thread only: the number of games started, so that the release of
  // one game does not idle the menus of the next.
  uint64_t gamesStarted_ = 0;
  uint64_t gameOfLog_ = 0;  // under the log lock: the game the log is of
  // Lets a release posted to the main thread see that the host is gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
  // Set before the registry is walked by ShutdownAll, so that a connection
  // registered after that walk sees it and ends itself.
  std::atomic<bool> shuttingDown_{false};
};

}  // namespace karune
