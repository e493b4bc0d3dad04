// A network namespace of the process's own, joined to this one by a veth
// pair, for cutting a link without a FIN: once the far end of the pair is
// down, packets vanish and neither side hears anything. Needs root.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace karune::testing {

class Netns {
 public:
  Netns() {
    const std::string id = std::to_string(getpid() % 100000);
    name_ = "karune" + id;
    near_ = "kn" + id;
    far_ = "kf" + id;
    const std::string subnet = "10.213." + std::to_string(getpid() % 250) + ".";
    nearAddress = subnet + "1";
    farAddress = subnet + "2";
    if (geteuid() != 0) {
      why = "not root: network namespaces cannot be made";
      return;
    }
    Run("ip netns del " + name_);
    ok_ = Run("ip netns add " + name_) &&
          Run("ip link add " + near_ + " type veth peer name " + far_ + " netns " + name_) &&
          Run("ip addr add " + nearAddress + "/30 dev " + near_) &&
          Run("ip link set " + near_ + " up") &&
          Run("ip -n " + name_ + " addr add " + farAddress + "/30 dev " + far_) &&
          Run("ip -n " + name_ + " link set " + far_ + " up") &&
          Run("ip -n " + name_ + " link set lo up");
    if (!ok_) why = "ip netns or veth not available here";
  }
  ~Netns() {
    if (geteuid() == 0) {
      Run("ip link del " + near_);
      Run("ip netns del " + name_);
    }
  }
  Netns(const Netns&) = delete;
  Netns& operator=(const Netns&) = delete;

  bool ok() const { return ok_; }
  std::string why;
  std::string nearAddress;  // this side's end
  std::string farAddress;   // the namespace's end

  // Runs fn on a thread inside the namespace: sockets it makes stay there.
  bool Inside(const std::function<void()>& fn) const {
    bool entered = false;
    std::thread t([&] {
      const int ns = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0) return;
      entered = setns(ns, CLONE_NEWNET) == 0;
      close(ns);
      if (entered) fn();
    });
    t.join();
    return entered;
  }
  // A TCP connection from inside the namespace to this side, -1 if none.
  int ConnectFromInside(int port) const {
    int fd = -1;
    Inside([&] {
      fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      inet_pton(AF_INET, nearAddress.c_str(), &a.sin_addr);
      if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        fd = -1;
      }
    });
    return fd;
  }
  // From now on the namespace's packets are lost without a word.
  bool Cut() const { return Run("ip -n " + name_ + " link set " + far_ + " down"); }

 private:
  static bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  std::string name_, near_, far_;
  bool ok_ = false;
};

}  // namespace karune::testing
