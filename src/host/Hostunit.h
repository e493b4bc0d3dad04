// The host: one accept thread, one thread per connection, the game log, and
// the start and end of a game on the host. HostServer owns every one of these
// threads; a finished connection's end handling runs on the main thread,
// which joins and releases it.
//
// Ordering: every game line (the seat and deal lines of a game start, each
// relayed move, a newcomer's replay) is queued while the game log's lock is
// held, so every user sees one order of game lines, each line once; the
// system calls of a start's or a move's fan-out come after the lock's
// release (SendBatch). Under that lock the registry's lock and a
// connection's send lock are taken in turn; neither of those is ever held
// while the game log's lock is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/Game.h"
#include "handover/MainThread.h"
#include "host/Userctl.h"
#include "net/Socktcp.h"
#include "settings/Settings.h"

namespace karune {

class HostServer;

// What the host allows a connection, against peers that are hostile or
// careless. The defaults are far beyond what a person or a computer player
// needs; tests shorten them.
struct HostLimits {
  // A connection that has not logged in by then is closed.
  std::chrono::milliseconds loginTimeout{5000};
  // Connections waiting for their login, overall and from one address; a new
  // one beyond either makes the oldest of them (of that address first) go.
  int maxPending = 256;
  int maxPendingPerPeer = 64;
  // The excess-flood rule, a token bucket per connection on every line that
  // is not a relayed move (those the game itself paces): a burst of so many
  // lines and bytes, refilled at so many per second. Past it the
  // connection ends. A person types a line every few seconds and a computer
  // player sends one score query; the line rule leaves room for programs
  // that drive chat hard (a thousand short lines a second), the byte rule is
  // the one that bites a flood of long lines.
  double burstLines = 5000;
  double linesPerSecond = 2000;
  double burstBytes = 1 << 20;
  double bytesPerSecond = 256 * 1024;
  // Bytes held (queued or being written) for one user before it counts as
  // not reading and is dropped.
  size_t queueLimit = 256 * 1024;
  // Bytes held for the host's own copy before a sender of chat waits: it is
  // never dropped.
  size_t ownRoom = 1 << 20;
  // A logged-in user sent nothing for this long gets an empty line, so that
  // a link gone silent is noticed by both ends' timers; 0 sends none.
  std::chrono::milliseconds heartbeat{5000};
  // Keep-alive and user timeout of every accepted connection.
  LinkTimers links;
};

// The host's rule for a handle (Shift-JIS): not empty, at most
// MaxHandleBytes, no control character and no "> ", which would let a chat
// line pass for another user's.
bool HandleAllowed(std::string_view handle);
// Chat text with every control character made a space, so that one line of
// chat always shows as one line.
std::string PlainChatText(std::string_view text);

// Stand-ins: when a seated player's connection ends mid-game, the host waits
// `grace` and then asks the layer above to start a computer player that
// logs in under the missing handle from 127.0.0.1, as a returning player
// would. The host decides when; the hooks start and stop it. Every hook is
// called on the main thread.
struct StandInHooks {
  // Nothing: off, the seat waits for its player.
  std::optional<std::chrono::milliseconds> grace;
  // Start a computer player that logs in as the handle.
  std::function<void(const std::string& handle)> start;
  // What was started for the handle is no longer wanted: its seat was taken
  // back, its game ended, its connection ended, or the player came back first.
  std::function<void(const std::string& handle)> stop;
  // A stand-in took the seat (seated) or gave it up, `returned` when its
  // player took it back.
  std::function<void(const std::string& handle, int seat, bool seated, bool returned)> changed;
};

// One connection and the thread that serves it, owned by HostServer.
class HostProc {
 public:
  HostProc(HostServer& server, std::shared_ptr<SockDesc> conn, uint64_t acceptOrder);
  ~HostProc();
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
  void Run();
  bool OnLogin();
  void OnChat();
  // False when the line was not relayed (not a fitting move).
  bool OnGameLine();
  void OnScoreQuery();
  void ReplayGameLog();  // game log lock held

  // The excess-flood rule: false once the line is one too many.
  bool Charge(size_t bytes);

  HostServer& server_;
  // Under the game log's lock: this connection was a stand-in and the host
  // has taken its place from it (announced, out of the registry), so
  // nothing of it counts any more.
  bool displaced_ = false;
  const uint64_t acceptOrder_;
  const std::string peer_;
  const std::chrono::steady_clock::time_point acceptedAt_;
  std::thread thread_;  // assigned under the server's lock of its threads
  bool registered_ = false;
  // Touched by the connection's own thread only.
  double lineTokens_;
  double byteTokens_;
  std::chrono::steady_clock::time_point refilled_;
};

// The game log and the host's own copy of the game (the referee), which
// decides whether a move may be relayed and whose end is the host's game end.
// A game is in progress exactly while the referee's game runs. Guarded by
// its mutex.
struct GameLog {
  std::mutex mutex;
  std::string bytes;     // each line followed by CR LF
  std::string lastGame;  // the whole log of the last game that ended
  NullPresentation quiet;
  GameState referee{quiet};
};

class HostServer {
 public:
  HostServer(SockTCP& sock, UserCTL& registry, MainThread& main, std::string ownHandle,
             HostLimits limits = {});
  ~HostServer();

  // Starts the accept thread; call once, after Listen succeeded. It ends when
  // the socket layer's listener is closed.
  void StartAccepting();
  // Threads of the host that have not been joined yet: the accept thread and
  // one per connection that has sent its login. The end of the connection
  // waits for 0.
  int ThreadCount();

  // Seats the players in a random order, shuffles the deck and sends the seat
  // and deal lines to every user (main thread).
  void StartGame(const std::vector<std::string>& handles, DeckSource& deck);
  // Called on the main thread once the referee's game has ended and the game
  // is released (the menus go idle); not for a game that a newer one replaced.
  std::function<void()> onGameReleased;

  // Shuts every connection down, logged in or not, so that every thread
  // ends; a connection accepted after this is closed at once.
  void ShutdownAll();

  bool GameInProgress();
  std::string GameLogBytes();
  // Every line of the last game that ended, its end included: what a record
  // or a test compares its copies against after the log is released.
  std::string LastGameLog();

  // How long one send to a user may block before that user is dropped.
  static constexpr std::chrono::milliseconds SendTimeout{2000};
  // Game lines go straight to every player still in the game, the next to
  // move first: a few writes by the relaying thread cost less than waking a
  // send pump for each. Watchers get them through the pumps.
  static constexpr size_t RelayDirect = MaxSeats;
  // Lines are short: this is thousands of them per user.
  static constexpr int SendBuffer = 256 * 1024;

  // Connections that have not sent their login yet, and all connections.
  int PendingCount();
  int ConnectionCount();

  // Main thread, before StartAccepting.
  void SetStandIns(StandInHooks hooks) { standInHooks_ = std::move(hooks); }
  // The handles whose seats a stand-in holds now.
  std::vector<std::string> StandInHandles();

  const std::string& ownHandle() const { return ownHandle_; }
  const HostLimits& limits() const { return limits_; }
  SockTCP& sock() { return sock_; }
  UserCTL& registry() { return registry_; }

 private:
  friend class HostProc;
  // The two steps of the referee's game end (last rank, or the host's user's
  // E), log lock held: the totals become the registered scores before the
  // ending line is relayed; the log goes after it.
  void StoreGameScores(const CardPlayer& seats);
  void ReleaseGameOnHost();
  // The users named in `ahead` (the next to move, in turn order) get the
  // prepared wire bytes first, the first `direct` of them without a
  // hand-over to a send pump: the game waits for them.
  void SendToAll(const type_ulist& users, std::string_view wire,
                 const std::vector<std::string_view>& ahead = {}, size_t direct = 0);
  // The accept thread is the door: it accepts, and minds the connections
  // that have not sent their login yet (waiting_) with no thread of their
  // own, so that connections which never log in cost a descriptor and no
  // more; it closes those whose login is overdue or that the caps push out.
  // A login line gets its connection a thread.
  void AcceptLoop();
  enum class Door { Wait, LogIn, Close };
  Door AtTheDoor(HostProc& proc);
  void Admit(std::unique_ptr<SockDesc> accepted);
  void LetIn(std::unique_ptr<HostProc> proc);
  // Now and then, from the accept thread: memory freed after a burst goes
  // back to the system.
  static constexpr std::chrono::seconds TrimEvery{2};
  static void GiveBackFreedMemory();
  // From the accept thread: the heartbeat to every user gone quiet.
  void SendHeartbeats();
  // Main thread: the end handling of a connection, then its join and release.
  void OnLeave(HostProc* proc);

  // Stand-ins, all with the game log's lock held. A seat whose player has
  // left waits out its grace, is asked for, and is held by its stand-in.
  struct StandInSeat {
    enum class State { Grace, Asked, Seated };
    std::string handle;
    State state = State::Grace;
    std::chrono::steady_clock::time_point due;
    HostProc* proc = nullptr;  // Seated
  };
  // The seat of the running game that a handle plays and has not finished; -1.
  int OpenSeatOf(const std::string& handle) const;
  // A player's connection has ended (not the host's own user's).
  void SeatLeft(const std::string& handle);
  // A login that passed: whether it is the stand-in asked for, or the player
  // back in time.
  void SeatLoggedIn(HostProc& proc);
  // A login from this machine refused for a handle that a human holds: the
  // stand-in asked for it is not needed.
  void StandInRefused(HostProc& proc);
  // The stand-in that holds the handle's seat, if one does.
  HostProc* SeatedStandIn(const std::string& handle);
  // The stand-in goes: announced as gone, out of the registry, its
  // connection closed once what was queued for it is sent.
  void Displace(HostProc& standIn, bool returned);
  // Drops every stand-in (displaced, or just forgotten when every
  // connection is ending anyway) and every seat waiting for one.
  void EndStandIns(bool displace);
  void Forget(std::vector<StandInSeat>::iterator it);
  // Posts the start of the handle's stand-in, unless it is no longer wanted then.
  void AskFor(const std::string& handle);
  // From the accept thread: the seats whose grace is over are asked for.
  void AskForDueStandIns();
  // Posts a hook's call to the main thread, if the host is still there then.
  void Tell(std::function<void(const StandInHooks&)> call);

  SockTCP& sock_;
  UserCTL& registry_;
  MainThread& main_;
  const std::string ownHandle_;
  const HostLimits limits_;
  GameLog log_;
  // Main thread only: the number of games started, so that the release of
  // one game does not idle the menus of the next.
  uint64_t gamesStarted_ = 0;
  uint64_t gameOfLog_ = 0;             // under the log lock: the game the log is of
  StandInHooks standInHooks_;          // set before the threads start, then read only
  std::vector<StandInSeat> standIns_;  // under the log lock
  bool hostLeft_ = false;              // under the log lock
  std::atomic<int> graceWaiting_{0};   // seats of standIns_ in their grace
  // Lets a release posted to the main thread see that the host is gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
  // The threads. procs_ and acceptRunning_ are changed under threadsMutex_,
  // under which only a connection's queue lock is ever taken.
  std::mutex threadsMutex_;
  std::thread acceptThread_;
  bool acceptRunning_ = false;
  std::list<std::unique_ptr<HostProc>> procs_;
  std::atomic<bool> shuttingDown_{false};
  // The accept thread's own: connections waiting for their login line,
  // oldest first, and how many were accepted.
  std::list<std::unique_ptr<HostProc>> waiting_;
  std::atomic<int> waitingCount_{0};
  uint64_t accepted_ = 0;
};

}  // namespace karune
