// One connection's lines against a real host on a loopback port. A watcher
// logs in first, so that relays, departures and the host's end reach
// somebody; the fuzzed connection then writes the input as it is and closes
// its sending side. Each input gets a host of its own, which must end with
// no thread and no registry entry left.
//
// The first byte chooses: odd starts a game of "w", "a" and "b" before the
// fuzzed connection arrives (so its login gets the replay and its moves may
// be relayed); the rest of the input is what the connection sends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Check.h"
#include "handover/MainThread.h"
#include "host/Hostunit.h"
#include "host/Userctl.h"
#include "net/Socktcp.h"

namespace {

using namespace karune;
using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(10);

class Peer {
 public:
  explicit Peer(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    FUZZ_CHECK(fd_ >= 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Peer() { ::close(fd_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Writes as much as the socket takes now; true once everything is out.
  bool Write() {
    while (sent_ < out.size()) {
      const ssize_t n = ::send(fd_, out.data() + sent_, out.size() - sent_, MSG_NOSIGNAL);
      if (n <= 0)
        return errno != EAGAIN && errno != EWOULDBLOCK;  // a closed peer takes nothing more
      sent_ += static_cast<size_t>(n);
    }
    return true;
  }
  void CloseSending() { ::shutdown(fd_, SHUT_WR); }
  // Reads what is there; true once the host has closed the connection.
  bool Read() {
    char buf[16384];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
      if (n < 0) return false;
      in.append(buf, static_cast<size_t>(n));
    }
  }

  std::string out, in;

 private:
  int fd_ = -1;
  size_t sent_ = 0;
};

struct Host {
  QueueMainThread main;  // this thread
  SockTCP sock;
  UserCTL registry;
  HostServer server{sock, registry, main, "host"};

  // Runs the host's main-thread work until done() holds.
  template <typename Pred>
  void Pump(Pred done) {
    const auto deadline = Clock::now() + kLimit;
    while (!done()) {
      FUZZ_CHECK(Clock::now() < deadline);  // a hang
      main.ProcessPending(std::chrono::milliseconds(1));
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Host h;
  FUZZ_CHECK(h.sock.Listen(0) == 0);
  h.server.StartAccepting();
  const int port = h.sock.ListenPort();

  Peer watcher(port);
  watcher.out = "Lw\r\n";
  h.Pump([&] {
    return watcher.Write() && (watcher.Read() || watcher.in.find("Lw\r\n") != std::string::npos);
  });
  if (data[0] & 1) {
    DeckSource deck(data[0]);
    h.server.StartGame({"w", "a", "b"}, deck);
  }

  Peer fuzzed(port);
  fuzzed.out.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  bool closedSending = false;
  h.Pump([&] {
    watcher.Read();
    if (!closedSending && fuzzed.Write()) {
      fuzzed.CloseSending();
      closedSending = true;
    }
    return fuzzed.Read() && closedSending;
  });

  // The host's end: nothing may be left behind.
  h.sock.CloseListener();
  h.server.ShutdownAll();
  h.Pump([&] {
    watcher.Read();
    return h.server.ThreadCount() == 0;
  });
  FUZZ_CHECK(h.registry.Count() == 0);
  return 0;
}
