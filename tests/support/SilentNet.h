// A network namespace of the test's own with addresses that never answer:
// a veth pair inside it whose other end has no address, and permanent
// neighbour entries for made-up addresses on its subnet, so that their SYNs
// leave and vanish (no nft needed). Also a range whose route says
// unreachable, and no default route. Programs and sockets made on a thread
// in Inside stay in the namespace. Needs root and ip; `why` says what is
// missing.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace karune::testing {

class SilentNet {
 public:
  SilentNet() {
    const std::string id = std::to_string(getpid());
    const std::string subnet = std::to_string(getpid() % 250);
    name_ = "karune" + id + "silent";
    ownAddress = "10.215." + subnet + ".1";
    silentAddress = "10.215." + subnet + ".2";
    silentAddress6 = "fd00:215:" + subnet + "::2";
    unreachableAddress = "10.216." + subnet + ".1";
    if (geteuid() != 0) {
      why = "not root: network namespaces cannot be made";
      return;
    }
    Run("ip netns del " + name_);
    const std::string in = "ip -n " + name_ + " ";
    const std::string lladdr = " lladdr 02:00:00:00:02:15 dev k0 nud permanent";
    ok_ = Run("ip netns add " + name_) && Run(in + "link set lo up") &&
          Run(in + "link add k0 type veth peer name k1") && Run(in + "link set k1 up") &&
          Run(in + "link set k0 up") && Run(in + "addr add " + ownAddress + "/24 dev k0") &&
          Run(in + "addr add fd00:215:" + subnet + "::1/64 dev k0 nodad") &&
          Run(in + "neigh add " + silentAddress + lladdr) &&
          Run(in + "neigh add " + silentAddress6 + lladdr) &&
          Run(in + "route add unreachable 10.216." + subnet + ".0/24");
    if (!ok_) why = "ip netns or veth not available here";
  }
  ~SilentNet() {
    if (geteuid() == 0) Run("ip netns del " + name_);
  }
  SilentNet(const SilentNet&) = delete;
  SilentNet& operator=(const SilentNet&) = delete;

  bool ok() const { return ok_; }
  std::string why;
  std::string ownAddress;          // the namespace's own, on the veth
  std::string silentAddress;       // IPv4, never answers
  std::string silentAddress6;      // IPv6, never answers
  std::string unreachableAddress;  // its route refuses at once
  // Nothing routes there from inside.
  std::string noRouteAddress = "10.217.0.1";

  // Runs fn on a thread inside the namespace; false if it could not enter.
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

 private:
  static bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  std::string name_;
  bool ok_ = false;
};

}  // namespace karune::testing
