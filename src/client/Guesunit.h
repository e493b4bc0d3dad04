// The connection of one copy: starting it (and the host, in host mode), the
// client thread that logs in and hands every line to the main thread, and the
// end of the connection.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/Lobby.h"
#include "game/Game.h"
#include "handover/MainThread.h"
#include "host/Hostunit.h"
#include "host/Userctl.h"
#include "net/Socktcp.h"
#include "settings/Settings.h"

namespace karune {

enum class MenuState { NotConnected, Client, HostIdle, HostSelecting, HostGame };

// What the connection tells whoever shows it. All calls come on the main thread.
class ClientView {
 public:
  virtual ~ClientView() = default;
  virtual void MenuStateChanged(MenuState) {}
  virtual void SetStatusText(int /*panel*/, std::string_view /*text*/) {}
  virtual void UserListChanged() {}
  virtual void ChatLineAdded(std::string_view /*text*/) {}
  virtual void ScoreListChanged() {}
  // After every game line has been applied.
  virtual void GameLineApplied(char /*kind*/) {}
  // The connection has ended and the copy is back to not connected.
  virtual void ConnectionEnded() {}
};

class ClientConnection;

// The client thread. It releases itself after the end handling has run.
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

  ClientConnection& owner_;
  std::mutex startMutex_;
  std::thread thread_;
};

class ClientConnection {
 public:
  ClientConnection(MainThread& main, GameState& game, UserCTL& registry, ClientView& view,
                   DeckSource& deck);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // 0 on success, -1 on failure; error then holds a message for the user
  // (Shift-JIS), or is empty where nothing is shown (network failures).
  int StartConnection(const ConnectSettings& settings, std::string& error);
  // Sends one line to the host when connected.
  void SendToHost(std::string_view text);
  // Sends a chat text, cut so that the line the host relays still fits; the
  // text shown locally, "%s> %s" with the own handle, is returned.
  std::string SendChat(std::string_view text);
  // The disconnect command: shuts the client connection down.
  void Disconnect();

  // What the host allows its connections; read when the host starts.
  HostLimits hostLimits;

  // Host only: seats the players and deals (the start of a game).
  void StartGame(const std::vector<std::string>& handles);
  void SetMenuState(MenuState state);

  bool connected() const { return connected_; }
  bool isHost() const { return host_ != nullptr; }
  bool loginRefused() const { return loginRefused_; }
  MenuState menuState() const { return menuState_; }
  const std::string& ownHandle() const { return ownHandle_; }
  const std::string& hostAddress() const { return hostAddress_; }
  int port() const { return port_; }
  HostServer* host() { return host_.get(); }
  SockTCP* sock() { return sock_.get(); }
  Lobby& lobby() { return lobby_; }
  GameState& game() { return game_; }

 private:
  friend class GuesProc;
  void HandleLine(const char* line);  // main thread
  void OnClientEnd(GuesProc* proc);   // main thread
  bool WaitForHostThreads(const std::shared_ptr<bool>& alive);
  void Teardown();

  MainThread& main_;
  GameState& game_;
  UserCTL& registry_;
  ClientView& view_;
  DeckSource& deck_;
  Lobby lobby_;

  std::string ownHandle_;
  std::string hostAddress_;
  int port_ = 0;
  std::unique_ptr<SockTCP> sock_;
  std::unique_ptr<HostServer> host_;
  GuesProc* client_ = nullptr;
  bool connected_ = false;
  std::atomic<bool> loginRefused_{false};
  MenuState menuState_ = MenuState::NotConnected;
  bool ending_ = false;  // the end handling is waiting for the host threads
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Reads a port text as a whole decimal number; false if it is not one.
bool ParsePort(std::string_view text, int& port);

}  // namespace karune
