// Making a TCP connection without freezing the caller: a time limit for the
// name lookup and for each address, Happy Eyeballs (RFC 8305) over a name's
// IPv6 and IPv4 addresses, and a cancel that any thread, or a signal
// handler, can fire while the connect waits.
#pragma once

#include <netdb.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace karune {

// Wakes a wait from any thread, or from a signal handler (Cancel only writes
// to an eventfd or pipe, which is async-signal-safe). Once fired it stays
// fired.
class CancelSignal {
 public:
  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  // Idempotent, async-signal-safe; keeps errno as it was.
  void Cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // Readable once cancelled, for poll(); never read from, so it stays so.
  int fd() const { return readFd_; }

 private:
  std::atomic<bool> cancelled_{false};
  int readFd_ = -1;
  int writeFd_ = -1;  // the same as readFd_ for an eventfd
};

// Fired when the whole process is to end (karune-bot's SIGTERM and SIGINT);
// SockTCP::Connect gives up when it is. Call it once before a signal
// handler may use it: its first call makes it.
CancelSignal& ProcessCancel();

enum class ConnectFailure {
  None,
  NameUnknown,
  Refused,
  TimedOut,
  NetworkUnreachable,
  Cancelled,
  Other
};

struct ConnectOptions {
  std::chrono::milliseconds perAddress{10000};   // each address's own limit
  std::chrono::milliseconds stagger{250};        // RFC 8305 connection attempt delay
  std::chrono::milliseconds lookupLimit{10000};  // the name lookup's; past it, TimedOut
};

struct ConnectResult {
  // Connected, in blocking mode, close-on-exec, TCP_NODELAY; -1 on failure.
  int fd = -1;
  ConnectFailure failure = ConnectFailure::None;
  // The numeric address connected to; on failure the one whose failure
  // decided (of several failing alike, the last tried), the last one tried
  // when cancelled, empty when no address was tried.
  std::string address;
  // errno of the deciding failure: ECONNREFUSED, ETIMEDOUT (also for a
  // lookup past its limit), ECANCELED, EINVAL for a bad port...; for a name
  // that does not resolve, getaddrinfo's EAI_ code (negative with glibc).
  int error = 0;
};

// Blocking, for a thread that may wait. Returns within a few ms after
// cancel.Cancel() from another thread, also during the name lookup.
// `trying` (may be empty) is called on the calling thread with each numeric
// address as its try starts.
//
// Address literals (dotted IPv4, IPv6 with an optional %scope) are used as
// they stand; a text with a colon that is no IPv6 literal is NameUnknown
// without a lookup. Names go through getaddrinfo on a thread of their own,
// which the caller may leave behind.
//
// With several addresses failing differently the result names the most
// telling failure: Refused (a host is there) before TimedOut (something may
// be) before Other before NetworkUnreachable (usually only the family this
// machine has no route for).
ConnectResult ConnectTo(const std::string& host, int port, const ConnectOptions& options,
                        const CancelSignal& cancel,
                        const std::function<void(const std::string& address)>& trying = {});

// The same for addresses already looked up, on the port given whatever
// theirs: what ConnectTo does after the lookup. nullptr or a list without
// an IPv4 or IPv6 address fails as NameUnknown.
ConnectResult ConnectToAddresses(
    const addrinfo* candidates, int port, const ConnectOptions& options, const CancelSignal& cancel,
    const std::function<void(const std::string& address)>& trying = {});

// For tests: the name lookup ConnectTo calls instead of getaddrinfo
// (nullptr: getaddrinfo again). Its result is freed with freeaddrinfo.
using NameLookup = int (*)(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result);
void SetNameLookupForTests(NameLookup lookup);

}  // namespace karune
