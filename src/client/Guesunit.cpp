#include "client/Guesunit.h"

#include <cctype>
#include <stdexcept>

#include "net/Catalogue.h"

namespace karune {

namespace {
// Messages for the user, Shift-JIS.
const char kNotANumber[] =
    "'%s' \x82\xcd\x90\x94\x92\x6c\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";  // は数値ではありません
// ハンドルは 31 バイト以内にしてください
const char kHandleTooLong[] =
    "\x83\x6e\x83\x93\x83\x68\x83\x8b\x82\xcd 31 \x83\x6f\x83\x43\x83\x67\x88\xc8\x93\xe0\x82\xc9"
    "\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
// アドレスは 127 バイト以内にしてください
const char kAddressTooLong[] =
    "\x83\x41\x83\x68\x83\x8c\x83\x58\x82\xcd 127 \x83\x6f\x83\x43\x83\x67\x88\xc8\x93\xe0\x82\xc9"
    "\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
// ポート番号は 1 から 65535 までにしてください
const char kPortRange[] =
    "\x83\x7c\x81\x5b\x83\x67\x94\xd4\x8d\x86\x82\xcd 1 \x82\xa9\x82\xe7 65535 \x82\xdc\x82\xc5"
    "\x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";

std::string Formatted(const char* fmt, std::string_view arg) {
  std::string out;
  for (const char* p = fmt; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += arg;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}
}  // namespace

bool ParsePort(std::string_view text, int& port) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == end) return false;
  long long v = 0;
  for (; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + (text[i] - '0');
    if (v > 0x7fffffffLL) return false;
  }
  port = static_cast<int>(negative ? -v : v);
  return true;
}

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
  while (conn->ReceiveLine(line, LineBufferSize) >= 0) {
    switch (line[0]) {
      case 'X':
        owner_.loginRefused_ = true;
        goto done;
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
done:
  owner_.main_.Post([this] { owner_.OnClientEnd(this); });
}

ClientConnection::ClientConnection(MainThread& main, GameState& game, UserCTL& registry,
                                   ClientView& view, DeckSource& deck)
    : main_(main), game_(game), registry_(registry), view_(view), deck_(deck) {}

ClientConnection::~ClientConnection() {
  // A copy going away ends its connection first, so no thread outlives it.
  if (client_) {
    Disconnect();
    while (client_) main_.ProcessPending(std::chrono::milliseconds(10));
  }
  // Destroyed from inside the end handling's wait for the host threads: that
  // wait is finished here, and the end handling returns without touching us.
  if (ending_ && sock_) {
    WaitForHostThreads(alive_);
    Teardown();
  }
  *alive_ = false;
}

void ClientConnection::SetMenuState(MenuState state) {
  menuState_ = state;
  view_.MenuStateChanged(state);
}

int ClientConnection::StartConnection(const ConnectSettings& settings, std::string& error) {
  error.clear();
  if (client_) return -1;  // one connection at a time
  if (settings.handle.size() > MaxHandleBytes) {
    error = kHandleTooLong;
    return -1;
  }
  if (!settings.hostMode && settings.address.size() > MaxAddressBytes) {
    error = kAddressTooLong;
    return -1;
  }
  try {
    sock_ = std::make_unique<SockTCP>();
  } catch (const std::runtime_error&) {
    return -1;
  }
  int port = 0;
  if (!ParsePort(settings.portText, port)) {
    error = Formatted(kNotANumber, settings.portText);
    sock_.reset();
    return -1;
  }
  // 0 lets the host take any free port; a user always names one.
  if (port < 0 || port > 65535 || (port == 0 && !settings.hostMode)) {
    error = kPortRange;
    sock_.reset();
    return -1;
  }
  ownHandle_ = settings.handle;
  game_.ownHandle = ownHandle_;
  loginRefused_ = false;

  std::unique_ptr<SockDesc> conn;
  if (settings.hostMode) {
    if (sock_->Listen(port) != 0) {
      sock_.reset();
      return -1;
    }
    port_ = sock_->ListenPort();
    host_ = std::make_unique<HostServer>(*sock_, registry_, main_, ownHandle_, hostLimits);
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
      sock_->CloseListener();
      const auto alive = alive_;
      ending_ = true;
      if (!WaitForHostThreads(alive)) return -1;
      ending_ = false;
      Teardown();
      return -1;
    }
  } else {
    hostAddress_ = settings.address;
    port_ = port;
    conn = sock_->Connect(hostAddress_, port_);
    if (!conn) {
      sock_.reset();
      return -1;
    }
  }
  // Lines to the host are few and each is waited for.
  conn->SetDirectWrites(true);
  client_ = new GuesProc(*this, std::move(conn));
  connected_ = true;
  client_->Start();
  SetMenuState(settings.hostMode ? MenuState::HostIdle : MenuState::Client);
  view_.SetStatusText(0, ownHandle_);
  view_.SetStatusText(1, sock_->localAddress);
  return 0;
}

void ClientConnection::SendToHost(std::string_view text) {
  if (connected_ && client_) client_->conn->SendLine(text);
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
  if (connected_ && client_) client_->conn->Shutdown();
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
      view_.UserListChanged();
      break;
    case 'O':
      lobby_.OnUserLeft(line::TextField(l));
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
      if (line::ApplyGameLine(game_, l)) view_.GameLineApplied(l[0]);
      break;
  }
}

bool ClientConnection::WaitForHostThreads(const std::shared_ptr<bool>& alive) {
  // The threads' end handling runs on this thread, inside this wait; so may
  // the destruction of this object, which alive then reports.
  MainThread& main = main_;
  while (*alive && host_ && host_->ThreadCount() != 0)
    main.ProcessPending(std::chrono::milliseconds(10));
  return *alive;
}

void ClientConnection::Teardown() {
  host_.reset();
  sock_.reset();
}

void ClientConnection::OnClientEnd(GuesProc* proc) {
  const auto alive = alive_;
  ending_ = true;
  connected_ = false;
  if (proc->thread_.joinable()) proc->thread_.join();
  sock_->ReleaseConnection(std::move(proc->conn));
  delete proc;
  client_ = nullptr;
  sock_->CloseListener();
  if (host_) {
    // Also ends connections that never logged in, and every connection when
    // the host's own login was refused: otherwise their threads would keep
    // the wait below from ending.
    host_->ShutdownAll();
    if (!WaitForHostThreads(alive)) return;
  }
  ending_ = false;
  Teardown();
  lobby_.users.clear();
  view_.UserListChanged();
  SetMenuState(MenuState::NotConnected);
  view_.ConnectionEnded();
}

}  // namespace karune
