/*
 * Implements the TCP side of the line transport: opening the listener, accepting or adopting
 * sockets, and wrapping each in a connection object that frames incoming lines and queues outgoing
 * ones. SockTCP holds the listening socket, a self-pipe and the send pumps; each SockDesc it makes
 * owns one descriptor and hands its bytes to those pumps. Incoming data goes through the line
 * reader into line_ and is converted on delivery, while outgoing text is converted first and then
 * queued. Listen must come before Accept, and CloseListener sets a flag and writes to the pipe so
 * that threads blocked in poll return.
 */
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
#include <stdexcept>
#include <thread>

#include "net/Connector.h"

namespace karune {

namespace {

// Process-wide test switches, shared by every SockTCP: this one is read at construction, the next
// at each Listen. They are atomic because a test may flip them while other threads run.
std::atomic<bool> simulateStartFailure{false};
std::atomic<bool> simulateNoIPv6{false};

// Ors the flag into the current ones, so other descriptor flags survive. Without it a program
// started by exec would inherit the descriptor and keep the connection or port open.
void SetCloseOnExec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void SetBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

// Turns off Nagle's algorithm, which would hold back a short line while earlier data is
// unacknowledged.
void SetNoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The steady clock never jumps when the wall clock is set, so differences between two readings are
// true elapsed time. A plain integer also fits the atomic in SockDesc.
int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The last IPv4 address of the name's address list (not the first: that is
// the choice the status bar relies on).
bool LastAddressOf(const char* name, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr) return false;
  bool found = false;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
      // No break here: each later entry overwrites the earlier one, so a list of A, B, C leaves C.
      address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
      found = true;
    }
  }
  freeaddrinfo(list);
  return found;
}

// A dual-stack listener sees IPv4 peers as ::ffff:a.b.c.d; they are shown and
// compared in the dotted form an IPv4-only listener gives.
std::string AddressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    if (inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) == nullptr) return {};
    return text;
  }
  if (address.ss_family != AF_INET6) return {};
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
  if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
    in_addr v4{};
    // In a mapped address the last 4 of the 16 bytes are the IPv4 address, already in network
    // order, so they can be copied as they stand.
    std::memcpy(&v4, v6.sin6_addr.s6_addr + 12, sizeof v4);
    if (inet_ntop(AF_INET, &v4, text, sizeof text) == nullptr) return {};
    return text;
  }
  if (inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) == nullptr) return {};
  return text;
}

// A socket bound to the address on its port with SO_REUSEADDR, or -1 with
// errno telling why.
int BindTo(const sockaddr* address, socklen_t size, bool dualStack) {
  const int fd = socket(address->sa_family, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  SetCloseOnExec(fd);
  const int on = 1;
  const int off = 0;
  // These options have to be set before bind to take effect on it. IPV6_V6ONLY is cleared
  // explicitly because its default is a system setting, and with it on the socket would refuse
  // IPv4 peers.
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      (dualStack && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) ||
      bind(fd, address, size) != 0) {
    // close may change errno, and BindAny reads it to decide whether to fall back to IPv4.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Every local address on the port: IPv6 and IPv4 on one dual-stack socket,
// or IPv4 alone where the system has no IPv6.
int BindAny(int port, bool noIPv6) {
  if (!noIPv6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    // Only a missing IPv6 leads on to the IPv4 attempt. Any other failure, such as EADDRINUSE, is
    // returned as -1 at once.
    const int fd = BindTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, true);
    // No IPv6 in the kernel, or switched off so that :: is no local address.
    if (fd >= 0 || (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL)) return fd;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return BindTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, false);
}

}  // namespace

// ---------------------------------------------------------------- SockDesc

SockDesc::SockDesc(int fd, SendPumps& pumps) : fd_(fd), send_(fd, pumps), lastQueued_(SteadyNow()) {
  line_.reserve(LineBufferSize);
#ifdef SO_NOSIGPIPE
  // Where the platform has this option, writing to a connection the peer has closed gives an error
  // instead of raising SIGPIPE, which by default ends the process.
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  SetSendTimeout(DefaultSendTimeout);
}

SockDesc::~SockDesc() {
  // The send queue was given the same descriptor, so it lets go before the close. In the other
  // order it could be left holding a number the system has already reused for another socket.
  send_.Release();
  if (fd_ >= 0) close(fd_);
}

void SockDesc::SetDirectWrites(bool on) {
  send_.SetDirectWrites(on);
}

void SockDesc::SetQueueLimit(size_t bytes) {
  send_.SetQueueLimit(bytes);
}

bool SockDesc::SetSendBuffer(int bytes) {
  return ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

// The limit is set twice, in the send queue and on the socket itself. For the socket a negative
// value becomes 0, which means no timeout; 1500 ms becomes tv_sec 1 and tv_usec 500000.
bool SockDesc::SetSendTimeout(std::chrono::milliseconds timeout) {
  send_.SetSendTimeout(timeout);
  const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 0);
  timeval tv{};
  tv.tv_sec = static_cast<decltype(tv.tv_sec)>(ms / 1000);
  tv.tv_usec = static_cast<decltype(tv.tv_usec)>((ms % 1000) * 1000);
  return setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool SockDesc::SetLinkTimers(const LinkTimers& timers) {
  const int on = 1;
  // Idle, interval and count are raised to at least 1, since the kernel rejects 0 for them. With
  // the defaults a silent link is given up after about 10 + 5 * 3 = 25 seconds.
  const int idle = static_cast<int>(std::max<std::chrono::seconds::rep>(timers.idle.count(), 1));
  const int interval =
      static_cast<int>(std::max<std::chrono::seconds::rep>(timers.interval.count(), 1));
  const int count = std::max(timers.count, 1);
  const auto userTimeout = static_cast<unsigned>(
      std::max<std::chrono::milliseconds::rep>(timers.userTimeout.count(), 0));
  bool ok = setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
  // "&& ok" stands last so that each option is still tried after an earlier one was refused.
  ok = setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 && ok;
  ok = setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 && ok;
  ok = setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0 && ok;
  ok = setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout) == 0 && ok;
  return ok;
}

void SockDesc::NoteSent() {
  // Relaxed order is enough: the stamp is a lone value and no other data is published through it.
  lastQueued_.store(SteadyNow(), std::memory_order_relaxed);
}

bool SockDesc::SendHeartbeat(std::chrono::milliseconds quiet) {
  // Bytes still held for the peer already put the link to the test, so a heartbeat would add
  // nothing.
  if (IsShutDown() || HeldBytes() != 0) return false;
  const auto since = std::chrono::nanoseconds(SteadyNow() - lastQueued_.load());
  if (since < quiet) return false;
  // The heartbeat counts as traffic too, so the next one is due only after another full quiet
  // period.
  NoteSent();
  return send_.Enqueue("\r\n");
}

std::string SockDesc::PeerAddress() const {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
  return AddressText(address);
}

void SockDesc::ShutdownWhenSent() {
  send_.ShutdownWhenSent();
}

void SockDesc::Shutdown() {
  send_.Shutdown();
}

int SockDesc::ReceiveLine(char* destination, int maximum) {
  if (destination == nullptr || maximum < 1) return -1;
  maximum = std::min(maximum, LineBufferSize);
  // The raw line lands in line_ and is converted only on delivery. The shutdown flag goes along so
  // that the reader can tell a local Shutdown.
  if (reader_.Read(fd_, line_, maximum, send_.shutDownFlag()) < 0) {
    // Even on failure the caller gets a valid empty string.
    destination[0] = '\0';
    return -1;
  }
  return DeliverLine(line_, recvConvert, destination, maximum);
}

int SockDesc::ReceiveLine(std::string& line) {
  char buffer[LineBufferSize];
  const int length = ReceiveLine(buffer, LineBufferSize);
  // A failure and an empty line both leave the string empty; only the returned -1 or 0 tells them
  // apart.
  line.assign(buffer, length < 0 ? 0 : static_cast<size_t>(length));
  return length;
}

std::string SockDesc::PrepareLine(Conversion convert, std::string_view text) {
  return WireLine(convert, text);
}

bool SockDesc::SendLine(std::string_view text) {
  return SendPrepared(PrepareLine(sendConvert, text));
}

bool SockDesc::SendPrepared(std::string_view wire, bool direct) {
  // An empty wire form is how PrepareLine reports a refused line, so nothing is queued and the
  // heartbeat stamp stays as it was.
  if (wire.empty()) return false;
  NoteSent();
  return send_.Enqueue(wire, direct);
}

void SockDesc::SendRaw(const char* bytes, int length) {
  if (bytes == nullptr || length < 0) return;
  // With length 0 the bytes must be NUL-terminated, because strlen finds their end.
  const size_t n = length == 0 ? std::strlen(bytes) : static_cast<size_t>(length);
  NoteSent();
  send_.Enqueue(std::string_view(bytes, n));
}

// ----------------------------------------------------------------- SockTCP

void SockTCP::SimulateStartFailure(bool fail) {
  simulateStartFailure.store(fail);
}

void SockTCP::SimulateNoIPv6(bool missing) {
  simulateNoIPv6.store(missing);
}

SockTCP::SockTCP() {
  if (simulateStartFailure.load()) throw std::runtime_error("Winsock 1.1 err");
  started = true;

  char name[256] = {};
  // gethostname may leave a truncated name unterminated, so the last byte is kept out of its
  // reach. A failed lookup here is no error; the fields just stay empty.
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
  // Wakes threads in Accept first; they must have left it before the descriptors below are closed.
  CloseListener();
  if (listenFd_ >= 0) close(listenFd_);
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
  started = false;
}

int SockTCP::Listen(int port) {
  if (listenFd_ >= 0 || port < 0 || port > 65535) return -1;
  const int fd = BindAny(port, simulateNoIPv6.load());
  if (fd < 0) return -1;
  int pipeFds[2] = {-1, -1};
  // The pipe is made only once listen has succeeded, so closing fd is all the cleanup needed. The
  // members are still untouched, and Listen may be tried again.
  if (listen(fd, SOMAXCONN) != 0 || pipe(pipeFds) != 0) {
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
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  // Asks the socket itself, since after Listen(0) only the system knows the port it chose.
  if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  return -1;
}

bool SockTCP::ListensOnIPv6() const {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  return listenFd_ >= 0 &&
         getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
         address.ss_family == AF_INET6;
}

std::unique_ptr<SockDesc> SockTCP::Accept() {
  bool closed = false;
  std::vector<pollfd> none;
  for (;;) {
    // A null result without closed is a passing condition, such as a connection that vanished, so
    // the wait starts again.
    auto c = Accept(std::chrono::milliseconds(-1), closed, none);
    if (c || closed) return c;
  }
}

std::unique_ptr<SockDesc> SockTCP::Accept(std::chrono::milliseconds wait, bool& closed,
                                          std::vector<pollfd>& watch) {
  // Starts out true so that the early returns below report the end of the listener; it is cleared
  // once poll has shown the listener to be healthy.
  closed = true;
  if (listenFd_ < 0 || listenerClosed_.load()) return nullptr;
  std::vector<pollfd> waits;
  waits.reserve(watch.size() + 2);
  // Slot 0 is the listener, slot 1 the wake pipe, and watch[i] sits at i + 2; the copy back below
  // relies on this order.
  waits.push_back({listenFd_, POLLIN, 0});
  waits.push_back({wakeRead_, POLLIN, 0});
  waits.insert(waits.end(), watch.begin(), watch.end());
  int ready;
  do {
    ready = poll(waits.data(), waits.size(), static_cast<int>(wait.count()));
  } while (ready < 0 && errno == EINTR);
  // The wake pipe is checked before the listener, so closing wins over a connection that is
  // already pending.
  if (ready < 0 || listenerClosed_.load() || waits[1].revents != 0) return nullptr;
  if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0) return nullptr;
  closed = false;
  // Copied before accept, so the caller sees its ready descriptors whether or not a connection
  // comes with them.
  for (size_t i = 0; i < watch.size(); ++i) watch[i].revents = waits[i + 2].revents;
  if ((waits[0].revents & POLLIN) == 0) return nullptr;
  const int fd = accept(listenFd_, nullptr, nullptr);
  if (fd < 0) {
    // Out of descriptors: the connection waits in the backlog while the
    // caller frees some, instead of the poll spinning on it.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return nullptr;
    }
    // The pending connection went away before we took it; wait again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED ||
        errno == EPROTO) {
      return nullptr;
    }
    // An unlisted error is taken as a failed listener; reporting it as passing would make the
    // plain Accept loop on it.
    closed = true;
    return nullptr;
  }
  SetCloseOnExec(fd);
  // Some systems let an accepted socket inherit O_NONBLOCK from the listener, so blocking mode is
  // set explicitly.
  SetBlocking(fd, true);
  SetNoDelay(fd);
  auto connection = std::make_unique<SockDesc>(fd, pumps_);
  connection->SetLinkTimers(linkTimers);
  return connection;
}

std::unique_ptr<SockDesc> SockTCP::Connect(const std::string& address, int port) {
  // Only the descriptor is kept from the result; a failed connect gives a negative one, which
  // AdoptConnected turns into nullptr.
  return AdoptConnected(ConnectTo(address, port, ConnectOptions{}, ProcessCancel()).fd);
}

std::unique_ptr<SockDesc> SockTCP::ConnectAny(const addrinfo* candidates, int port) {
  return AdoptConnected(ConnectToAddresses(candidates, port, ConnectOptions{}, ProcessCancel()).fd);
}

std::unique_ptr<SockDesc> SockTCP::AdoptConnected(int fd) {
  if (fd < 0) return nullptr;
  SetNoDelay(fd);
  auto connection = std::make_unique<SockDesc>(fd, pumps_);
  connection->SetLinkTimers(linkTimers);
  return connection;
}

std::unique_ptr<SockDesc> SockTCP::Adopt(int fd) {
  if (fd < 0) return nullptr;
  return std::make_unique<SockDesc>(fd, pumps_);
}

void SockTCP::ReleaseConnection(std::unique_ptr<SockDesc> connection) {
  connection.reset();
}

void SockTCP::CloseListener() {
  // The exchange lets just the first caller through, so one byte is written at most. The flag is
  // set before that byte, so a woken thread already finds it true.
  if (listenFd_ < 0 || listenerClosed_.exchange(true)) return;
  // The byte stays in the pipe, so every waiter, present or later, wakes.
  const char wake = 1;
  // Accept polls the pipe but never reads it, and a single byte fits into the empty pipe, so the
  // result needs no handling.
  [[maybe_unused]] const ssize_t written = write(wakeWrite_, &wake, 1);
  // Refuse further connections now instead of queueing them until release.
  shutdown(listenFd_, SHUT_RDWR);
}

}  // namespace karune
