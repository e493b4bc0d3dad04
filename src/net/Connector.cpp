/*
 * Opens a TCP connection to a host name or address while staying responsive to a cancel and to
 * time limits. ConnectTo first tries the text as a numeric address, and only otherwise runs
 * getaddrinfo on a detached thread that shares a Lookup with it. The addresses found go to
 * ConnectToAddresses, which starts staggered non-blocking connects, waits for them in one poll
 * call and keeps the first that succeeds. CancelSignal and Lookup both wake such a poll through a
 * descriptor from MakeWakeup, and both set an atomic flag before they write to it, so a woken
 * waiter finds the flag set.
 */
#include "net/Connector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/eventfd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace karune {

namespace {

using Clock = std::chrono::steady_clock;

// An atomic built on a lock could deadlock if the signal interrupted the thread holding that lock.
static_assert(std::atomic<bool>::is_always_lock_free, "Cancel runs in signal handlers");

std::atomic<NameLookup> lookupForTests{nullptr};

void Notify(int fd) {
#ifdef __linux__
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
#else
  const char one = 1;
  [[maybe_unused]] const ssize_t n = write(fd, &one, 1);
#endif
}

// Read end, write end (the same descriptor for an eventfd); -1 if none.
std::pair<int, int> MakeWakeup() {
#ifdef __linux__
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return {fd, fd};
#else
  int fds[2] = {-1, -1};
  if (pipe(fds) != 0) return {-1, -1};
  for (const int fd : fds) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return {fds[0], fds[1]};
#endif
}

void CloseWakeup(int readFd, int writeFd) {
  if (readFd >= 0) close(readFd);
  // An eventfd comes as both ends; a second close could hit a descriptor another thread has just
  // been given under the same number.
  if (writeFd >= 0 && writeFd != readFd) close(writeFd);
}

// Milliseconds for poll until `until`, rounded up so that a wake-up never
// comes before it and spins.
int PollWait(Clock::time_point now, Clock::time_point until) {
  if (until <= now) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

ConnectResult Failed(ConnectFailure failure, int error, std::string address = {}) {
  ConnectResult r;
  r.failure = failure;
  r.error = error;
  r.address = std::move(address);
  return r;
}

ConnectFailure Classify(int error) {
  switch (error) {
    case ECONNREFUSED:
      return ConnectFailure::Refused;
    case ETIMEDOUT:
      return ConnectFailure::TimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT:
      return ConnectFailure::NetworkUnreachable;
    default:
      return ConnectFailure::Other;
  }
}

// Higher tells the user more; see ConnectTo.
int Weight(ConnectFailure failure) {
  // An IPv6 try failing with ENETUNREACH weighs 1 and an IPv4 try that is refused weighs 4, so the
  // result is Refused in whichever order they fail. None weighs 0, so the first real failure
  // replaces it.
  switch (failure) {
    case ConnectFailure::Refused:
      return 4;
    case ConnectFailure::TimedOut:
      return 3;
    case ConnectFailure::Other:
      return 2;
    case ConnectFailure::NetworkUnreachable:
      return 1;
    default:
      return 0;
  }
}

ConnectFailure LookupFailure(int status) {
  return status == EAI_SYSTEM || status == EAI_MEMORY ? ConnectFailure::Other
                                                      : ConnectFailure::NameUnknown;
}

struct Candidate {
  sockaddr_storage address{};
  socklen_t size = 0;
  std::string text;
};

// The addresses with the port set, the families interleaved from the first
// one the lookup gave (RFC 8305 section 4), each family in its own order.
std::vector<Candidate> Interleaved(const addrinfo* list, int port) {
  std::vector<Candidate> byFamily[2];
  int first = -1;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_addr == nullptr || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    const int family = a->ai_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    Candidate c;
    std::memcpy(&c.address, a->ai_addr, a->ai_addrlen);
    c.size = a->ai_addrlen;
    const auto p = htons(static_cast<uint16_t>(port));
    if (family == AF_INET)
      reinterpret_cast<sockaddr_in&>(c.address).sin_port = p;
    else
      reinterpret_cast<sockaddr_in6&>(c.address).sin6_port = p;
    char text[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&c.address), c.size, text, sizeof text,
                    nullptr, 0, NI_NUMERICHOST) == 0)
      c.text = text;
    const int slot = family == AF_INET6 ? 1 : 0;
    if (first < 0) first = slot;
    byFamily[slot].push_back(std::move(c));
  }
  std::vector<Candidate> order;
  if (first < 0) return order;
  const auto& a = byFamily[first];
  const auto& b = byFamily[1 - first];
  // Given A6, B6, C6 and A4 with IPv6 first, the order is A6, A4, B6, C6: when one family runs
  // out, the rest of the other follow in sequence.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size()) order.push_back(a[i]);
    if (i < b.size()) order.push_back(b[i]);
  }
  return order;
}

// The candidate pointer leads into the order vector of ConnectToAddresses, which must stay
// unchanged while tries are open.
struct Attempt {
  int fd;
  Clock::time_point deadline;
  const Candidate* candidate;
};

// Every try still open is closed however the connect ends.
struct Attempts {
  std::vector<Attempt> list;
  // A try that has succeeded or failed must be erased from the list first, or its descriptor would
  // be closed here a second time, or closed under the caller who received it.
  ~Attempts() {
    for (const Attempt& a : list) close(a.fd);
  }
};

// The state of one name lookup, shared by the caller and the thread that
// runs it: whichever lets go last frees it, so the caller may leave early.
struct Lookup {
  std::string node;
  addrinfo hints{};
  NameLookup lookup = nullptr;
  int status = EAI_SYSTEM;
  int error = 0;
  addrinfo* result = nullptr;
  // Guards status, error and result: the thread writes them before the release store, and
  // ConnectTo reads them only after an acquire load has seen true.
  std::atomic<bool> done{false};
  int readFd = -1;
  int writeFd = -1;
  ~Lookup() {
    if (result != nullptr) freeaddrinfo(result);
    CloseWakeup(readFd, writeFd);
  }
};

ConnectResult Finish(int fd, const Candidate& c) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ConnectResult r;
  r.fd = fd;
  r.address = c.text;
  return r;
}

}  // namespace

// ------------------------------------------------------------ CancelSignal

CancelSignal::CancelSignal() {
  // If no descriptor can be made both stay -1; Cancel then only sets the flag, and the waiting
  // loops look at it every 20 ms.
  std::tie(readFd_, writeFd_) = MakeWakeup();
}

CancelSignal::~CancelSignal() {
  CloseWakeup(readFd_, writeFd_);
}

void CancelSignal::Cancel() {
  // A signal handler may interrupt code between a failed call and its look at errno, which the
  // write could overwrite.
  const int saved = errno;
  if (!cancelled_.exchange(true, std::memory_order_acq_rel) && writeFd_ >= 0) Notify(writeFd_);
  errno = saved;
}

CancelSignal& ProcessCancel() {
  static CancelSignal signal;
  return signal;
}

void SetNameLookupForTests(NameLookup lookup) {
  lookupForTests.store(lookup);
}

// ------------------------------------------------------------- connecting

ConnectResult ConnectToAddresses(const addrinfo* candidates, int port,
                                 const ConnectOptions& options, const CancelSignal& cancel,
                                 const std::function<void(const std::string&)>& trying) {
  if (port < 1 || port > 65535) return Failed(ConnectFailure::Other, EINVAL);
  const std::vector<Candidate> order = Interleaved(candidates, port);
  if (order.empty()) return Failed(ConnectFailure::NameUnknown, EAI_NONAME);
  const auto perAddress = std::max(options.perAddress, std::chrono::milliseconds(0));
  const auto stagger = std::max(options.stagger, std::chrono::milliseconds(0));

  Attempts open;
  size_t next = 0;
  auto nextStart = Clock::now();
  ConnectResult worst = Failed(ConnectFailure::None, 0);
  std::string lastTried;
  auto failed = [&](const Candidate& c, int error) {
    const ConnectFailure f = Classify(error);
    if (Weight(f) >= Weight(worst.failure)) worst = Failed(f, error, c.text);
  };
  std::vector<pollfd> waits;
  for (;;) {
    if (cancel.cancelled()) return Failed(ConnectFailure::Cancelled, ECANCELED, lastTried);
    auto now = Clock::now();
    // With nothing open the next address starts at once, whatever nextStart says; otherwise it
    // waits its turn. With the default stagger, tries begin at about 0, 250 and 500 ms while the
    // earlier ones are still pending.
    while (next < order.size() && (open.list.empty() || now >= nextStart)) {
      const Candidate& c = order[next++];
      lastTried = c.text;
      if (trying) trying(c.text);
      const int fd = socket(c.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        failed(c, errno);
        continue;
      }
      if (connect(fd, reinterpret_cast<const sockaddr*>(&c.address), c.size) == 0)
        return Finish(fd, c);
      // A connect interrupted by a signal goes on in the background, so EINTR is awaited like
      // EINPROGRESS.
      if (errno != EINPROGRESS && errno != EINTR) {
        failed(c, errno);
        close(fd);
        continue;
      }
      now = Clock::now();
      open.list.push_back({fd, now + perAddress, &c});
      nextStart = now + stagger;
    }
    // The loop above leaves the list empty only after every address has been tried and has failed.
    if (open.list.empty()) return worst;

    auto wake = next < order.size() ? nextStart : Clock::time_point::max();
    for (const Attempt& a : open.list) wake = std::min(wake, a.deadline);
    waits.clear();
    // The cancel takes slot 0, so try i sits in waits[i + 1]; poll skips a negative descriptor.
    waits.push_back({cancel.fd(), POLLIN, 0});
    for (const Attempt& a : open.list) waits.push_back({a.fd, POLLOUT, 0});
    int wait = PollWait(now, wake);
    // Without its descriptor the cancel is only seen between waits.
    if (cancel.fd() < 0) wait = std::min(wait, 20);
    if (poll(waits.data(), waits.size(), wait) < 0 && errno != EINTR) {
      worst = Failed(ConnectFailure::Other, errno, lastTried);
      return worst;
    }
    if (cancel.cancelled() || (waits[0].revents & POLLIN) != 0)
      return Failed(ConnectFailure::Cancelled, ECANCELED, lastTried);

    now = Clock::now();
    // Backwards, so that an erase shifts only entries already handled and the lower ones still
    // match their slots in waits.
    for (size_t i = open.list.size(); i-- > 0;) {
      const Attempt a = open.list[i];
      const short revents = waits[i + 1].revents;
      int error = 0;
      // Results come before the deadline, so a connect that finished just as its time ran out
      // still counts. After an interrupted poll revents are still 0 and only the deadlines apply.
      if (revents != 0) {
        socklen_t size = sizeof error;
        if (getsockopt(a.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error == 0) {
          sockaddr_storage peer{};
          socklen_t peerSize = sizeof peer;
          // A zero SO_ERROR alone does not prove a connection; the socket must also have a peer.
          // Otherwise the try fails as ECONNABORTED, which Classify turns into Other.
          if (getpeername(a.fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0) {
            open.list.erase(open.list.begin() + static_cast<std::ptrdiff_t>(i));
            return Finish(a.fd, *a.candidate);
          }
          error = ECONNABORTED;
        }
      } else if (now >= a.deadline) {
        error = ETIMEDOUT;
      } else {
        continue;
      }
      failed(*a.candidate, error);
      close(a.fd);
      open.list.erase(open.list.begin() + static_cast<std::ptrdiff_t>(i));
      // A failed try makes way for the next at once.
      nextStart = now;
    }
  }
}

ConnectResult ConnectTo(const std::string& host, int port, const ConnectOptions& options,
                        const CancelSignal& cancel,
                        const std::function<void(const std::string&)>& trying) {
  if (port < 1 || port > 65535) return Failed(ConnectFailure::Other, EINVAL);
  if (cancel.cancelled()) return Failed(ConnectFailure::Cancelled, ECANCELED);
  if (host.empty()) return Failed(ConnectFailure::NameUnknown, EAI_NONAME);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Not AI_ADDRCONFIG: with only loopback IPv6 it hides ::1, and an address
  // of a family without a route fails on its own, quickly.
  {
    addrinfo numeric = hints;
    // With this flag getaddrinfo only parses the text and asks no name server, so the call can run
    // on the caller's thread.
    numeric.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &numeric, &list);
    if (status == 0) {
      ConnectResult r = ConnectToAddresses(list, port, options, cancel, trying);
      freeaddrinfo(list);
      return r;
    }
    // No name has a colon: a malformed IPv6 literal is not worth a lookup.
    if (host.find(':') != std::string::npos) return Failed(ConnectFailure::NameUnknown, status);
  }

  auto lookup = std::make_shared<Lookup>();
  lookup->node = host;
  lookup->hints = hints;
  lookup->lookup = lookupForTests.load();
  std::tie(lookup->readFd, lookup->writeFd) = MakeWakeup();
  if (lookup->readFd < 0) return Failed(ConnectFailure::Other, errno);
  try {
    // The thread touches nothing but its own state, so the caller may leave
    // while getaddrinfo still waits for a name server.
    std::thread([lookup] {
      const NameLookup fn = lookup->lookup != nullptr ? lookup->lookup : ::getaddrinfo;
      addrinfo* list = nullptr;
      lookup->status = fn(lookup->node.c_str(), nullptr, &lookup->hints, &list);
      // errno belongs to the thread that made the call, so it is handed over here; ConnectTo uses
      // it only when status is EAI_SYSTEM.
      lookup->error = errno;
      lookup->result = list;
      lookup->done.store(true, std::memory_order_release);
      // The captured pointer keeps the descriptors open up to this write, even when the caller has
      // already left.
      Notify(lookup->writeFd);
    }).detach();
  } catch (const std::system_error&) {
    return Failed(ConnectFailure::Other, EAGAIN);
  }

  const auto deadline = Clock::now() + std::max(options.lookupLimit, std::chrono::milliseconds(0));
  pollfd waits[2] = {{lookup->readFd, POLLIN, 0}, {cancel.fd(), POLLIN, 0}};
  // The flag is tested before the limit, so a lookup that ends right at the deadline is still
  // used.
  while (!lookup->done.load(std::memory_order_acquire)) {
    if (cancel.cancelled()) return Failed(ConnectFailure::Cancelled, ECANCELED);
    const auto now = Clock::now();
    if (now >= deadline) return Failed(ConnectFailure::TimedOut, ETIMEDOUT);
    int wait = PollWait(now, deadline);
    if (cancel.fd() < 0) wait = std::min(wait, 20);
    if (poll(waits, 2, wait) < 0 && errno != EINTR) return Failed(ConnectFailure::Other, errno);
  }
  if (lookup->status != 0) {
    const int error = lookup->status == EAI_SYSTEM ? lookup->error : lookup->status;
    return Failed(LookupFailure(lookup->status), error);
  }
  // Each address's limit starts afresh here: with the defaults, up to 10 s of lookup may be
  // followed by another 10 s for a single address that never answers.
  return ConnectToAddresses(lookup->result, port, options, cancel, trying);
}

}  // namespace karune
