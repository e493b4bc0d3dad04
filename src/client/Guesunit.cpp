#include "client/Guesunit.h"

#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>

#include "handover/Spin.h"
#include "net/Catalogue.h"

namespace karune {

namespace {

// After a read that ended with no error: whether the peer's end of the
// stream is there, which stays readable as end of file.
bool PeerClosed(int fd) {
  char byte;
  ssize_t n;
  do {
    n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n == 0;
}

// How long the client thread reads awake for a line announced as close: about
// one move of a game of computer players on loopback.
constexpr std::chrono::microseconds LineSpin{60};

}  // namespace

GuesProc::GuesProc(ClientConnection& owner, std::unique_ptr<SockDesc> c)
    : conn(std::move(c)), owner_(owner) {
  line[0] = '\0';
}

void GuesProc::Start() {
  std::lock_guard<std::mutex> lock(startMutex_);
  thread_ = std::thread([this] { Run(); });
}

void GuesProc::Run() {
  { std::lock_guard<std::mutex> lock(startMutex_); }
  conn->recvConvert = JisToSjis;
  conn->sendConvert = SjisToJis;
  conn->SendLine(line::Login(owner_.ownHandle_));
  // A read that fails leaves errno set; one that ends on the peer's orderly
  // close (or on a line too long) leaves it as it was, so it is cleared first.
  int readError = 0;
  const auto receive = [this, &readError] {
    // A line that arrives while the thread is still awake costs no wake-up;
    // Prefetch leaves it buffered for ReceiveLine.
    if (lineSoon_.exchange(false, std::memory_order_relaxed))
      SpinUntil([this] { return conn->Prefetch() != 0; }, LineSpin);
    errno = 0;
    const int n = conn->ReceiveLine(line, LineBufferSize);
    if (n < 0) readError = errno;
    return n;
  };
  bool refused = false;
  while (!refused && receive() >= 0) {
    switch (line[0]) {
      case 'X':
        owner_.loginRefused_ = true;
        refused = true;
        break;
      case 'L':
      case 'O':
      case 'C':
      case '?':
      case 'S':
      case 'D':
      case 'T':
      case 'J':
      case 'P':
      case 'E':
        owner_.main_.RunAndWait([this] { owner_.HandleLine(line); });
        break;
      default:
        break;
    }
  }
  EndCause cause = EndCause::HostClosed;
  if (refused) {
    cause = EndCause::HandleRefused;
  } else if (owner_.disconnectAsked_) {
    cause = EndCause::OwnDisconnect;
  } else if (readError != 0 || conn->IsShutDown() || !PeerClosed(conn->fd())) {
    // Shut down here without the user asking: a send that could not go out.
    // Still open after all: the line ran too long, which a sound host never sends.
    cause = EndCause::LinkLost;
  }
  // The host's connection threads are counted out on the main thread, once
  // the first part of the end has shut them down: this thread waits for
  // them here, so that nothing on the main thread has to.
  owner_.main_.Post([this, cause] {
    owner_.endCause_ = cause;
    owner_.BeginEnd();
  });
  {
    std::unique_lock<std::mutex> lock(startMutex_);
    endWake_.wait(lock, [this] { return endBegun_; });
  }
  while (owner_.host_ && owner_.host_->ThreadCount() != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  owner_.main_.Post([this] { owner_.OnClientEnd(); });
}

void GuesProc::EndBegun() {
  {
    std::lock_guard<std::mutex> lock(startMutex_);
    endBegun_ = true;
  }
  endWake_.notify_one();
}

ClientConnection::ClientConnection(MainThread& main, GameState& game, UserCTL& registry,
                                   ClientView& view, DeckSource& deck)
    : main_(main), game_(game), registry_(registry), view_(view), deck_(deck) {}

ClientConnection::~ClientConnection() {
  // A copy going away ends its connection first, so no thread outlives it.
  // The threads' last work comes through the main thread's queue, which is
  // this thread's own; it is drained here (no handler is running) until the
  // end has run.
  if (client_) {
    Disconnect();
    while (client_) main_.ProcessPending(std::chrono::milliseconds(10));
  }
}

void ClientConnection::SetMenuState(MenuState state) {
  menuState_ = state;
  view_.MenuStateChanged(state);
}

int ClientConnection::StartConnection(const ConnectSettings& settings, std::string& message) {
  const ConnectError e = StartConnection(settings);
  message = ConnectMessage(e);
  return e.ok() ? 0 : -1;
}

ConnectError ClientConnection::StartConnection(const ConnectSettings& settings) {
  int port = 0;
  ConnectError error = CheckConnectSettings(settings, {}, &port);
  if (!error.ok()) return error;
  const auto failed = [&error](ConnectError::Code code) {
    error.code = code;
    return error;
  };
  if (client_) return failed(ConnectError::AlreadyConnected);
  try {
    sock_ = std::make_unique<SockTCP>();
  } catch (const std::runtime_error&) {
    return failed(ConnectError::NoNetwork);
  }
  ownHandle_ = settings.handle;
  game_.ownHandle = ownHandle_;
  loginRefused_ = false;
  disconnectAsked_ = false;
  endCause_ = EndCause::None;

  std::unique_ptr<SockDesc> conn;
  if (settings.hostMode) {
    if (sock_->Listen(port) != 0) {
      sock_.reset();
      return failed(ConnectError::CannotListen);
    }
    port_ = sock_->ListenPort();
    host_ = std::make_unique<HostServer>(*sock_, registry_, main_, ownHandle_, hostLimits);
    host_->SetStandIns(standIns);
    host_->onGameReleased = [this] {
      if (menuState_ == MenuState::HostGame) SetMenuState(MenuState::HostIdle);
    };
    host_->StartAccepting();
    hostAddress_ = "127.0.0.1";
    for (int attempt = 0; attempt < 12 && !conn; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      conn = sock_->Connect(hostAddress_, port_);
    }
    if (!conn) {
      error.portText = std::to_string(port_);
      sock_->CloseListener();
      WaitForHostThreads();
      Teardown();
      return failed(ConnectError::OwnHostUnreachable);
    }
  } else {
    hostAddress_ = settings.address;
    port_ = port;
    conn = sock_->Connect(hostAddress_, port_);
    if (!conn) {
      sock_.reset();
      return failed(ConnectError::HostUnreachable);
    }
  }
  // Lines to the host are few and each is waited for.
  conn->SetDirectWrites(true);
  client_ = std::make_unique<GuesProc>(*this, std::move(conn));
  connected_ = true;
  client_->Start();
  SetMenuState(settings.hostMode ? MenuState::HostIdle : MenuState::Client);
  view_.SetStatusText(0, ownHandle_);
  view_.SetStatusText(1, sock_->localAddress);
  return error;
}

void ClientConnection::SendToHost(std::string_view text) {
  if (connected_ && client_ && client_->conn) client_->conn->SendLine(text);
}

std::string ClientConnection::SendChat(std::string_view text) {
  if (!connected_ || text.empty()) return {};
  const std::string prefix = line::RelayedChat(ownHandle_, "");
  const std::string fitted = line::FitLine(prefix, text);
  const std::string_view cut = std::string_view(fitted).substr(prefix.size());
  SendToHost(line::Chat(cut));
  std::string shown = ownHandle_ + "> " + std::string(cut);
  lobby_.AppendChatLine(shown);
  view_.ChatLineAdded(shown);
  return shown;
}

void ClientConnection::Disconnect() {
  if (!connected_ || !client_ || !client_->conn) return;
  disconnectAsked_ = true;
  client_->conn->Shutdown();
}

void ClientConnection::StartGame(const std::vector<std::string>& handles) {
  if (!host_) return;
  SetMenuState(MenuState::HostGame);
  host_->StartGame(handles, deck_);
}

void ClientConnection::HandleLine(const char* text) {
  const std::string_view l(text);
  switch (line::Kind(l)) {
    case 'L':
      lobby_.OnUserJoined(line::TextField(l));
      view_.UserJoined(line::TextField(l));
      view_.UserListChanged();
      break;
    case 'O':
      lobby_.OnUserLeft(line::TextField(l));
      view_.UserLeft(line::TextField(l));
      view_.UserListChanged();
      break;
    case 'C':
      lobby_.OnChatLine(line::TextField(l));
      view_.ChatLineAdded(line::TextField(l));
      break;
    case '?':
      if (lobby_.OnScoreLine(l)) view_.ScoreListChanged();
      break;
    default:
      if (recorder_.Apply(game_, l)) {
        view_.GameLineApplied(l[0]);
        // The line this copy answers is the next one, one move away.
        if (game_.MovesNext()) {
          client_->lineSoon_.store(true, std::memory_order_relaxed);
          main_.ExpectWorkSoon();
        }
      }
      break;
  }
}

void ClientConnection::WaitForHostThreads() {
  // Only the accepting thread, just told to end; its end handling is posted
  // to this thread, and the main thread's queue runs no handler of ours.
  while (host_ && host_->ThreadCount() != 0) main_.ProcessPending(std::chrono::milliseconds(10));
}

void ClientConnection::Teardown() {
  host_.reset();
  sock_.reset();
}

void ClientConnection::BeginEnd() {
  recorder_.ConnectionEnded(game_);
  // Still connected() until the end is complete, as seen from outside; with
  // the connection gone, nothing more is sent.
  sock_->ReleaseConnection(std::move(client_->conn));
  sock_->CloseListener();
  // Also ends connections that never logged in, and every connection when
  // the host's own login was refused: otherwise their threads would keep
  // the client thread's wait from ending.
  if (host_) host_->ShutdownAll();
  client_->EndBegun();
}

void ClientConnection::OnClientEnd() {
  if (client_->thread_.joinable()) client_->thread_.join();
  client_.reset();
  connected_ = false;
  Teardown();
  lobby_.users.clear();
  view_.UserListChanged();
  SetMenuState(MenuState::NotConnected);
  view_.ConnectionEnded();
}

}  // namespace karune
