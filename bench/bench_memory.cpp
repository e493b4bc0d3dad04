// Peak memory: the desktop program up to its first painted window, against
// the smallest Qt Widgets window measured the same way, and the host
// (karune-bot --serve) with 64 users logged in, against the same host alone.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Figures.h"
#include "Proc.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace bench = karune::bench;

constexpr int kUsers = 64;
// Budgets: the issue names no numbers, so these are set with room above
// what the program needs today, to catch a change that bloats it.
constexpr double kDesktopGoalMb = 64;   // up to the first painted window
constexpr double kHostGoalMb = 32;      // the host with 64 users
constexpr double kPerUserGoalKb = 256;  // each user's share of that

std::string Beside(const char* name) {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string("./") + name;
  path[n] = '\0';
  const std::string self = path;
  return self.substr(0, self.rfind('/') + 1) + name;
}

struct Child {
  pid_t pid = -1;
  int out = -1;  // its stdout, or stderr when asked
};

Child Spawn(const std::vector<std::string>& args, bool readStderr) {
  Child c;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return c;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipeFds[1], readStderr ? STDERR_FILENO : STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&fa, pipeFds[0]);
  posix_spawn_file_actions_addopen(&fa, readStderr ? STDOUT_FILENO : STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipeFds[1]);
  c.out = pipeFds[0];
  return c;
}

// Reads the child's output until it holds marker; the output so far.
std::string ReadUntil(const Child& c, const std::string& marker, std::chrono::seconds timeout) {
  std::string got;
  const auto deadline = Clock::now() + timeout;
  while (got.find(marker) == std::string::npos && Clock::now() < deadline) {
    pollfd p{c.out, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(c.out, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Peak resident memory in MB of a program that exits by itself after its
// "shown" line; -1 on failure.
double PeakOfRun(const std::vector<std::string>& args) {
  Child c = Spawn(args, false);
  if (c.pid < 0) return -1;
  const bool shown =
      ReadUntil(c, "shown", std::chrono::seconds(30)).find("shown") != std::string::npos;
  if (!shown) ::kill(c.pid, SIGKILL);
  int status = 0;
  rusage usage{};
  ::wait4(c.pid, &status, 0, &usage);
  ::close(c.out);
  return shown ? static_cast<double>(usage.ru_maxrss) / 1024.0 : -1;
}

class User {
 public:
  explicit User(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~User() { ::close(fd_); }
  bool ok() const { return ok_; }
  void Send(const std::string& line) {
    const std::string l = line + "\r\n";
    ok_ = ok_ && ::send(fd_, l.data(), l.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(l.size());
  }
  // Reads until the text has arrived (and drops what came before it).
  bool WaitFor(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (in_.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[8192];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      in_.append(buf, static_cast<size_t>(n));
    }
    in_.erase(0, in_.find(text) + text.size());
    return true;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string in_;
};

struct HostFigures {
  double alone = -1, full = -1;
};

// The host waits for players that never come, while the users log in and
// each says something that reaches all the others.
HostFigures HostWithUsers() {
  HostFigures f;
  Child host = Spawn({Beside("karune-bot"), "--serve", "--port", "0", "--handle", "host", "--start",
                      "absent1,absent2,absent3"},
                     true);
  if (host.pid < 0) return f;
  const std::string marker = "listening on port ";
  const std::string err = ReadUntil(host, "\n", std::chrono::seconds(10));
  const size_t at = err.find(marker);
  if (at != std::string::npos) {
    const int port = std::atoi(err.c_str() + at + marker.size());
    // Settled: the host and its own user only.
    ::usleep(200 * 1000);
    f.alone = bench::ProcStatusMb(host.pid, "VmHWM:");
    std::vector<std::unique_ptr<User>> users;
    bool ok = true;
    for (int i = 1; i < kUsers && ok; ++i) {
      users.push_back(std::make_unique<User>(port));
      users.back()->Send("Lu" + std::to_string(i));
      ok = users.back()->ok() && users.back()->WaitFor("Lu" + std::to_string(i) + "\r\n");
    }
    for (int round = 0; round < 10 && ok; ++round) {
      for (auto& u : users) u->Send("C" + std::string(100, 'x'));
      // Everybody hears every other one.
      for (auto& u : users) {
        for (int k = 0; k < kUsers - 2 && ok; ++k) ok = u->WaitFor(std::string(100, 'x') + "\r\n");
      }
    }
    if (ok) f.full = bench::ProcStatusMb(host.pid, "VmHWM:");
  }
  ::kill(host.pid, SIGTERM);
  int status = 0;
  ::waitpid(host.pid, &status, 0);
  ::close(host.out);
  return f;
}

}  // namespace

int main() {
  std::printf("bench_memory\n");
  std::fflush(stdout);
  int failed = 0;

  const std::string karune = Beside("karune");
  if (::access(karune.c_str(), X_OK) == 0) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // One unmeasured start each, so that both find their libraries cached.
    PeakOfRun({karune, "--measure-startup"});
    PeakOfRun({Beside("bench_window"), "--minimal-window"});
    const double ours = PeakOfRun({karune, "--measure-startup"});
    const double minimal = PeakOfRun({Beside("bench_window"), "--minimal-window"});
    if (ours < 0 || minimal < 0) {
      std::printf("memory: the desktop program or the minimal window did not come up\n");
      ++failed;
    } else {
      char note[96];
      std::snprintf(note, sizeof note, "(minimal Qt window %.1f MB, ratio %.2f)", minimal,
                    ours / minimal);
      bench::Print({"memory: desktop program, peak to window shown", ours, "MB", false,
                    kDesktopGoalMb, 1, note});
    }
  } else {
    std::printf("memory: the desktop program is not built (no Qt)\n");
  }

  const HostFigures h = HostWithUsers();
  if (h.alone < 0 || h.full < 0) {
    std::printf("memory: the host with %d users could not be measured\n", kUsers);
    ++failed;
  } else {
    char note[96];
    std::snprintf(note, sizeof note, "(alone %.1f MB)", h.alone);
    bench::Print({"memory: host with 64 users, peak", h.full, "MB", false, kHostGoalMb, 1, note});
    bench::Print({"memory: host, each user's share", (h.full - h.alone) * 1024.0 / (kUsers - 1),
                  "KB", false, kPerUserGoalKb, 0, ""});
  }
  return failed == 0 ? 0 : 1;
}
