#include "host/Hostunit.h"

#include <algorithm>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "net/Catalogue.h"
#include "net/Sjis.h"
#include "settings/ConnectError.h"

namespace karune {

namespace {

bool IsControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  // Never the second byte of a Shift-JIS character, which is 0x40 or more
  // and never 0x7f: testing single bytes is enough.
  return b < 0x20 || b == 0x7f;
}

}  // namespace

bool HandleAllowed(std::string_view handle) {
  return CheckHandle(handle).ok();
}

std::string PlainChatText(std::string_view text) {
  std::string out(text);
  std::replace_if(out.begin(), out.end(), IsControl, ' ');
  return out;
}

HostProc::HostProc(HostServer& server, std::shared_ptr<SockDesc> c, uint64_t acceptOrder)
    : conn(std::move(c)),
      server_(server),
      acceptOrder_(acceptOrder),
      peer_(conn->PeerAddress()),
      acceptedAt_(std::chrono::steady_clock::now()),
      lineTokens_(server.limits_.burstLines),
      byteTokens_(server.limits_.burstBytes),
      refilled_(acceptedAt_) {
  line[0] = '\0';
}

bool HostProc::Charge(size_t bytes) {
  const HostLimits& l = server_.limits_;
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - refilled_).count();
  refilled_ = now;
  lineTokens_ = std::min(l.burstLines, lineTokens_ + seconds * l.linesPerSecond) - 1;
  byteTokens_ =
      std::min(l.burstBytes, byteTokens_ + seconds * l.bytesPerSecond) - static_cast<double>(bytes);
  return lineTokens_ >= 0 && byteTokens_ >= 0;
}

HostProc::~HostProc() {
  if (thread_.joinable()) thread_.join();
}

void HostProc::Run() {
  // The login line is in line already: the door read it.
  if (OnLogin()) {
    int length;
    while ((length = conn->ReceiveLine(line, LineBufferSize)) >= 0) {
      const char kind = line[0];
      // The wire bytes of the line were at least the converted ones.
      const size_t bytes = static_cast<size_t>(length) + 2;
      if (kind == 'E' || kind == 'J' || kind == 'P' || kind == 'T') {
        // A relayed move costs nothing: the game paces those.
        if (!OnGameLine() && !Charge(bytes)) break;
        continue;
      }
      if (!Charge(bytes)) break;
      switch (kind) {
        case 'C':
          OnChat();
          break;
        case '?':
          OnScoreQuery();
          break;
        default:  // a second L among them: the registered handle never changes
          break;
      }
    }
  }
  server_.main_.Post([&server = server_, this, alive = std::weak_ptr<char>(server_.alive_)] {
    if (!alive.expired()) server.OnLeave(this);
  });
}

bool HostProc::OnLogin() {
  const std::string_view received(line);
  const std::string_view h = line::TextField(received);
  if (!HandleAllowed(h)) {
    conn->SendLine(line::Refused());
    return false;
  }
  std::lock_guard<std::mutex> logLock(server_.log_.mutex);
  UserCTL::Login login = server_.registry_.LogIn(this, h, acceptOrder_);
  if (login == UserCTL::Login::Taken) {
    // A stand-in gives its seat back to a login with its handle; a human
    // is never displaced.
    if (HostProc* holder = server_.SeatedStandIn(std::string(h))) {
      server_.Displace(*holder, true);
      login = server_.registry_.LogIn(this, h, acceptOrder_);
    }
  }
  switch (login) {
    case UserCTL::Login::In:
      registered_ = true;
      break;
    case UserCTL::Login::Taken:
      server_.StandInRefused(*this);
      conn->SendLine(line::Refused());
      return false;
    case UserCTL::Login::Full:
      // Every place is taken: closed without a word, the handle is not at fault.
      return false;
  }
  // The host's own copy reads every line on its main thread, which may be
  // busy animating; what others send must never cut the host off from
  // itself, so instead of dropping it the senders of chat wait for it.
  if (h == server_.ownHandle_ && peer_ == "127.0.0.1") {
    conn->ThrottleSendersAt(server_.limits_.ownRoom);
  }
  type_ulist users;
  server_.registry_.Snapshot(users);
  for (int i = 0; i < users.count; ++i) {
    if (users.conn[static_cast<size_t>(i)] != conn)
      users.conn[static_cast<size_t>(i)]->SendLine(received);
  }
  for (int i = 0; i < users.count; ++i)
    conn->SendLine(line::Login(users.handle[static_cast<size_t>(i)]));
  ReplayGameLog();
  server_.SeatLoggedIn(*this);
  return true;
}

void HostProc::ReplayGameLog() {
  const GameLog& log = server_.log_;
  if (!log.referee.gameRunning.load()) return;
  const size_t n = std::min<size_t>(log.bytes.size(), LineBufferSize);
  if (n < 2) return;
  conn->SendLine(sjis::CutToBytes(log.bytes, n - 2));
}

void HostProc::OnChat() {
  const std::string relayed =
      line::FitLine(line::RelayedChat(handle, ""), PlainChatText(line::TextField(line)));
  const std::string wire = SockDesc::PrepareLine(SjisToJis, relayed);
  type_ulist users;
  server_.registry_.Snapshot(users);
  for (int i = 0; i < users.count; ++i) {
    if (users.handle[static_cast<size_t>(i)] == handle) continue;
    SockDesc& to = *users.conn[static_cast<size_t>(i)];
    // Only the host's own connection makes us wait here; this thread stops
    // reading its sender meanwhile. No lock is held.
    if (to.WaitForRoom(wire.size())) to.SendPrepared(wire);
  }
}

bool HostProc::OnGameLine() {
  const std::string_view l(line);
  GameLog& log = server_.log_;
  // The line takes its place in every queue under the log's lock, so every
  // user gets the log's order; the writes and wake-ups wait for the lock's
  // release (the batch closes after it), so the next mover's line does not.
  // The snapshot outlives the batch: it keeps the connections.
  type_ulist users;
  SendBatch batch;
  std::lock_guard<std::mutex> logLock(log.mutex);
  // A stand-in whose seat was taken back: its move came too late.
  if (displaced_) return false;
  GameState& ref = log.referee;
  const char kind = l[0];
  if (kind == 'E') {
    // Only the host's own user stops a game.
    if (handle != server_.ownHandle_) return false;
  } else {
    // A move only from the player to move, and only one that fits the game.
    if (!ref.gameRunning.load() || !ref.players) return false;
    if ((*ref.players)[ref.turn].name != handle) return false;
    const std::optional<Move> m = line::ReadMove(l);
    if (!m || !ref.MoveFits(*m)) return false;
  }
  // The referee moves on first, so that the next to move is known, and so
  // that the scores of a game that this line ends are registered before
  // anybody can see the line and ask for them.
  const bool wasRunning = ref.gameRunning.load();
  line::ApplyGameLine(ref, l);
  const bool ended = wasRunning && !ref.gameRunning.load();
  std::vector<std::string_view> ahead;
  if (ref.gameRunning.load() && ref.players) {
    const CardPlayer& seats = *ref.players;
    for (int k = 0; k < seats.count; ++k) {
      const int seat = (ref.turn + k) % seats.count;
      if (seats[seat].active) ahead.push_back(seats[seat].name);
    }
  }
  server_.registry_.Snapshot(users);
  server_.SendToAll(users, SockDesc::PrepareLine(SjisToJis, l), ahead, HostServer::RelayDirect);
  if (ended || ref.gameRunning.load()) {
    log.bytes += l;
    log.bytes += "\r\n";
  }
  if (ended) server_.ReleaseGameOnHost();
  return true;
}

void HostProc::OnScoreQuery() {
  type_ulist users;
  server_.registry_.Snapshot(users);
  for (int i = 0; i < users.count; ++i) {
    conn->SendLine(line::ScoreAnswer(i, users.score[static_cast<size_t>(i)],
                                     users.handle[static_cast<size_t>(i)]));
  }
}

void HostServer::OnLeave(HostProc* proc) {
  {
    // Under the log's lock, as a login is: a stand-in is either displaced
    // by its player's login or leaves here, never both.
    std::lock_guard<std::mutex> logLock(log_.mutex);
    const bool counts = proc->loggedIn && !proc->displaced_;
    const bool hostLeaving = counts && proc->handle == ownHandle_;
    if (counts) {
      type_ulist users;
      registry_.Snapshot(users);
      const std::string left = line::Left(proc->handle);
      for (int i = 0; i < users.count; ++i) {
        if (users.handle[static_cast<size_t>(i)] == proc->handle) continue;
        if (hostLeaving) {
          // What was relayed to them before still reaches them.
          users.conn[static_cast<size_t>(i)]->ShutdownWhenSent();
        } else {
          users.conn[static_cast<size_t>(i)]->SendLine(left);
        }
      }
    }
    if (proc->registered_) registry_.Remove(proc);
    if (hostLeaving) {
      hostLeft_ = true;
      EndStandIns(false);
    } else if (counts) {
      for (auto it = standIns_.begin(); it != standIns_.end(); ++it) {
        if (it->proc != proc) continue;
        const std::string h = it->handle;
        const int seat = OpenSeatOf(h);
        Forget(it);
        Tell([h, seat](const StandInHooks& hooks) {
          if (hooks.changed) hooks.changed(h, seat, false, false);
          if (hooks.stop) hooks.stop(h);
        });
        break;
      }
      SeatLeft(proc->handle);
    }
  }
  std::unique_ptr<HostProc> owned;
  {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    for (auto it = procs_.begin(); it != procs_.end(); ++it) {
      if (it->get() == proc) {
        owned = std::move(*it);
        procs_.erase(it);
        break;
      }
    }
  }
  // Joins the thread, which has posted this as its last step, and closes the
  // connection once no broadcast holds it any more.
  owned.reset();
}

HostServer::HostServer(SockTCP& sock, UserCTL& registry, MainThread& main, std::string ownHandle,
                       HostLimits limits)
    : sock_(sock),
      registry_(registry),
      main_(main),
      ownHandle_(std::move(ownHandle)),
      limits_(limits) {
#if defined(__GLIBC__)
  // The host's threads are many and mostly idle; with an allocator arena
  // for each of them, every arena would keep what a burst of traffic left
  // in it. Set before the connection threads exist; it holds for the process.
  static std::once_flag arenas;
  std::call_once(arenas, [] { mallopt(M_ARENA_MAX, 2); });
#endif
  // Called by the referee's EndGame, with its final seats, log lock held.
  log_.referee.onGameEnd = [this](const GameState& g) { StoreGameScores(*g.players); };
}

HostServer::~HostServer() {
  // Normally every thread has ended and been released by now; if not, they
  // are ended here, and their end handling still posted finds us gone.
  ShutdownAll();
  sock_.CloseListener();
  if (acceptThread_.joinable()) acceptThread_.join();
  std::list<std::unique_ptr<HostProc>> rest;
  {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    rest.swap(procs_);
  }
  for (auto& p : rest) {
    if (p->thread_.joinable()) p->thread_.join();
    if (p->registered_) registry_.Remove(p.get());
  }
  rest.clear();
}

void HostServer::StartAccepting() {
  std::lock_guard<std::mutex> lock(threadsMutex_);
  if (acceptRunning_ || acceptThread_.joinable()) return;
  acceptRunning_ = true;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

int HostServer::ThreadCount() {
  std::lock_guard<std::mutex> lock(threadsMutex_);
  return static_cast<int>(procs_.size()) + (acceptRunning_ ? 1 : 0);
}

int HostServer::ConnectionCount() {
  std::lock_guard<std::mutex> lock(threadsMutex_);
  return static_cast<int>(procs_.size()) + waitingCount_.load();
}

void HostServer::AcceptLoop() {
  // The wait is cut short now and then to close the connections whose login
  // is overdue.
  auto tick = std::clamp(limits_.loginTimeout / 5, std::chrono::milliseconds(5),
                         std::chrono::milliseconds(250));
  // And often enough that the heartbeat comes at most half its interval late.
  if (limits_.heartbeat.count() > 0)
    tick = std::clamp(limits_.heartbeat / 2, std::chrono::milliseconds(5), tick);
  // And a stand-in's grace is over at most a quarter of it late.
  if (standInHooks_.grace && standInHooks_.grace->count() > 0)
    tick = std::clamp(*standInHooks_.grace / 4, std::chrono::milliseconds(5), tick);
  auto trimmed = std::chrono::steady_clock::now();
  auto beaten = trimmed;
  std::vector<pollfd> watch;
  for (;;) {
    watch.clear();
    for (const auto& w : waiting_) watch.push_back({w->conn->fd(), POLLIN, 0});
    bool closed = false;
    std::unique_ptr<SockDesc> accepted = sock_.Accept(tick, closed, watch);
    if (closed) break;
    const auto now = std::chrono::steady_clock::now();
    size_t i = 0;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++i) {
      Door door = watch[i].revents != 0 ? AtTheDoor(**it) : Door::Wait;
      if (door == Door::Wait && (shuttingDown_ || now - (*it)->acceptedAt_ >= limits_.loginTimeout))
        door = Door::Close;
      if (door == Door::Wait) {
        ++it;
        continue;
      }
      std::unique_ptr<HostProc> proc = std::move(*it);
      it = waiting_.erase(it);
      --waitingCount_;
      if (door == Door::LogIn) LetIn(std::move(proc));
    }
    if (accepted) Admit(std::move(accepted));
    AskForDueStandIns();
    if (limits_.heartbeat.count() > 0 && now - beaten >= tick) {
      beaten = now;
      SendHeartbeats();
    }
    if (now - trimmed >= TrimEvery) {
      trimmed = now;
      GiveBackFreedMemory();
    }
  }
  waiting_.clear();
  waitingCount_ = 0;
  main_.Post([this, alive = std::weak_ptr<char>(alive_)] {
    if (alive.expired()) return;
    acceptThread_.join();
    std::lock_guard<std::mutex> lock(threadsMutex_);
    acceptRunning_ = false;
  });
}

HostServer::Door HostServer::AtTheDoor(HostProc& proc) {
  // Lines other than the login are read and dropped here, in the flood rule.
  for (;;) {
    const int ready = proc.conn->Prefetch();
    if (ready < 0) return Door::Close;
    if (ready == 0) return Door::Wait;
    const int length = proc.conn->ReceiveLine(proc.line, LineBufferSize);
    if (length < 0 || !proc.Charge(static_cast<size_t>(length) + 2)) return Door::Close;
    if (proc.line[0] == 'L') return Door::LogIn;
  }
}

void HostServer::LetIn(std::unique_ptr<HostProc> proc) {
  std::lock_guard<std::mutex> lock(threadsMutex_);
  if (shuttingDown_) return;
  HostProc* p = proc.get();
  procs_.push_back(std::move(proc));
  p->thread_ = std::thread([p] { p->Run(); });
}

void HostServer::GiveBackFreedMemory() {
#if defined(__GLIBC__)
  // The allocator keeps what a burst of traffic freed (the queues of a chat
  // flood, say) for later unless told otherwise.
  malloc_trim(0);
#endif
}

void HostServer::SendHeartbeats() {
  type_ulist users;
  registry_.Snapshot(users);
  for (int i = 0; i < users.count; ++i)
    users.conn[static_cast<size_t>(i)]->SendHeartbeat(limits_.heartbeat);
}

void HostServer::Admit(std::unique_ptr<SockDesc> accepted) {
  // Accepted just as the host ended every connection: nobody else would end it.
  if (shuttingDown_) return;
  auto proc = std::make_unique<HostProc>(*this, std::shared_ptr<SockDesc>(std::move(accepted)),
                                         ++accepted_);
  SockDesc& conn = *proc->conn;
  conn.recvConvert = JisToSjis;
  conn.sendConvert = SjisToJis;
  conn.SetSendTimeout(SendTimeout);
  conn.SetSendBuffer(SendBuffer);
  conn.SetQueueLimit(limits_.queueLimit);
  conn.SetLinkTimers(limits_.links);
  // Full: the oldest waiting one of the same address goes, else the oldest
  // of all. Only a connection that waits longer than the newcomers of its
  // address take to fill its share is in danger, and a client sends its
  // login at once.
  int fromPeer = 0;
  for (const auto& w : waiting_) fromPeer += w->peer_ == proc->peer_;
  auto victim = waiting_.end();
  if (fromPeer >= limits_.maxPendingPerPeer) {
    victim = std::find_if(waiting_.begin(), waiting_.end(),
                          [&](const auto& w) { return w->peer_ == proc->peer_; });
  } else if (static_cast<int>(waiting_.size()) >= limits_.maxPending) {
    victim = waiting_.begin();
  }
  if (victim != waiting_.end()) {
    waiting_.erase(victim);
    --waitingCount_;
  }
  waiting_.push_back(std::move(proc));
  ++waitingCount_;
}

int HostServer::PendingCount() {
  return waitingCount_.load();
}

void HostServer::SendToAll(const type_ulist& users, std::string_view wire,
                           const std::vector<std::string_view>& ahead, size_t direct) {
  std::array<bool, MaxUsers> sent{};
  for (size_t k = 0; k < ahead.size(); ++k) {
    for (int i = 0; i < users.count; ++i) {
      const auto u = static_cast<size_t>(i);
      if (!sent[u] && users.handle[u] == ahead[k]) {
        users.conn[u]->SendPrepared(wire, k < direct);
        sent[u] = true;
        break;
      }
    }
  }
  for (int i = 0; i < users.count; ++i) {
    if (!sent[static_cast<size_t>(i)]) users.conn[static_cast<size_t>(i)]->SendPrepared(wire);
  }
}

void HostServer::StartGame(const std::vector<std::string>& handles, DeckSource& source) {
  CardPlayer seats;
  for (const auto& h : handles) seats.AddPlayer(h);
  seats.ShuffleSeats(source.random);
  source.deck.Shuffle(source.random);
  // As for a relayed move: queued under the lock, written after it.
  type_ulist users;
  SendBatch batch;
  std::lock_guard<std::mutex> logLock(log_.mutex);
  gameOfLog_ = ++gamesStarted_;
  log_.bytes.clear();
  EndStandIns(true);

  registry_.Snapshot(users);
  std::vector<std::string> lines;
  for (int i = 0; i < seats.count; ++i) {
    int score = 0;
    for (int u = 0; u < users.count; ++u) {
      if (users.handle[static_cast<size_t>(u)] == seats[i].name) {
        score = users.score[static_cast<size_t>(u)];
        break;
      }
    }
    lines.push_back(line::Seat(i, score, seats[i].name));
  }
  lines.push_back(line::Deal(source.deck));
  // One write per user for all of them: each line's wire form is complete in
  // itself (back to single bytes before its CR LF), so the bytes are those
  // of separate sends.
  std::string wire;
  for (const auto& l : lines) {
    log_.bytes += l;
    log_.bytes += "\r\n";
    wire += SockDesc::PrepareLine(SjisToJis, l);
    line::ApplyGameLine(log_.referee, l);
  }
  SendToAll(users, wire);
}

void HostServer::StoreGameScores(const CardPlayer& seats) {
  for (int i = 0; i < seats.count; ++i) registry_.SetScore(seats[i].name, seats[i].score);
}

void HostServer::ReleaseGameOnHost() {
  // A stand-in never stays to watch or into the next game; its leave comes
  // after the game's last line.
  EndStandIns(true);
  log_.lastGame = std::move(log_.bytes);
  log_.bytes = std::string();
  // Posted behind the lines already handed to the main thread; a game
  // started meanwhile keeps its menus.
  main_.Post([this, game = gameOfLog_, alive = std::weak_ptr<char>(alive_)] {
    if (alive.expired() || game != gamesStarted_) return;
    if (onGameReleased) onGameReleased();
  });
}

void HostServer::ShutdownAll() {
  std::lock_guard<std::mutex> lock(threadsMutex_);
  // The door closes those waiting on its next round.
  shuttingDown_ = true;
  for (const auto& p : procs_) p->conn->ShutdownWhenSent();
}

bool HostServer::GameInProgress() {
  std::lock_guard<std::mutex> logLock(log_.mutex);
  return log_.referee.gameRunning.load() != 0;
}

std::string HostServer::GameLogBytes() {
  std::lock_guard<std::mutex> logLock(log_.mutex);
  return log_.bytes;
}

std::vector<std::string> HostServer::StandInHandles() {
  std::lock_guard<std::mutex> logLock(log_.mutex);
  std::vector<std::string> out;
  for (const StandInSeat& s : standIns_) {
    if (s.state == StandInSeat::State::Seated) out.push_back(s.handle);
  }
  return out;
}

int HostServer::OpenSeatOf(const std::string& handle) const {
  const GameState& ref = log_.referee;
  if (!ref.gameRunning.load() || !ref.players) return -1;
  const CardPlayer& seats = *ref.players;
  for (int i = 0; i < seats.count; ++i) {
    if (seats[i].name == handle && seats[i].active) return i;
  }
  return -1;
}

void HostServer::Tell(std::function<void(const StandInHooks&)> call) {
  main_.Post([this, call = std::move(call), alive = std::weak_ptr<char>(alive_)] {
    if (!alive.expired()) call(standInHooks_);
  });
}

void HostServer::Forget(std::vector<StandInSeat>::iterator it) {
  if (it->state == StandInSeat::State::Grace) --graceWaiting_;
  standIns_.erase(it);
}

void HostServer::SeatLeft(const std::string& handle) {
  if (!standInHooks_.grace || !standInHooks_.start || hostLeft_ || shuttingDown_) return;
  if (handle == ownHandle_ || OpenSeatOf(handle) < 0) return;
  for (const StandInSeat& s : standIns_) {
    if (s.handle == handle) return;
  }
  StandInSeat seat;
  seat.handle = handle;
  seat.due = std::chrono::steady_clock::now() + *standInHooks_.grace;
  if (standInHooks_.grace->count() > 0) {
    standIns_.push_back(std::move(seat));
    ++graceWaiting_;
    return;
  }
  seat.state = StandInSeat::State::Asked;
  standIns_.push_back(std::move(seat));
  AskFor(handle);
}

void HostServer::AskFor(const std::string& handle) {
  // Still wanted when the main thread comes to it: the player may be back.
  main_.Post([this, handle, alive = std::weak_ptr<char>(alive_)] {
    if (alive.expired()) return;
    bool asked = false;
    {
      std::lock_guard<std::mutex> logLock(log_.mutex);
      for (const StandInSeat& s : standIns_)
        asked = asked || (s.handle == handle && s.state == StandInSeat::State::Asked);
    }
    if (asked && standInHooks_.start) standInHooks_.start(handle);
  });
}

void HostServer::AskForDueStandIns() {
  if (graceWaiting_.load() == 0) return;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> logLock(log_.mutex);
  for (auto it = standIns_.begin(); it != standIns_.end();) {
    if (it->state != StandInSeat::State::Grace || it->due > now) {
      ++it;
      continue;
    }
    --graceWaiting_;
    if (hostLeft_ || shuttingDown_ || OpenSeatOf(it->handle) < 0) {
      it = standIns_.erase(it);
      continue;
    }
    it->state = StandInSeat::State::Asked;
    AskFor(it->handle);
    ++it;
  }
}

void HostServer::SeatLoggedIn(HostProc& proc) {
  for (auto it = standIns_.begin(); it != standIns_.end(); ++it) {
    if (it->handle != proc.handle) continue;
    // Only the one asked for comes from this machine; a racer from here
    // with the handle is no worse than its player taking the seat back.
    if (it->state == StandInSeat::State::Asked && proc.peer_ == "127.0.0.1") {
      it->state = StandInSeat::State::Seated;
      it->proc = &proc;
      Tell([h = proc.handle, seat = OpenSeatOf(proc.handle)](const StandInHooks& hooks) {
        if (hooks.changed) hooks.changed(h, seat, true, false);
      });
      return;
    }
    // The player is back before the stand-in: none is needed. One already
    // asked for keeps its place: it is refused while the player is here,
    // and takes the seat if the player has gone again by then.
    if (it->state == StandInSeat::State::Grace) Forget(it);
    return;
  }
}

void HostServer::StandInRefused(HostProc& proc) {
  if (proc.peer_ != "127.0.0.1") return;
  const std::string h(line::TextField(proc.line));
  for (auto it = standIns_.begin(); it != standIns_.end(); ++it) {
    if (it->handle == h && it->state == StandInSeat::State::Asked) {
      Forget(it);
      Tell([h](const StandInHooks& hooks) {
        if (hooks.stop) hooks.stop(h);
      });
      return;
    }
  }
}

HostProc* HostServer::SeatedStandIn(const std::string& handle) {
  for (const StandInSeat& s : standIns_) {
    if (s.handle == handle && s.state == StandInSeat::State::Seated) return s.proc;
  }
  return nullptr;
}

void HostServer::Displace(HostProc& standIn, bool returned) {
  standIn.displaced_ = true;
  registry_.Remove(&standIn);
  type_ulist users;
  registry_.Snapshot(users);
  const std::string left = line::Left(standIn.handle);
  for (int i = 0; i < users.count; ++i) users.conn[static_cast<size_t>(i)]->SendLine(left);
  standIn.conn->ShutdownWhenSent();
  const std::string h = standIn.handle;
  const int seat = OpenSeatOf(h);
  for (auto it = standIns_.begin(); it != standIns_.end(); ++it) {
    if (it->proc == &standIn) {
      Forget(it);
      break;
    }
  }
  Tell([h, seat, returned](const StandInHooks& hooks) {
    if (hooks.changed) hooks.changed(h, seat, false, returned);
    if (hooks.stop) hooks.stop(h);
  });
}

void HostServer::EndStandIns(bool displace) {
  while (!standIns_.empty()) {
    StandInSeat& s = standIns_.front();
    if (displace && s.proc) {
      Displace(*s.proc, false);
      continue;
    }
    const std::string h = s.handle;
    const bool seated = s.proc != nullptr;
    const bool asked = s.state != StandInSeat::State::Grace;
    const int seat = OpenSeatOf(h);
    Forget(standIns_.begin());
    Tell([h, seat, seated, asked](const StandInHooks& hooks) {
      if (seated && hooks.changed) hooks.changed(h, seat, false, false);
      if (asked && hooks.stop) hooks.stop(h);
    });
  }
}

std::string HostServer::LastGameLog() {
  std::lock_guard<std::mutex> logLock(log_.mutex);
  return log_.lastGame;
}

}  // namespace karune
