// The raw relayed hop the network figures are judged against: three plain
// processes on loopback, each a blocking loop that reads a short line and
// writes it on, with TCP_NODELAY like the program's own sockets.
//
//   loopback_hop relay HOPS   listens, prints its port, accepts two movers,
//                             then passes one line between them: read from
//                             one, write to the other, HOPS times after a
//                             warm-up; prints "HOPS NANOSECONDS" and exits.
//   loopback_hop mover PORT   connects, then writes back every line it reads
//                             until the relay closes.
//
// One hop is one line from a mover through the relay to the next mover,
// including that mover's read and its write back: the relay's loop turns once
// per hop. Not named bench_* so that `make bench` does not run it on its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kWarmUp = 500;

void NoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Reads until the buffer ends in a line feed; the length, or -1 at the end.
ssize_t ReadLine(int fd, char* buf, size_t size) {
  size_t got = 0;
  while (got == 0 || buf[got - 1] != '\n') {
    const ssize_t n = ::read(fd, buf + got, size - got);
    if (n <= 0) return -1;
    got += static_cast<size_t>(n);
    if (got == size) break;
  }
  return static_cast<ssize_t>(got);
}

bool WriteAll(int fd, const char* buf, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, buf, len);
    if (n <= 0) return false;
    buf += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

int Relay(long hops) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 2) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return 1;
  }
  std::printf("%d\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  int movers[2];
  for (int& m : movers) {
    m = ::accept(listener, nullptr, nullptr);
    if (m < 0) return 1;
    NoDelay(m);
  }
  ::close(listener);
  // A line of a move's length: "P" and a card, as short as the game's own.
  char buf[256] = "P0123456789\r\n";
  if (!WriteAll(movers[0], buf, std::strlen(buf))) return 1;
  std::chrono::steady_clock::time_point start;
  for (long i = 0; i < kWarmUp + hops; ++i) {
    if (i == kWarmUp) start = std::chrono::steady_clock::now();
    const int from = movers[i % 2], to = movers[(i + 1) % 2];
    const ssize_t n = ReadLine(from, buf, sizeof buf);
    if (n < 0 || !WriteAll(to, buf, static_cast<size_t>(n))) return 1;
  }
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
  std::printf("%ld %lld\n", hops, static_cast<long long>(ns));
  std::fflush(stdout);
  return 0;
}

int Mover(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
  NoDelay(fd);
  char buf[256];
  for (;;) {
    const ssize_t n = ReadLine(fd, buf, sizeof buf);
    if (n < 0) return 0;
    if (!WriteAll(fd, buf, static_cast<size_t>(n))) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "relay") == 0) return Relay(std::atol(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "mover") == 0) return Mover(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: loopback_hop relay HOPS | loopback_hop mover PORT\n");
  return 2;
}
