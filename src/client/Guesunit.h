// The connection of one copy: starting it (and the host, in host mode), the
// client thread that logs in and hands every line to the main thread, and the
// end of the connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/Lobby.h"
#include "client/Record.h"
#include "game/Game.h"
#include "handover/MainThread.h"
#include "host/Hostunit.h"
#include "host/Userctl.h"
#include "net/Connector.h"
#include "net/Socktcp.h"
#include "settings/ConnectError.h"
#include "settings/Settings.h"

namespace karune {

enum class MenuState { NotConnected, Client, HostIdle, HostSelecting, HostGame };

// Why a connection ended, as far as this copy can tell: the user's own
// disconnect (or the copy going away), the host closing it in order (its
// user left, or it finished its games), the link failing (a read error, a
// reset, a timeout, or nothing taken for the send timeout), or the handle
// refused (X).
enum class EndCause { None, OwnDisconnect, HostClosed, LinkLost, HandleRefused };

// What the connection tells whoever shows it. All calls come on the main thread.
class ClientView {
 public:
  virtual ~ClientView() = default;
  virtual void MenuStateChanged(MenuState) {}
  virtual void SetStatusText(int /*panel*/, std::string_view /*text*/) {}
  virtual void UserListChanged() {}
  // One user's L or O line, before UserListChanged. At the login the host
  // lists everybody already there, the own handle included.
  virtual void UserJoined(std::string_view /*handle*/) {}
  virtual void UserLeft(std::string_view /*handle*/) {}
  virtual void ChatLineAdded(std::string_view /*text*/) {}
  virtual void ScoreListChanged() {}
  // After every game line has been applied.
  virtual void GameLineApplied(char /*kind*/) {}
  // A start under way tries this address now (numeric, one per try).
  virtual void ConnectTrying(std::string_view /*address*/) {}
  // A start has ended: connected (ok()), or why not, Cancelled included.
  // Not called for a start that StartConnection refused at once.
  virtual void ConnectFinished(const ConnectError& /*result*/) {}
  // The connection has ended and the copy is back to not connected; the
  // connection's endCause() says why.
  virtual void ConnectionEnded() {}
};

class ClientConnection;

// The client thread; its connection owns it and joins it at the end.
class GuesProc {
 public:
  GuesProc(ClientConnection& owner, std::unique_ptr<SockDesc> conn);
  GuesProc(const GuesProc&) = delete;
  GuesProc& operator=(const GuesProc&) = delete;

  char line[LineBufferSize];
  std::unique_ptr<SockDesc> conn;

 private:
  friend class ClientConnection;
  void Start();
  void Run();
  // The end's first part has run on the main thread.
  void EndBegun();

  ClientConnection& owner_;
  std::mutex startMutex_;
  std::condition_variable endWake_;
  bool endBegun_ = false;  // under startMutex_
  std::thread thread_;
  // Set by the main thread's handler of a line after which this copy moves
  // next: the line it answers is then a move away, and the thread reads for
  // it awake a little before it blocks.
  std::atomic<bool> lineSoon_{false};
};

class ClientConnection {
 public:
  ClientConnection(MainThread& main, GameState& game, UserCTL& registry, ClientView& view,
                   DeckSource& deck);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Checks the settings (CheckConnectSettings) and starts the connection
  // off this thread: the socket layer, the name lookup and each address, or
  // in host mode the listener and the host's own client. ok() when it has
  // started; the view then hears ConnectTrying and ConnectFinished. Else why
  // it cannot start, and nothing more comes.
  ConnectError StartConnection(const ConnectSettings& settings);
  // For a thread that may wait (a computer player's, a test's): starts and
  // runs this thread's queue until the start has ended; ok() when connected.
  ConnectError ConnectAndWait(const ConnectSettings& settings);
  // ConnectAndWait as 0 or -1; message then holds ConnectMessage of the error.
  int StartConnection(const ConnectSettings& settings, std::string& message);
  // Stops a start under way: ConnectFinished(Cancelled) comes at once, and
  // the attempt's thread ends within a few milliseconds, out of sight.
  void CancelConnection();
  // The limits of each try.
  ConnectOptions connectOptions;
  // Sends one line to the host when connected.
  void SendToHost(std::string_view text);
  // Sends a chat text, cut so that the line the host relays still fits; the
  // text shown locally, "%s> %s" with the own handle, is returned.
  std::string SendChat(std::string_view text);
  // The disconnect command: shuts the client connection down.
  void Disconnect();

  // What the host allows its connections; read when the host starts.
  HostLimits hostLimits;
  // Whether and how the host starts stand-ins; read when the host starts.
  StandInHooks standIns;

  // Host only: seats the players and deals (the start of a game).
  void StartGame(const std::vector<std::string>& handles);
  void SetMenuState(MenuState state);

  bool connected() const { return connected_; }
  bool connecting() const { return attempt_ != nullptr; }
  bool isHost() const { return host_ != nullptr; }
  bool loginRefused() const { return loginRefused_; }
  // Why the last connection ended; None while connected and before the first end.
  EndCause endCause() const { return endCause_; }
  MenuState menuState() const { return menuState_; }
  const std::string& ownHandle() const { return ownHandle_; }
  const std::string& hostAddress() const { return hostAddress_; }
  int port() const { return port_; }
  HostServer* host() { return host_.get(); }
  SockTCP* sock() { return sock_.get(); }
  Lobby& lobby() { return lobby_; }
  GameState& game() { return game_; }
  // Keeps the games this copy applies; off until configured.
  GameRecorder& recorder() { return recorder_; }

 private:
  friend class GuesProc;
  void HandleLine(const char* line);  // main thread
  // The end of the connection, on the main thread, in two parts: between
  // them the client thread waits until every host thread has been counted out.
  void BeginEnd();
  void OnClientEnd();
  void Teardown();
  struct Attempt;
  // The attempt's outcome, on this thread.
  struct Made;
  void Finish(const std::shared_ptr<Attempt>& attempt, Made made);
  void Connected(const ConnectSettings& settings, std::unique_ptr<SockTCP> sock,
                 std::unique_ptr<SockDesc> conn, int port);

  MainThread& main_;
  GameState& game_;
  UserCTL& registry_;
  ClientView& view_;
  DeckSource& deck_;
  Lobby lobby_;
  GameRecorder recorder_;

  std::string ownHandle_;
  std::string hostAddress_;
  int port_ = 0;
  std::unique_ptr<SockTCP> sock_;
  std::unique_ptr<HostServer> host_;
  std::unique_ptr<GuesProc> client_;
  // The start under way, if any; what it ends in is posted here.
  std::shared_ptr<Attempt> attempt_;
  // Attempts given up (cancelled) whose threads have not ended yet.
  std::vector<std::shared_ptr<Attempt>> abandoned_;
  bool connected_ = false;
  std::atomic<bool> loginRefused_{false};
  // The user asked for the end: read by the client thread when it ends.
  std::atomic<bool> disconnectAsked_{false};
  EndCause endCause_ = EndCause::None;  // main thread
  ConnectError lastStart_;              // how the last start ended
  MenuState menuState_ = MenuState::NotConnected;
};

}  // namespace karune
