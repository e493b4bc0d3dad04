// A small Ethernet of network namespaces of the test's own: a hub namespace
// holds a bridge, and each member namespace hangs on it by a veth pair whose
// far end is its eth0, at 10.214.0.(member + 1). One member's link can be
// slowed both ways: not every kernel has netem, so the link runs through
// a vde_switch and a wirefilter in the hub. nft rules on the hub's bridge drop
// a member's frames, all of them or only those to and from one other member:
// a partition that neither end hears of. Programs run inside a member, their
// output read line by line with the time each line came.
//
// Everything goes with the object: programs are killed and reaped, the
// namespaces and the files deleted. Should the test process die first, its
// programs die with it (parent-death signal; the switch and the filter also
// see their standard input end), and the next network made deletes its
// namespaces. Needs root and ip; delay needs vde_switch and wirefilter, cuts
// nft; `why` says what is missing.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace karune::testing {

class LanProgram {
 public:
  using Clock = std::chrono::steady_clock;
  struct Line {
    Clock::time_point at;
    std::string text;
  };

  // Runs argv[0], a path, inside the network namespace (empty: this one).
  LanProgram(const std::string& netns, const std::vector<std::string>& argv) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    // Everything the child needs, made before the fork: after it only
    // system calls.
    const std::string nsPath = netns.empty() ? std::string() : "/run/netns/" + netns;
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (!nsPath.empty()) {
        const int ns = open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
          static const char msg[] = "cannot enter the network namespace\n";
          (void)!write(2, msg, sizeof msg - 1);
          _exit(127);
        }
      }
      execv(cargv[0], cargv.data());
      static const char msg[] = "cannot run the program\n";
      (void)!write(2, msg, sizeof msg - 1);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (pid_ < 0) CloseAll();
  }
  ~LanProgram() {
    Kill();
    CloseAll();
  }
  LanProgram(const LanProgram&) = delete;
  LanProgram& operator=(const LanProgram&) = delete;

  bool started() const { return pid_ > 0; }
  bool running() const { return pid_ > 0 && status_ < 0; }
  // The exit code, 128 + the signal, or -1 while it runs.
  int status() const { return status_; }
  const std::vector<Line>& out() const { return outLines_; }
  const std::vector<Line>& err() const { return errLines_; }
  std::vector<std::string> OutTexts() const {
    std::vector<std::string> texts;
    for (const Line& l : outLines_) texts.push_back(l.text);
    return texts;
  }
  // The first line of standard output or error holding the text, if one came.
  const Line* FindOut(std::string_view text) const { return Find(outLines_, text); }
  const Line* FindErr(std::string_view text) const { return Find(errLines_, text); }
  std::string ErrText() const {
    std::string all;
    for (const Line& l : errLines_) all += l.text + "\n";
    return all;
  }

  void Kill() {
    if (!running()) return;
    kill(pid_, SIGKILL);
    int st = 0;
    if (waitpid(pid_, &st, 0) == pid_) Reaped(st);
  }

  // Reads whatever the programs wrote and reaps those that ended, waiting
  // until something comes or the time is up.
  static void Pump(const std::vector<LanProgram*>& programs, std::chrono::milliseconds wait) {
    std::vector<pollfd> fds;
    std::vector<std::pair<LanProgram*, bool>> owners;  // program, whether standard error
    for (LanProgram* p : programs) {
      if (p->out_ >= 0) {
        fds.push_back({p->out_, POLLIN, 0});
        owners.emplace_back(p, false);
      }
      if (p->err_ >= 0) {
        fds.push_back({p->err_, POLLIN, 0});
        owners.emplace_back(p, true);
      }
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(wait.count())) > 0) {
      const auto now = Clock::now();
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        owners[i].first->ReadSome(owners[i].second, now);
      }
    }
    for (LanProgram* p : programs) {
      int st = 0;
      if (p->running() && waitpid(p->pid_, &st, WNOHANG) == p->pid_) p->Reaped(st);
    }
  }

 private:
  static const Line* Find(const std::vector<Line>& lines, std::string_view text) {
    for (const Line& l : lines) {
      if (l.text.find(text) != std::string::npos) return &l;
    }
    return nullptr;
  }
  void ReadSome(bool error, Clock::time_point now) {
    int& fd = error ? err_ : out_;
    std::string& partial = error ? errPartial_ : outPartial_;
    std::vector<Line>& lines = error ? errLines_ : outLines_;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      close(fd);
      fd = -1;
      if (!partial.empty()) lines.push_back({now, partial});
      partial.clear();
      return;
    }
    partial.append(buf, static_cast<size_t>(n));
    for (size_t eol; (eol = partial.find('\n')) != std::string::npos;) {
      lines.push_back({now, partial.substr(0, eol)});
      partial.erase(0, eol + 1);
    }
  }
  void Reaped(int st) { status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }
  void CloseAll() {
    for (int* fd : {&in_, &out_, &err_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  pid_t pid_ = -1;
  int status_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outPartial_, errPartial_;
  std::vector<Line> outLines_, errLines_;
};

class NetnsLan {
 public:
  using Clock = LanProgram::Clock;

  explicit NetnsLan(int members) {
    const std::string id = std::to_string(getpid());
    hub_ = "karune" + id + "hub";
    for (int m = 0; m < members; ++m) names_.push_back("karune" + id + "m" + std::to_string(m));
    if (geteuid() != 0) {
      why = "not root: network namespaces cannot be made";
      return;
    }
    if (Found("ip").empty()) {
      why = "no ip command (iproute2)";
      return;
    }
    std::error_code noTemp;
    std::string dir = (std::filesystem::temp_directory_path(noTemp) / "karune-lan-XXXXXX").string();
    if (!noTemp && mkdtemp(dir.data())) dir_ = dir;
    SweepDead();
    // Left over by an earlier run that died under the same process id.
    for (const std::string& n : Namespaces()) Run("ip netns del " + n);
    bool ok = Run("ip netns add " + hub_) && Run(In() + "ip link set lo up") &&
              Run(In() + "ip link add br0 type bridge") && Run(In() + "ip link set br0 up");
    for (int m = 0; ok && m < members; ++m) {
      const std::string& n = names_[static_cast<size_t>(m)];
      const std::string port = "m" + std::to_string(m);
      ok = Run("ip netns add " + n) && Run("ip -n " + n + " link set lo up") &&
           Run(In() + "ip link add " + port + " type veth peer name eth0 netns " + n) &&
           Run(In() + "ip link set " + port + " master br0") &&
           Run(In() + "ip link set " + port + " up") &&
           Run("ip -n " + n + " addr add " + Address(m) + "/24 dev eth0") &&
           Run("ip -n " + n + " link set eth0 up");
    }
    ok_ = ok && !dir_.empty();
    if (!ok_) why = "ip netns or veth not available here";
  }
  ~NetnsLan() {
    programs_.clear();  // killed and reaped before their namespaces go
    if (geteuid() == 0) {
      for (const std::string& n : Namespaces()) Run("ip netns del " + n);
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  NetnsLan(const NetnsLan&) = delete;
  NetnsLan& operator=(const NetnsLan&) = delete;

  bool ok() const { return ok_; }
  std::string why;

  std::string Address(int member) const { return "10.214.0." + std::to_string(member + 1); }
  const std::string& Namespace(int member) const { return names_.at(static_cast<size_t>(member)); }

  // From now on the member's frames take `delay` more each way, in
  // wirefilter's terms: "80+20" is 60 to 100 ms, uniformly.
  bool Slow(int member, const std::string& delay) {
    const std::string vdeSwitch = Found("vde_switch"), wirefilter = Found("wirefilter");
    if (vdeSwitch.empty() || wirefilter.empty()) {
      why = "no vde_switch or wirefilter (vde2)";
      return false;
    }
    // The member's veth end and tap a on a bridge of their own, tap b on br0,
    // and the switch and the filter carrying frames between the taps.
    const std::string m = std::to_string(member), sock = dir_ + "/switch" + m;
    const bool plumbed = Run(In() + "ip link add d" + m + " type bridge") &&
                         Run(In() + "ip link set d" + m + " up") &&
                         Run(In() + "ip tuntap add dev a" + m + " mode tap") &&
                         Run(In() + "ip tuntap add dev b" + m + " mode tap") &&
                         Run(In() + "ip link set m" + m + " master d" + m) &&
                         Run(In() + "ip link set a" + m + " master d" + m) &&
                         Run(In() + "ip link set b" + m + " master br0") &&
                         Run(In() + "ip link set a" + m + " up") &&
                         Run(In() + "ip link set b" + m + " up");
    if (!plumbed) {
      why = "the taps for the slowed link could not be made";
      return false;
    }
    LanProgram& sw = Start(hub_, {vdeSwitch, "--hub", "--tap", "a" + m, "--sock", sock});
    if (!WaitFor([&] { return std::filesystem::exists(sock + "/ctl") || !sw.running(); },
                 std::chrono::seconds(10)) ||
        !sw.running()) {
      why = "vde_switch did not start: " + sw.ErrText();
      return false;
    }
    LanProgram& filter = Start(hub_, {wirefilter, "-v", sock + ":tap://b" + m, "-d", delay});
    if (!WaitFor([&] { return filter.FindErr("starting") || !filter.running(); },
                 std::chrono::seconds(10)) ||
        !filter.running()) {
      why = "wirefilter did not start: " + filter.ErrText();
      return false;
    }
    slowed_.push_back(member);
    return true;
  }

  // Makes ready for cuts, before anything depends on them.
  bool CanCut() {
    if (tableMade_) return true;
    if (Found("nft").empty()) {
      why = "no nft (nftables)";
      return false;
    }
    tableMade_ = Nft(
        "add table bridge karune\n"
        "add chain bridge karune cut { type filter hook forward priority 0; policy accept; }\n");
    if (!tableMade_) why = "nft cannot filter on a bridge here";
    return tableMade_;
  }

  // Drops the member's frames from now on: all of them, or with `peer` only
  // those between the two.
  bool Cut(int member, int peer = -1) {
    if (!CanCut()) return false;
    const std::string a = "\"" + Port(member) + "\"";
    std::string rules;
    if (peer < 0) {
      rules = "add rule bridge karune cut iifname " + a + " drop\n" +
              "add rule bridge karune cut oifname " + a + " drop\n";
    } else {
      const std::string b = "\"" + Port(peer) + "\"";
      rules = "add rule bridge karune cut iifname " + a + " oifname " + b + " drop\n" +
              "add rule bridge karune cut iifname " + b + " oifname " + a + " drop\n";
    }
    if (!Nft(rules)) {
      why = "nft refused the rules";
      return false;
    }
    return true;
  }
  // Every cut heals.
  bool Heal() { return !tableMade_ || Run(In() + "nft flush chain bridge karune cut"); }

  // How long a TCP handshake from one member to another takes: one round
  // trip, with the delays on the way. Negative if there was none.
  std::chrono::microseconds Handshake(int from, int to) {
    int listener = -1, port = 0;
    Inside(to, [&] {
      listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      inet_pton(AF_INET, Address(to).c_str(), &a.sin_addr);
      socklen_t size = sizeof a;
      if (listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
          listen(listener, 4) == 0 &&
          getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
        port = ntohs(a.sin_port);
      }
    });
    std::chrono::microseconds took{-1};
    if (port > 0) {
      Inside(from, [&] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, Address(to).c_str(), &a.sin_addr);
        const auto begin = Clock::now();
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
          took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin);
        if (fd >= 0) close(fd);
      });
    }
    if (listener >= 0) close(listener);
    return took;
  }

  // A program inside the member, owned by the network.
  LanProgram& Start(int member, const std::vector<std::string>& argv) {
    return Start(Namespace(member), argv);
  }

  // Reads the programs' output until `done` holds; false if the time ran out first.
  bool WaitFor(const std::function<bool()>& done, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    std::vector<LanProgram*> all;
    for (auto& p : programs_) all.push_back(p.get());
    while (!done()) {
      const auto now = Clock::now();
      if (now >= deadline) return false;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      LanProgram::Pump(all, std::min(left, std::chrono::milliseconds(20)));
    }
    return true;
  }

 private:
  LanProgram& Start(const std::string& netns, const std::vector<std::string>& argv) {
    programs_.push_back(std::make_unique<LanProgram>(netns, argv));
    return *programs_.back();
  }
  std::string In() const { return "ip netns exec " + hub_ + " "; }
  // Runs fn on a thread of its own inside the member: the sockets it makes
  // stay there.
  void Inside(int member, const std::function<void()>& fn) const {
    std::thread t([&] {
      const int ns = open(("/run/netns/" + Namespace(member)).c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0) return;
      const bool entered = setns(ns, CLONE_NEWNET) == 0;
      close(ns);
      if (entered) fn();
    });
    t.join();
  }
  bool Nft(const std::string& rules) const {
    const std::string file = dir_ + "/rules.nft";
    std::ofstream(file) << rules;
    return Run(In() + "nft -f " + file);
  }
  // The member's port on br0.
  std::string Port(int member) const {
    const bool slowed = std::find(slowed_.begin(), slowed_.end(), member) != slowed_.end();
    return (slowed ? "b" : "m") + std::to_string(member);
  }
  std::vector<std::string> Namespaces() const {
    std::vector<std::string> all = names_;
    all.push_back(hub_);
    return all;
  }
  // The namespaces of runs that were killed before they could delete them
  // (a test's time-out): named for a process that is gone.
  static void SweepDead() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("karune", 0) != 0) continue;
      size_t end = 6;
      while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
      const std::string rest = name.substr(end);
      if (end == 6 || end - 6 > 9 || (rest != "hub" && rest.rfind('m', 0) != 0)) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(name.substr(6, end - 6)));
      if (kill(pid, 0) != 0 && errno == ESRCH) Run("ip netns del " + name);
    }
  }
  // The tool's path, empty if there is none.
  static std::string Found(const std::string& tool) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (size_t from = 0; from <= path.size();) {
      size_t to = path.find(':', from);
      if (to == std::string::npos) to = path.size();
      const std::string candidate = path.substr(from, to - from) + "/" + tool;
      if (to > from && access(candidate.c_str(), X_OK) == 0) return candidate;
      from = to + 1;
    }
    return {};
  }
  static bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::string hub_;
  std::vector<std::string> names_;
  std::string dir_;
  bool ok_ = false;
  bool tableMade_ = false;
  std::vector<int> slowed_;
  std::vector<std::unique_ptr<LanProgram>> programs_;
};

}  // namespace karune::testing
