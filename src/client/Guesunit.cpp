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

struct ClientConnection::Attempt {
  ConnectSettings settings;
  int port = 0;
  ConnectOptions options;
  CancelSignal cancel;
  std::thread thread;
  // Cleared when the connection goes first; read and written on its thread only.
  ClientConnection* owner = nullptr;
};

struct ClientConnection::Made {
  // The layer first, so that its connection goes before it.
  std::unique_ptr<SockTCP> sock;
  std::unique_ptr<SockDesc> conn;
  int port = 0;
  ConnectError error;
};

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
  // An attempt still under way stops at once; its last hand-over finds
  // nobody and closes what it made.
  if (attempt_) abandoned_.push_back(std::move(attempt_));
  for (const std::shared_ptr<Attempt>& a : abandoned_) {
    a->owner = nullptr;
    a->cancel.Cancel();
    if (a->thread.joinable()) a->thread.join();
  }
  abandoned_.clear();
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

namespace {

ConnectError::Code CodeOf(ConnectFailure f) {
  switch (f) {
    case ConnectFailure::None:
      return ConnectError::None;
    case ConnectFailure::NameUnknown:
      return ConnectError::NameUnknown;
    case ConnectFailure::Refused:
      return ConnectError::HostRefused;
    case ConnectFailure::TimedOut:
      return ConnectError::HostTimedOut;
    case ConnectFailure::NetworkUnreachable:
      return ConnectError::NetworkUnreachable;
    case ConnectFailure::Cancelled:
      return ConnectError::Cancelled;
    case ConnectFailure::Other:
      break;
  }
  return ConnectError::HostUnreachable;
}

}  // namespace

int ClientConnection::StartConnection(const ConnectSettings& settings, std::string& message) {
  const ConnectError e = ConnectAndWait(settings);
  message = ConnectMessage(e);
  return e.ok() ? 0 : -1;
}

ConnectError ClientConnection::ConnectAndWait(const ConnectSettings& settings) {
  ConnectError error = StartConnection(settings);
  if (!error.ok()) return error;
  const std::shared_ptr<Attempt> mine = attempt_;
  while (attempt_ == mine) main_.ProcessPending(std::chrono::milliseconds(50));
  return lastStart_;
}

ConnectError ClientConnection::StartConnection(const ConnectSettings& settings) {
  int port = 0;
  ConnectError error = CheckConnectSettings(settings, {}, &port);
  if (!error.ok()) return error;
  if (client_ || attempt_) {
    error.code = ConnectError::AlreadyConnected;
    return error;
  }
  auto attempt = std::make_shared<Attempt>();
  attempt->settings = settings;
  attempt->port = port;
  attempt->options = connectOptions;
  attempt->owner = this;
  attempt_ = attempt;
  // Nothing here waits: a name lookup, a host that never answers and the
  // host's own start all happen on the attempt's thread, which hands over
  // what it made (or why not) through the queue.
  MainThread& main = main_;
  attempt->thread = std::thread([attempt, &main] {
    auto made = std::make_shared<Made>();
    made->error = ConnectError(
        ConnectError::None, attempt->settings.hostMode ? std::string() : attempt->settings.address,
        attempt->settings.portText);
    const auto trying = [attempt, &main](const std::string& address) {
      main.Post([attempt, address] {
        ClientConnection* owner = attempt->owner;
        if (owner && owner->attempt_ == attempt) owner->view_.ConnectTrying(address);
      });
    };
    try {
      made->sock = std::make_unique<SockTCP>();
    } catch (const std::runtime_error&) {
      made->error.code = ConnectError::NoNetwork;
    }
    if (made->sock && attempt->settings.hostMode) {
      if (made->sock->Listen(attempt->port) != 0) {
        made->error.code = ConnectError::CannotListen;
      } else {
        made->port = made->sock->ListenPort();
        // The listener is up, so the kernel completes this at once; the
        // door takes it once the host is made on the copy's thread.
        const ConnectResult r =
            ConnectTo("127.0.0.1", made->port, attempt->options, attempt->cancel, trying);
        if (r.fd >= 0) {
          made->conn = made->sock->AdoptConnected(r.fd);
        } else {
          made->error.code = r.failure == ConnectFailure::Cancelled
                                 ? ConnectError::Cancelled
                                 : ConnectError::OwnHostUnreachable;
          made->error.portText = std::to_string(made->port);
        }
      }
    } else if (made->sock) {
      made->port = attempt->port;
      const ConnectResult r = ConnectTo(attempt->settings.address, attempt->port, attempt->options,
                                        attempt->cancel, trying);
      if (r.fd >= 0)
        made->conn = made->sock->AdoptConnected(r.fd);
      else
        made->error.code = CodeOf(r.failure);
      made->error.seconds = static_cast<int>(
          std::chrono::ceil<std::chrono::seconds>(attempt->options.perAddress).count());
    }
    main.Post([attempt, made] {
      if (attempt->thread.joinable()) attempt->thread.join();
      if (ClientConnection* owner = attempt->owner) owner->Finish(attempt, std::move(*made));
      // Else the copy went first: what was made closes here.
    });
  });
  return error;
}

void ClientConnection::CancelConnection() {
  if (!attempt_) return;
  attempt_->cancel.Cancel();
  abandoned_.push_back(attempt_);
  ConnectError cancelled(ConnectError::Cancelled,
                         attempt_->settings.hostMode ? std::string() : attempt_->settings.address,
                         attempt_->settings.portText);
  attempt_.reset();
  lastStart_ = cancelled;
  view_.ConnectFinished(cancelled);
}

void ClientConnection::Finish(const std::shared_ptr<Attempt>& attempt, Made made) {
  if (attempt != attempt_) {
    std::erase(abandoned_, attempt);
    return;  // cancelled: already told
  }
  attempt_.reset();
  if (!made.error.ok() || !made.conn) {
    if (made.error.ok()) made.error.code = ConnectError::HostUnreachable;
    lastStart_ = made.error;
    view_.ConnectFinished(made.error);
    return;
  }
  const ConnectSettings settings = attempt->settings;
  ownHandle_ = settings.handle;
  game_.ownHandle = ownHandle_;
  loginRefused_ = false;
  disconnectAsked_ = false;
  endCause_ = EndCause::None;
  sock_ = std::move(made.sock);
  port_ = made.port;
  if (settings.hostMode) {
    host_ = std::make_unique<HostServer>(*sock_, registry_, main_, ownHandle_, hostLimits);
    host_->SetStandIns(standIns);
    host_->onGameReleased = [this] {
      if (menuState_ == MenuState::HostGame) SetMenuState(MenuState::HostIdle);
    };
    host_->StartAccepting();
    hostAddress_ = "127.0.0.1";
  } else {
    hostAddress_ = settings.address;
  }
  // Lines to the host are few and each is waited for.
  made.conn->SetDirectWrites(true);
  client_ = std::make_unique<GuesProc>(*this, std::move(made.conn));
  connected_ = true;
  client_->Start();
  SetMenuState(settings.hostMode ? MenuState::HostIdle : MenuState::Client);
  view_.SetStatusText(0, ownHandle_);
  view_.SetStatusText(1, sock_->localAddress);
  lastStart_ = ConnectError();
  view_.ConnectFinished(lastStart_);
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
