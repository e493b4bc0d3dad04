#include "net/Socktcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace karune {

namespace {

// Where the platform has no MSG_NOSIGNAL, SO_NOSIGPIPE on the socket does
// the same job.
#ifdef MSG_NOSIGNAL
constexpr int SendFlags = MSG_NOSIGNAL;
#else
constexpr int SendFlags = 0;
#endif

std::atomic<bool> simulateStartFailure{false};

void SetCloseOnExec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void SetBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

void SetNoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The last IPv4 address of the name's address list (not the first: that is
// the choice both the status bar and Connect rely on).
bool LastAddressOf(const char* name, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr) return false;
  bool found = false;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
      address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
      found = true;
    }
  }
  freeaddrinfo(list);
  return found;
}

std::string_view UpToNul(std::string_view text) {
  const size_t end = text.find('\0');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// Whether the receiver can take every line of the wire bytes (which end in
// CR LF) without giving up on the connection.
bool EveryLineFits(std::string_view wire) {
  size_t start = 0;
  while (start < wire.size()) {
    const size_t end = wire.find("\r\n", start);
    if (end == std::string_view::npos || end - start > static_cast<size_t>(MaxWireLine))
      return false;
    start = end + 2;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- SockDesc

namespace {

// Connections per pump. A new connection takes the pump with the fewest, so
// the users of one host spread over all of them even when other connections
// of the process come and go in between.
std::mutex pumpLoadMutex;
unsigned pumpLoad[SendPump::PumpCount] = {};

// Connections that write directly seldom need their pump and do not count.
unsigned TakePump() {
  std::lock_guard<std::mutex> lock(pumpLoadMutex);
  unsigned best = 0;
  for (unsigned i = 1; i < SendPump::PumpCount; ++i) {
    if (pumpLoad[i] < pumpLoad[best]) best = i;
  }
  ++pumpLoad[best];
  return best;
}

void CountOnPump(unsigned index, bool& counted, bool count) {
  std::lock_guard<std::mutex> lock(pumpLoadMutex);
  if (counted == count) return;
  counted = count;
  if (count) {
    ++pumpLoad[index];
  } else {
    --pumpLoad[index];
  }
}

}  // namespace

SockDesc::SockDesc(int fd) : fd_(fd), pumpIndex_(TakePump()) {
  line_.reserve(LineBufferSize);
#ifdef SO_NOSIGPIPE
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  SetSendTimeout(DefaultSendTimeout);
}

SockDesc::~SockDesc() {
  SendPump::For(this).Forget(this);
  // What is still queued goes out first (an X, say), bounded by the send
  // timeout of the blocking socket.
  std::string rest = std::move(inflight_);
  {
    std::lock_guard<std::mutex> lock(sendMutex_);
    rest += out_;
  }
  if (!rest.empty() && !shutDown_.load()) SendAll(rest.data(), rest.size());
  if (fd_ >= 0) close(fd_);
  CountOnPump(pumpIndex_, countedOnPump_, false);
}

void SockDesc::SetDirectWrites(bool on) {
  directWrites_.store(on);
  CountOnPump(pumpIndex_, countedOnPump_, !on);
}

void SockDesc::SetQueueLimit(size_t bytes) {
  std::lock_guard<std::mutex> lock(sendMutex_);
  queueLimit_ = bytes;
}

bool SockDesc::Enqueue(std::string_view bytes, bool direct) {
  bool schedule = false;
  bool failed = false;
  {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (shutDown_.load() || shutdownWhenSent_) return false;
    if (!pumpHolds_ && (direct || directWrites_.load(std::memory_order_relaxed))) {
      // Nothing ahead of these bytes: write what the socket takes now.
      while (!bytes.empty()) {
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), SendFlags | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
          failed = true;
          bytes = {};
          break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
      }
      if (bytes.empty() && !failed) return true;
    }
    if (!failed && (queueLimit_ == 0 || out_.size() + bytes.size() <= queueLimit_)) {
      out_.append(bytes);
      bytes = {};
      // Already waiting for the pump: it takes everything queued at once.
      schedule = !scheduled_;
      scheduled_ = true;
      pumpHolds_ = true;
    }
  }
  if (failed || !bytes.empty()) {
    // The connection is broken, or the peer has let too much pile up: it is
    // not reading.
    Shutdown();
    return false;
  }
  if (schedule) SendPump::For(this).Schedule(this);
  return true;
}

// ---------------------------------------------------------------- SendPump

SendPump& SendPump::For(const SockDesc* d) {
  // A few pumps share the connections, so one line to many users is written
  // by several threads at once.
  static SendPump pumps[PumpCount];
  return pumps[d->pumpIndex_];
}

SendPump::SendPump() {
  int fds[2];
  if (pipe(fds) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    SetBlocking(wakeRead_, false);
    SetBlocking(wakeWrite_, false);
    SetCloseOnExec(wakeRead_);
    SetCloseOnExec(wakeWrite_);
  }
  thread_ = std::thread([this] { Loop(); });
}

SendPump::~SendPump() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  Wake();
  thread_.join();
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

void SendPump::Wake() {
  // One byte per sleep of the pump is enough; later ones would only cost.
  if (!wakePending_.exchange(true)) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(wakeWrite_, &b, 1);
  }
}

void SendPump::Schedule(SockDesc* d) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.push_back(d);
  }
  Wake();
}

void SendPump::Forget(SockDesc* d) {
  std::unique_lock<std::mutex> lock(mutex_);
  // First let a flush in progress finish: it may put d on the blocked list.
  idle_.wait(lock, [&] { return busy_ != d; });
  ready_.erase(std::remove(ready_.begin(), ready_.end(), d), ready_.end());
  if (d->pumpBlocked_) {
    blocked_.erase(std::remove(blocked_.begin(), blocked_.end(), d), blocked_.end());
    d->pumpBlocked_ = false;
  }
}

// Writes as much of the connection's bytes as the socket takes now. False
// when some must wait for the socket to drain.
bool SendPump::Flush(SockDesc* d) {
  {
    std::lock_guard<std::mutex> lock(d->sendMutex_);
    d->inflight_ += d->out_;
    d->out_.clear();
    d->scheduled_ = false;
  }
  std::string& bytes = d->inflight_;
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n =
        send(d->fd_, bytes.data() + off, bytes.size() - off, SendFlags | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      d->Shutdown();
      bytes.clear();
      std::lock_guard<std::mutex> lock(d->sendMutex_);
      d->pumpHolds_ = d->scheduled_;
      return true;
    }
    off += static_cast<size_t>(n);
  }
  bytes.erase(0, off);
  if (!bytes.empty()) return false;
  bool close = false;
  {
    std::lock_guard<std::mutex> lock(d->sendMutex_);
    close = d->shutdownWhenSent_ && d->out_.empty();
    // Senders may write directly again once nothing of ours is left.
    d->pumpHolds_ = d->scheduled_;
  }
  if (close) d->Shutdown();
  return true;
}

void SendPump::Loop() {
  std::vector<pollfd> fds;
  for (;;) {
    // Everything scheduled, one connection at a time; Forget waits for busy_.
    for (;;) {
      SockDesc* d = nullptr;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        if (ready_.empty()) break;
        d = ready_.front();
        ready_.pop_front();
        busy_ = d;
      }
      const bool done = Flush(d);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = nullptr;
        if (!done && !d->pumpBlocked_) {
          d->pumpBlocked_ = true;
          d->pumpDeadline_ = std::chrono::steady_clock::now() + d->SendTimeout();
          blocked_.push_back(d);
        } else if (done && d->pumpBlocked_) {
          d->pumpBlocked_ = false;
          blocked_.erase(std::remove(blocked_.begin(), blocked_.end(), d), blocked_.end());
        }
      }
      idle_.notify_all();
    }

    // Sleep until woken, or until a blocked socket can take more. The pipe
    // is drained before the flag is cleared, and the flag cleared before
    // ready_ is looked at: a wake-up after the clearing always leaves a byte
    // for poll. (Cleared first, a drain could eat the byte of a wake-up whose
    // connection Forget then took out of ready_, leaving the flag set and the
    // pump asleep for good.)
    char drain[64];
    while (read(wakeRead_, drain, sizeof drain) > 0) {
    }
    wakePending_ = false;
    fds.clear();
    fds.push_back({wakeRead_, POLLIN, 0});
    int timeout = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      for (const SockDesc* b : blocked_) fds.push_back({b->fd_, POLLOUT, 0});
      if (!blocked_.empty()) timeout = 50;
      if (!ready_.empty()) timeout = 0;
    }
    poll(fds.data(), fds.size(), timeout);

    // Blocked sockets that drained get another go; those stuck past their
    // time are given up, so that their readers end.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < blocked_.size();) {
      SockDesc* b = blocked_[i];
      bool writable = false;
      for (size_t k = 1; k < fds.size(); ++k) {
        if (fds[k].fd == b->fd_ && (fds[k].revents & (POLLOUT | POLLERR | POLLHUP)))
          writable = true;
      }
      const bool expired = !writable && now >= b->pumpDeadline_;
      if (!writable && !expired) {
        ++i;
        continue;
      }
      blocked_.erase(blocked_.begin() + static_cast<long>(i));
      b->pumpBlocked_ = false;
      if (writable) {
        ready_.push_back(b);
      } else {
        b->Shutdown();
        b->inflight_.clear();
        std::lock_guard<std::mutex> dl(b->sendMutex_);
        b->out_.clear();
      }
    }
  }
}

bool SockDesc::SetSendBuffer(int bytes) {
  return ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

bool SockDesc::SetSendTimeout(std::chrono::milliseconds timeout) {
  const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 0);
  sendTimeoutMs_ = ms == 0 ? std::numeric_limits<int64_t>::max() / 4 : ms;
  timeval tv{};
  tv.tv_sec = static_cast<decltype(tv.tv_sec)>(ms / 1000);
  tv.tv_usec = static_cast<decltype(tv.tv_usec)>((ms % 1000) * 1000);
  return setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

void SockDesc::ShutdownWhenSent() {
  bool schedule = false;
  {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (shutDown_.load() || shutdownWhenSent_) return;
    shutdownWhenSent_ = true;
    // The pump shuts the connection down once it has written what is queued.
    schedule = !scheduled_;
    scheduled_ = true;
    pumpHolds_ = true;
  }
  if (schedule) SendPump::For(this).Schedule(this);
}

void SockDesc::Shutdown() {
  // The flag first: a reader that wakes from the shutdown must see it even
  // if it still holds complete lines in its buffer.
  if (!shutDown_.exchange(true)) shutdown(fd_, SHUT_RDWR);
}

int SockDesc::ReceiveText(std::string& text, int maximum) {
  text.clear();
  if (readFailed_ || shutDown_.load()) {
    readFailed_ = true;
    return -1;
  }
  // The byte-wise framing below is what defines a line; the buffer only saves
  // system calls. A line is complete as soon as its last two bytes are CR LF,
  // and too long as soon as it fills maximum bytes without being complete.
  for (;;) {
    while (pendingStart_ < pendingEnd_) {
      text.push_back(pending_[pendingStart_++]);
      const size_t n = text.size();
      if (n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n') {
        text.resize(n - 2);
        return static_cast<int>(text.size());
      }
      if (n >= static_cast<size_t>(maximum)) {
        readFailed_ = true;
        return -1;
      }
    }
    pendingStart_ = pendingEnd_ = 0;
    ssize_t got;
    do {
      got = recv(fd_, pending_, sizeof pending_, 0);
    } while (got < 0 && errno == EINTR && !shutDown_.load());
    if (got <= 0 || shutDown_.load()) {
      readFailed_ = true;
      return -1;
    }
    pendingEnd_ = static_cast<int>(got);
  }
}

int SockDesc::ReceiveLine(char* destination, int maximum) {
  if (destination == nullptr || maximum < 1) return -1;
  maximum = std::min(maximum, LineBufferSize);
  if (ReceiveText(line_, maximum) < 0) {
    destination[0] = '\0';
    return -1;
  }
  const std::string_view text = UpToNul(line_);
  std::string converted;
  std::string_view result = text;
  if (recvConvert != nullptr) {
    converted = recvConvert(text);
    result = UpToNul(converted);
  }
  // A conversion that grows the text must still not overrun the caller.
  const size_t length = std::min(result.size(), static_cast<size_t>(maximum - 1));
  std::memcpy(destination, result.data(), length);
  destination[length] = '\0';
  return static_cast<int>(length);
}

int SockDesc::ReceiveLine(std::string& line) {
  char buffer[LineBufferSize];
  const int length = ReceiveLine(buffer, LineBufferSize);
  line.assign(buffer, length < 0 ? 0 : static_cast<size_t>(length));
  return length;
}

bool SockDesc::SendAll(const char* bytes, size_t length) {
  // The send timeout bounds each call, so a peer that stops reading makes one
  // fail. What is left then is a half-sent line that no retry could repair,
  // so the connection is given up and its reader ends.
  while (length > 0) {
    const ssize_t sent = send(fd_, bytes, length, SendFlags);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      Shutdown();
      return false;
    }
    bytes += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

std::string SockDesc::PrepareLine(Conversion convert, std::string_view text) {
  text = UpToNul(text);
  std::string wire = convert != nullptr ? convert(text) : std::string(text);
  wire += "\r\n";
  if (!EveryLineFits(wire)) wire.clear();
  return wire;
}

bool SockDesc::SendLine(std::string_view text) {
  return SendPrepared(PrepareLine(sendConvert, text));
}

bool SockDesc::SendPrepared(std::string_view wire, bool direct) {
  if (wire.empty()) return false;
  return Enqueue(wire, direct);
}

void SockDesc::SendRaw(const char* bytes, int length) {
  if (bytes == nullptr || length < 0) return;
  const size_t n = length == 0 ? std::strlen(bytes) : static_cast<size_t>(length);
  Enqueue(std::string_view(bytes, n));
}

// ----------------------------------------------------------------- SockTCP

void SockTCP::SimulateStartFailure(bool fail) {
  simulateStartFailure.store(fail);
}

SockTCP::SockTCP() {
  if (simulateStartFailure.load()) throw std::runtime_error("Winsock 1.1 err");
  started = true;

  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0) {
    name[sizeof name - 1] = '\0';
    hostName = name;
    in_addr address{};
    char dotted[INET_ADDRSTRLEN] = {};
    if (LastAddressOf(name, address) && inet_ntop(AF_INET, &address, dotted, sizeof dotted)) {
      localAddress = dotted;
    }
  }
}

SockTCP::~SockTCP() {
  CloseListener();
  if (listenFd_ >= 0) close(listenFd_);
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
  started = false;
}

int SockTCP::Listen(int port) {
  if (listenFd_ >= 0 || port < 0 || port > 65535) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  SetCloseOnExec(fd);
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  int pipeFds[2] = {-1, -1};
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0 || pipe(pipeFds) != 0) {
    close(fd);
    return -1;
  }
  // Accept polls, so a connection that vanishes between poll and accept must
  // not leave it blocked: the listener is non-blocking, accepted sockets are not.
  SetBlocking(fd, false);
  for (const int p : pipeFds) {
    SetCloseOnExec(p);
    SetBlocking(p, false);
  }
  listenFd_ = fd;
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  listenerClosed_.store(false);
  return 0;
}

int SockTCP::ListenPort() const {
  if (listenFd_ < 0) return -1;
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  return ntohs(address.sin_port);
}

std::unique_ptr<SockDesc> SockTCP::Accept() {
  if (listenFd_ < 0) return nullptr;
  for (;;) {
    if (listenerClosed_.load()) return nullptr;
    pollfd waits[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    const int ready = poll(waits, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (listenerClosed_.load() || waits[1].revents != 0) return nullptr;
    if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0) return nullptr;
    if ((waits[0].revents & POLLIN) == 0) continue;
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) {
      // The pending connection went away before we took it; wait again.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED ||
          errno == EPROTO) {
        continue;
      }
      return nullptr;
    }
    SetCloseOnExec(fd);
    SetBlocking(fd, true);
    SetNoDelay(fd);
    return std::make_unique<SockDesc>(fd);
  }
}

std::unique_ptr<SockDesc> SockTCP::Connect(const std::string& address, int port) {
  if (port < 0 || port > 65535) return nullptr;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  if (!LastAddressOf(address.c_str(), target.sin_addr) &&
      inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
    return nullptr;
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return nullptr;
  SetCloseOnExec(fd);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    close(fd);
    return nullptr;
  }
  SetNoDelay(fd);
  return std::make_unique<SockDesc>(fd);
}

void SockTCP::ReleaseConnection(std::unique_ptr<SockDesc> connection) {
  connection.reset();
}

void SockTCP::CloseListener() {
  if (listenFd_ < 0 || listenerClosed_.exchange(true)) return;
  // The byte stays in the pipe, so every waiter, present or later, wakes.
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = write(wakeWrite_, &wake, 1);
  // Refuse further connections now instead of queueing them until release.
  shutdown(listenFd_, SHUT_RDWR);
}

}  // namespace karune
