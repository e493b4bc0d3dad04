// Hosts on the LAN against a real avahi-daemon: one of the test's own, on a
// D-Bus system bus of its own, on the loopback interface only. The daemon
// runs in a network and a mount namespace of its own where it can, so that
// it never meets the machine's daemon, its records or its pid file.
#include "net/Discovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace karune {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A child process whose output is read through a pipe.
class Child {
 public:
  // prepare runs in the child just before the exec.
  bool Start(std::vector<std::string> args, const std::function<void()>& prepare = nullptr) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    output_.clear();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    // Other threads may run: the child only makes system calls until the exec.
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      if (prepare) prepare();
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    fd_ = out[0];
    return pid_ > 0;
  }

  ~Child() { Stop(); }

  // Reads until the output holds text or the deadline passes; the output so far.
  bool WaitFor(const std::string& text, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(milliseconds(10));
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // The rest of the first line starting with prefix, once it is complete.
  std::optional<std::string> LineAfter(const std::string& prefix, milliseconds limit) {
    if (!WaitFor(prefix, limit)) return std::nullopt;
    const size_t start = output_.find(prefix) + prefix.size();
    while (output_.find('\n', start) == std::string::npos)
      if (!ReadSome(static_cast<int>(limit.count()))) return std::nullopt;
    return output_.substr(start, output_.find('\n', start) - start);
  }

  const std::string& output() const { return output_; }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
};

// Points the Avahi client library at a bus. libdbus reads the address once
// a process, so each test wants a process of its own, as ctest gives it.
bool UseSystemBus(const std::string& address) {
  static std::string used;
  if (!used.empty() && used != address) return false;
  used = address;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  return true;
}

constexpr char OneBusAProcess[] =
    "libdbus keeps the first bus address a process used: run one test a process (ctest does)";

// What an announcer or a browser reported, from its thread.
struct Reports {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> announced;
  std::vector<std::vector<LanHost>> lists;

  std::function<void(const std::string&)> Announced() {
    return [this](const std::string& name) {
      std::lock_guard lock(mutex);
      announced.push_back(name);
      changed.notify_all();
    };
  }
  std::function<void(std::vector<LanHost>)> Listed() {
    return [this](std::vector<LanHost> hosts) {
      std::lock_guard lock(mutex);
      lists.push_back(std::move(hosts));
      changed.notify_all();
    };
  }
  bool WaitUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(8000)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, done);
  }
  // The last list's hosts with this handle.
  std::vector<LanHost> Hosts(const std::string& handle) {
    std::vector<LanHost> out;
    if (lists.empty()) return out;
    for (const LanHost& h : lists.back())
      if (h.handle == handle) out.push_back(h);
    return out;
  }
};

// A private system bus with an avahi-daemon on it, or the reason there is none.
class LanDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LanDiscoveryBuilt()) GTEST_SKIP() << "built without Avahi (libavahi-client-dev)";
    if (geteuid() != 0) GTEST_SKIP() << "the test's avahi-daemon needs root";
    if (access(KARUNE_DBUS_DAEMON, X_OK) != 0 || access(KARUNE_AVAHI_DAEMON, X_OK) != 0)
      GTEST_SKIP() << "dbus-daemon or avahi-daemon missing (scripts/install-deps.sh)";
    if (!StartBus()) GTEST_SKIP() << "the private D-Bus did not start: " << bus_.output();
    if (!UseSystemBus(busAddress_)) GTEST_SKIP() << OneBusAProcess;
  }

  bool StartBus() {
    if (!bus_.Start({KARUNE_DBUS_DAEMON, "--config-file=" KARUNE_LAN_BUS_CONFIG, "--nofork",
                     "--print-address"}) ||
        !bus_.WaitFor("\n", milliseconds(3000)))
      return false;
    busAddress_ = bus_.output().substr(0, bus_.output().find('\n'));
    return true;
  }

  // Empty when the daemon runs, else why not.
  std::string StartAvahi() {
    const auto ownRuntimeDir = [] {
      // Best effort. A network of its own keeps it from the machine's
      // daemon, which would claim the same loopback address records, and
      // from other runs of this test; without a mount namespace it shares
      // the machine's runtime folder and refuses to start beside a running
      // daemon.
      if (unshare(CLONE_NEWNS | CLONE_NEWNET) == 0) {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq lo{};
        std::strcpy(lo.ifr_name, "lo");
        if (ioctl(s, SIOCGIFFLAGS, &lo) == 0) {
          lo.ifr_flags |= IFF_UP;
          ioctl(s, SIOCSIFFLAGS, &lo);
        }
        close(s);
      } else if (unshare(CLONE_NEWNS) != 0) {
        return;
      }
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
      mkdir("/run/avahi-daemon", 0755);
      mount("tmpfs", "/run/avahi-daemon", "tmpfs", 0, "mode=0755");
    };
    if (!avahi_.Start({KARUNE_AVAHI_DAEMON, "--no-drop-root", "--no-chroot", "--no-rlimits", "-f",
                       KARUNE_LAN_AVAHI_CONFIG},
                      ownRuntimeDir))
      return "avahi-daemon could not be run";
    if (!avahi_.WaitFor("Server startup complete", milliseconds(6000)))
      return "avahi-daemon did not start: " + avahi_.output();
    if (avahi_.output().find("New relevant interface lo.IPv4") == std::string::npos)
      return "no multicast on the loopback interface: " + avahi_.output();
    return {};
  }

  // A handle no other run of this test uses at the same time.
  static std::string UniqueHandle(const std::string& base) {
    return base + std::to_string(getpid());
  }

  Child bus_, avahi_;
  std::string busAddress_;
};

TEST_F(LanDaemon, AnnouncedHostsAreFoundWithHandlePortAndAddressAndGoWhenTheyStop) {
  if (const std::string why = StartAvahi(); !why.empty()) GTEST_SKIP() << why;
  const std::string handle = UniqueHandle("テスト");
  Reports host, seen;
  LanBrowser browser(seen.Listed());
  auto first = std::make_unique<LanAnnouncer>(handle, 40123, host.Announced());
  ASSERT_TRUE(seen.WaitUntil([&] { return seen.Hosts(handle).size() == 1; })) << avahi_.output();
  {
    std::lock_guard lock(seen.mutex);
    const LanHost h = seen.Hosts(handle)[0];
    EXPECT_EQ(h.port, 40123);
    EXPECT_EQ(h.address, "127.0.0.1");
    // The machine's part is the daemon's host name, which it changes itself
    // should another daemon on the loopback interface have it.
    EXPECT_EQ(h.name.rfind(handle + " @ karune-lan-test", 0), 0u) << h.name;
  }

  // A second host of the same handle on the same machine: Avahi's next name.
  LanAnnouncer second(handle, 40124, host.Announced());
  ASSERT_TRUE(seen.WaitUntil([&] { return seen.Hosts(handle).size() == 2; })) << avahi_.output();
  ASSERT_TRUE(host.WaitUntil([&] { return host.announced.size() == 2; }));
  {
    std::scoped_lock lock(seen.mutex, host.mutex);
    const auto hosts = seen.Hosts(handle);
    EXPECT_EQ(hosts[0].port, 40123);
    EXPECT_EQ(hosts[1].port, 40124);
    EXPECT_EQ(hosts[1].name, hosts[0].name + " #2");
    EXPECT_EQ(host.announced[1], hosts[1].name);
  }

  first.reset();
  ASSERT_TRUE(seen.WaitUntil([&] { return seen.Hosts(handle).size() == 1; })) << avahi_.output();
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.Hosts(handle)[0].port, 40124);
}

TEST_F(LanDaemon, AHostStartedBeforeTheDaemonIsAnnouncedOnceItRuns) {
  const std::string handle = UniqueHandle("early");
  Reports host, seen;
  // Both wait for the daemon without holding anyone up.
  const auto start = Clock::now();
  LanAnnouncer announcer(handle, 40200, host.Announced());
  LanBrowser browser(seen.Listed());
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
  if (const std::string why = StartAvahi(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(seen.WaitUntil([&] { return seen.Hosts(handle).size() == 1; })) << avahi_.output();
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.Hosts(handle)[0].port, 40200);
  EXPECT_TRUE(host.WaitUntil([&] { return host.announced.size() == 1; }));
}

TEST_F(LanDaemon, HostsComeBackWhenTheDaemonRestarts) {
  if (const std::string why = StartAvahi(); !why.empty()) GTEST_SKIP() << why;
  const std::string handle = UniqueHandle("again");
  Reports host, seen;
  LanAnnouncer announcer(handle, 40400, host.Announced());
  LanBrowser browser(seen.Listed());
  ASSERT_TRUE(seen.WaitUntil([&] { return seen.Hosts(handle).size() == 1; })) << avahi_.output();
  avahi_.Stop();
  ASSERT_TRUE(seen.WaitUntil([&] { return seen.Hosts(handle).empty(); }));
  if (const std::string why = StartAvahi(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(seen.WaitUntil([&] { return seen.Hosts(handle).size() == 1; })) << avahi_.output();
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.Hosts(handle)[0].port, 40400);
}

TEST_F(LanDaemon, TheServingBotAnnouncesItsHandleAndPort) {
  if (const std::string why = StartAvahi(); !why.empty()) GTEST_SKIP() << why;
  const std::string handle = UniqueHandle("bot");
  Reports seen;
  LanBrowser browser(seen.Listed());
  Child bot;
  ASSERT_TRUE(bot.Start(
      {KARUNE_BOT_PATH, "--serve", "--port", "0", "--handle", handle, "--start", handle + ",a,b"}));
  const auto portText = bot.LineAfter("listening on port ", milliseconds(5000));
  ASSERT_TRUE(portText) << bot.output();
  const int port = std::atoi(portText->c_str());
  ASSERT_GT(port, 0);
  ASSERT_TRUE(seen.WaitUntil([&] { return seen.Hosts(handle).size() == 1; })) << avahi_.output();
  {
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.Hosts(handle)[0].port, port);
  }
  bot.Stop();
  EXPECT_TRUE(seen.WaitUntil([&] { return seen.Hosts(handle).empty(); })) << avahi_.output();
}

// Without a daemon, or without even a bus: nothing reported, nobody kept waiting.
class LanWithoutDaemon : public LanDaemon,
                         public ::testing::WithParamInterface<bool /* a bus runs */> {
 protected:
  void SetUp() override {}
};

TEST_P(LanWithoutDaemon, AnnouncerAndBrowserStaySilentAndReturnAtOnce) {
  if (GetParam()) {
    LanDaemon::SetUp();
    if (IsSkipped()) return;
  } else {
    if (!UseSystemBus("unix:path=/nonexistent/karune-no-bus")) GTEST_SKIP() << OneBusAProcess;
  }
  Reports host, seen;
  const auto start = Clock::now();
  {
    LanAnnouncer announcer(UniqueHandle("alone"), 40300, host.Announced());
    LanBrowser browser(seen.Listed());
    std::this_thread::sleep_for(milliseconds(300));
  }
  EXPECT_LT(Clock::now() - start, milliseconds(1300));
  std::lock_guard lock(host.mutex);
  EXPECT_TRUE(host.announced.empty());
  EXPECT_TRUE(seen.lists.empty());
}

INSTANTIATE_TEST_SUITE_P(BusOrNone, LanWithoutDaemon, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BusOnly" : "NoBus"; });

TEST(LanInstanceName, HandleAndMachineCutAtACharacterWithin63Bytes) {
  EXPECT_EQ(LanInstanceName("taro", "desk"), "taro @ desk");
  EXPECT_EQ(LanInstanceName("taro", ""), "taro");
  // 31 bytes of Shift-JIS are up to 46 of UTF-8; with a long machine name
  // the cut must not split a character.
  const std::string handle = "あいうえおかきくけこさしすせそ";  // 45 bytes
  const std::string name = LanInstanceName(handle, "a-rather-long-machine-name");
  EXPECT_LE(name.size(), 63u);
  EXPECT_EQ(name.substr(0, handle.size() + 3), handle + " @ ");
  EXPECT_EQ(LanInstanceName(handle + "た", std::string(30, 'm')).size(), 48u + 3u + 12u);
  EXPECT_EQ(LanInstanceName(std::string(62, 'x') + "あ", "m"), std::string(62, 'x'));
}

}  // namespace
}  // namespace karune
