// The host (karune-bot --serve, a child process) against hostile peers over
// loopback: real logins while thousands of connections that never log in
// are held, and the host's memory under a chat flood with readers of mixed
// speed. After each probe the host must still run with its own user on.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Figures.h"
#include "Proc.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = karune::bench;

constexpr int kSilent = 2000;
constexpr int kSlowloris = 500;
constexpr int kLogins = 200;
constexpr int kReaders = 60;
constexpr auto kFlood = 10s;

// The path of a program in this one's own directory, so the benchmark can be started from
// anywhere: /a/b/bench_hostile gives /a/b/karune-bot. readlink writes no closing zero, hence the
// byte kept free for it. If the link cannot be read, the working directory is tried.
std::string Beside(const char* name) {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string("./") + name;
  path[n] = '\0';
  const std::string self = path;
  return self.substr(0, self.rfind('/') + 1) + name;
}

// Lifts the soft descriptor limit to the hard one. It must run before the host is spawned, since a
// child inherits the limits of its parent. A failure is not reported here: main reads the limit
// back and decides.
void RaiseFileLimit() {
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) != 0) return;
  l.rlim_cur = l.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &l);
}

int FileLimit() {
  rlimit l{};
  // An unlimited value does not fit an int, so it is capped at 1 << 30; 1024 stands in when the
  // limit cannot be read.
  return ::getrlimit(RLIMIT_NOFILE, &l) == 0
             ? static_cast<int>(std::min<rlim_t>(l.rlim_cur, 1 << 30))
             : 1024;
}

// Returns a descriptor the caller must close, or -1. A non-blocking connect may still be under way
// on return (EINPROGRESS), so a valid descriptor does not yet mean that the host has accepted.
int Connect(int port, bool nonBlocking = false) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  // Short lines go out at once instead of waiting to be joined with later ones, which would
  // distort the login times.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // send may take only part of the bytes, so the loop goes on from the offset. MSG_NOSIGNAL
    // turns a connection closed by the host into an error return; without it SIGPIPE would end the
    // benchmark.
    const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Reads until text has arrived or the time is up; the bytes read.
bool ReadUntil(int fd, const std::string& text, Clock::time_point deadline, std::string& in) {
  while (in.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Less than a millisecond left rounds down to 0 and counts as time up.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which alone decides when
    // to give up.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[16384];
    // read, not recv: the host's output is a pipe.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    in.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Owns the child process and the reading end of its standard error. The port stays -1 when any
// step of the start fails, and main tests just that.
struct Host {
  pid_t pid = -1;
  int err = -1;
  int port = -1;

  Host() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {
        Beside("karune-bot"), "--serve", "--port",  "0",
        "--handle",           "host",    "--start", "absent1,absent2,absent3"};
    // The pointers lead into the strings of args, which must therefore stay alive and unchanged
    // until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // The parent's writing end is closed by now, so a host that exits early ends the pipe and the
    // wait below stops at once instead of after 10 s.
    err = fds[0];
    std::string got;
    const std::string marker = "listening on port ";
    // Waiting for the line's end makes sure that the port number has arrived whole.
    if (pid > 0 && ReadUntil(err, "\n", Clock::now() + 10s, got) &&
        got.find(marker) != std::string::npos) {
      port = std::atoi(got.c_str() + got.find(marker) + marker.size());
    }
  }
  ~Host() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    if (err >= 0) ::close(err);
  }
  bool Running() {
    int status = 0;
    // With WNOHANG, waitpid gives 0 only while the child is still running.
    return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
  }
  double RssMb() const { return bench::ProcStatusMb(pid, "VmRSS:"); }
  // The host still runs, and its own user is still logged in: a newcomer's
  // user list starts with it.
  bool Healthy(const std::string& probe) {
    if (!Running()) return false;
    const int fd = Connect(port);
    if (fd < 0) return false;
    std::string in;
    // The probe's own name marks the end of the list. rfind from position 0 can match only at the
    // very start, so the host's user must be the first line.
    const bool ok = SendAll(fd, "L" + probe + "\r\n") &&
                    ReadUntil(fd, "L" + probe + "\r\n", Clock::now() + 5s, in) &&
                    in.rfind("Lhost\r\n", 0) == 0;
    ::close(fd);
    return ok;
  }
};

// Takes the value at index p * n of the sorted copy, held to the last one: of 200 logins, p99 is
// index 198, the second slowest, and p50 is index 100. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Connections that the attacker keeps: one that the host closes is opened
// again at once. Slowloris ones send one byte a second and never end a line.
class Crowd {
 public:
  Crowd(int port, int silent, int slow) : port_(port) {
    // The silent connections come first, the slow ones after them. Connecting without blocking
    // keeps one slow accept from holding up the rest. The list is complete before the thread
    // starts; from then on only that thread touches it, until the destructor has joined it.
    for (int i = 0; i < silent + slow; ++i) fds_.push_back({Connect(port_, true), i >= silent});
    thread_ = std::thread([this] { Keep(); });
  }
  ~Crowd() {
    stop_ = true;
    thread_.join();
    for (auto& c : fds_) {
      if (c.fd >= 0) ::close(c.fd);
    }
  }
  long reopened() const { return reopened_.load(); }

 private:
  struct Conn {
    int fd;
    bool slow;
  };
  void Keep() {
    auto nextByte = Clock::now();
    std::vector<pollfd> polls;
    while (!stop_) {
      polls.clear();
      for (const auto& c : fds_) polls.push_back({c.fd, POLLIN, 0});
      ::poll(polls.data(), polls.size(), 50);
      const bool drip = Clock::now() >= nextByte;
      // Stepping from the planned time, not from now, keeps the average at one byte a second when
      // a round runs late.
      if (drip) nextByte += 1s;
      for (size_t i = 0; i < fds_.size() && !stop_; ++i) {
        Conn& c = fds_[i];
        // poll skips a negative descriptor, so a slot whose connect failed is recognised here by
        // its -1.
        bool closed = c.fd < 0 || (polls[i].revents & (POLLHUP | POLLERR)) != 0;
        if (!closed && (polls[i].revents & POLLIN) != 0) {
          char buf[256];
          closed = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT) == 0;
        }
        if (!closed && drip && c.slow) {
          const char b = 'z';
          // EAGAIN only means that the byte cannot be taken now; the connection is still open.
          closed = ::send(c.fd, &b, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN;
        }
        if (closed) {
          if (c.fd >= 0) ::close(c.fd);
          // The new connection takes over the slot and its slow flag, so the mix of silent and
          // slow ones stays as it was. A failed connect leaves -1 and is tried again in the next
          // round.
          c.fd = Connect(port_, true);
          ++reopened_;
        }
      }
    }
  }

  const int port_;
  std::vector<Conn> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<long> reopened_{0};
  std::thread thread_;
};

// Real logins, one after the other, each timed from its connect to the end
// of its user list; a login that never gets in counts as 5 s.
std::vector<double> TimeLogins(int port, int n) {
  // The 5 s limit runs from before the connect. Each connection is closed before the next login
  // begins, so these logins never add to one another's load.
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    const auto start = Clock::now();
    const int fd = Connect(port);
    const std::string handle = "real" + std::to_string(i);
    std::string in;
    const bool in_ = fd >= 0 && SendAll(fd, "L" + handle + "\r\n") &&
                     ReadUntil(fd, "L" + handle + "\r\n", start + 5s, in);
    ms.push_back(in_ ? std::chrono::duration<double, std::milli>(Clock::now() - start).count()
                     : 5000.0);
    if (fd >= 0) ::close(fd);
  }
  return ms;
}

// One logged-in reader that takes at most `rate` bytes a second (0: as fast
// as it can).
struct Reader {
  int fd = -1;
  double rate = 0;
  // Bytes it may take now; refilled with the time that passes and reduced by what is read.
  double budget = 0;
  long got = 0;
  bool closed = false;
};

bool LogIn(int fd, const std::string& handle) {
  std::string in;
  return fd >= 0 && SendAll(fd, "L" + handle + "\r\n") &&
         ReadUntil(fd, "L" + handle + "\r\n", Clock::now() + 5s, in);
}

// A baseline below 0 tells main that the flood never began because a reader failed to log in. A
// settle of 10 means that the memory was not seen near its baseline before the 10 s were up.
struct FloodFigures {
  double baseline = -1, peak = -1, after = -1, settle = -1;
  long relayedMb = 0;
  int dropped = 0, flooders = 0;
};

FloodFigures ChatFlood(Host& host) {
  FloodFigures f;
  std::vector<Reader> readers(kReaders);
  for (int i = 0; i < kReaders; ++i) {
    Reader& r = readers[static_cast<size_t>(i)];
    r.fd = Connect(host.port);
    // A third as fast as they can, a third at 1 MB/s, a third at 16 KB/s.
    r.rate = i % 3 == 0 ? 0 : i % 3 == 1 ? 1 << 20 : 16 << 10;
    if (!LogIn(r.fd, "reader" + std::to_string(i))) return f;
    if (r.rate > 0) {
      // A small receive buffer keeps the kernel from soaking up the backlog on the reader's
      // behalf, so a slow reader is felt by the host.
      const int small = 16 << 10;
      ::setsockopt(r.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
  }
  std::this_thread::sleep_for(500ms);
  // Taken with all readers logged in, so the cost of their connections is not counted as growth.
  f.baseline = host.RssMb();

  std::atomic<bool> stop{false};
  std::thread read([&] {
    std::vector<pollfd> polls;
    auto last = Clock::now();
    std::vector<char> buf(1 << 16);
    while (!stop) {
      polls.clear();
      const auto now = Clock::now();
      const double dt = std::chrono::duration<double>(now - last).count();
      last = now;
      for (Reader& r : readers) {
        // The cap limits the burst after a pause to a tenth of a second's worth plus 64 KB: for 16
        // KB/s that is 1,638 + 65,536 bytes.
        r.budget = std::min(r.budget + r.rate * dt, r.rate * 0.1 + 65536);
        const bool wants = !r.closed && (r.rate == 0 || r.budget >= 1);
        // A reader without budget is passed to poll as -1 and so ignored, while the indexes of
        // both lists still match.
        polls.push_back({wants ? r.fd : -1, POLLIN, 0});
      }
      ::poll(polls.data(), polls.size(), 5);
      for (size_t i = 0; i < readers.size(); ++i) {
        Reader& r = readers[i];
        if ((polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        // A limited reader gets here only with a budget of at least 1, so want is never 0. A recv
        // of 0 bytes would return 0 and look like a closed connection.
        const size_t want =
            r.rate == 0 ? buf.size() : std::min(buf.size(), static_cast<size_t>(r.budget));
        const ssize_t n = ::recv(r.fd, buf.data(), want, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
          r.closed = true;
        } else if (n > 0) {
          r.got += n;
          r.budget -= static_cast<double>(n);
        }
      }
    }
  });

  // Four flooders sending the longest chat lines as fast as they can; one
  // that is ended comes back under a new name.
  std::atomic<double> peak{f.baseline};
  std::atomic<int> flooders{0};
  std::vector<std::thread> flood;
  const auto end = Clock::now() + kFlood;
  for (int k = 0; k < 4; ++k) {
    flood.emplace_back([&, k] {
      // One line is 4,003 bytes with its C and line end, and a batch of 16 is 64,048 bytes, so few
      // system calls are needed to keep the host busy.
      const std::string text = "C" + std::string(4000, static_cast<char>('a' + k)) + "\r\n";
      std::string batch;
      for (int i = 0; i < 16; ++i) batch += text;
      for (int round = 0; Clock::now() < end; ++round) {
        const int fd = Connect(host.port);
        ++flooders;
        if (!LogIn(fd, "flood" + std::to_string(k) + "_" + std::to_string(round))) {
          if (fd >= 0) ::close(fd);
          continue;
        }
        while (Clock::now() < end && SendAll(fd, batch)) {
          char sink[4096];
          // Drops what the host has sent back so far, so that a flooder does not become a slow
          // reader itself.
          while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
          }
        }
        ::close(fd);
      }
    });
  }
  while (Clock::now() < end) {
    const double rss = host.RssMb();
    if (rss > peak) peak = rss;
    std::this_thread::sleep_for(20ms);
  }
  for (auto& t : flood) t.join();
  const auto flooded = Clock::now();
  // 10 stands for not settled. The first sample within 16 MB of the baseline replaces it, and
  // later samples leave it alone: back at 1.2 s stays 1.2 even if the memory rises again. The
  // after figure is simply the last sample.
  f.settle = 10;
  for (;;) {
    const double rss = host.RssMb();
    if (rss > peak) peak = rss;
    f.after = rss;
    const double since = std::chrono::duration<double>(Clock::now() - flooded).count();
    if (rss <= f.baseline + 16 && f.settle >= 10) f.settle = since;
    if (since >= 10) break;
    std::this_thread::sleep_for(50ms);
  }
  // The readers run on through the settling time, since the host can only empty its queues while
  // they read. After the join their counts can be read without a lock.
  stop = true;
  read.join();
  f.peak = peak;
  f.flooders = flooders;
  long total = 0;
  for (Reader& r : readers) {
    total += r.got;
    f.dropped += r.closed;
    ::close(r.fd);
  }
  f.relayedMb = total >> 20;
  return f;
}

}  // namespace

int main() {
  std::printf("bench_hostile\n");
  std::fflush(stdout);
  RaiseFileLimit();
  if (FileLimit() < kSilent + kSlowloris + 256) {
    std::printf("hostile: only %d descriptors allowed, %d needed\n", FileLimit(),
                kSilent + kSlowloris + 256);
    return 1;
  }
  Host host;
  if (host.port < 0) {
    std::printf("hostile: the host did not start\n");
    return 1;
  }
  bool healthy = true;
  {
    Crowd crowd(host.port, kSilent, kSlowloris);
    // Gives the crowd time to connect before the first login is timed.
    std::this_thread::sleep_for(2s);
    const std::vector<double> ms = TimeLogins(host.port, kLogins);
    const long reopened = crowd.reopened();
    bench::Print({"hostile: login while 2,000 silent and 500 slowloris held, p99",
                  Percentile(ms, 0.99) / 1000.0, "s", false, 1.0, 3,
                  "(p50 " + bench::Number(Percentile(ms, 0.5), 1) + " ms, " +
                      bench::Number(static_cast<double>(reopened), 0) +
                      " of theirs closed by the host and opened again)"});
    // Asked inside the block, while the crowd is still connected; its destructor closes those
    // connections before the flood starts.
    healthy = healthy && host.Healthy("probe1");
  }
  const FloodFigures f = ChatFlood(host);
  healthy = healthy && host.Healthy("probe2");
  if (f.baseline < 0) {
    std::printf("hostile: the readers could not log in\n");
    return 1;
  }
  bench::Print({"hostile: host RSS under a chat flood, 60 readers, over baseline",
                f.peak - f.baseline, "MB", false, 64, 1,
                "(baseline " + bench::Number(f.baseline, 1) + " MB, " +
                    bench::Number(static_cast<double>(f.relayedMb), 0) + " MB relayed, " +
                    bench::Number(f.flooders, 0) + " flooders, " + bench::Number(f.dropped, 0) +
                    " readers dropped)"});
  bench::Print({"hostile: host RSS 10 s after the flood, over baseline", f.after - f.baseline, "MB",
                false, 16, 1, "(settled in " + bench::Number(f.settle, 1) + " s)"});
  // The yes or no is printed as 1 or 0 against a floor of 1, so it gets the same verdict as the
  // measured figures.
  bench::Print({"hostile: host running with its own user after every probe", healthy ? 1.0 : 0.0,
                "", true, 1, 0, ""});
  // A missed goal shows only in its printed line; the exit status is 1 just when a probe could not
  // be carried out.
  return 0;
}
