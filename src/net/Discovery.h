// Hosts found on the LAN: a host announces itself with DNS-SD through the
// Avahi daemon, and the connection dialog lists what it finds. Where no
// daemon runs (or the program was built without Avahi) neither does anything,
// and neither ever waits for the daemon: each talks to it on a thread of its
// own, connecting there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace karune {

inline constexpr char LanServiceType[] = "_karune._tcp";

// False where the program was built without Avahi.
bool LanDiscoveryBuilt();

// The instance name a host announces first: its handle and the machine's
// name, cut to the 63 bytes DNS-SD allows without splitting a character.
std::string LanInstanceName(const std::string& handleUtf8, const std::string& machine);

// Announces a host while it lives.
class LanAnnouncer {
 public:
  // onAnnounced runs on the announcer's thread whenever the daemon has
  // taken the announcement, with the name it ended up under.
  LanAnnouncer(std::string handleUtf8, int port,
               std::function<void(const std::string& name)> onAnnounced = nullptr);
  ~LanAnnouncer();
  LanAnnouncer(const LanAnnouncer&) = delete;
  LanAnnouncer& operator=(const LanAnnouncer&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

struct LanHost {
  std::string name;     // the announced instance name
  std::string handle;   // UTF-8, as the host announced it
  std::string address;  // numeric; IPv4 where the host has one
  int port = 0;
};

// Lists the hosts announced on the LAN while it lives.
class LanBrowser {
 public:
  // onChange runs on the browser's thread with every host known, by name,
  // each time the list changes.
  explicit LanBrowser(std::function<void(std::vector<LanHost>)> onChange);
  ~LanBrowser();
  LanBrowser(const LanBrowser&) = delete;
  LanBrowser& operator=(const LanBrowser&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace karune
