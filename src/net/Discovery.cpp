#include "net/Discovery.h"

#include <map>
#include <tuple>
#include <utility>

#if KARUNE_HAVE_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <dbus/dbus.h>
#include <net/if.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#endif

namespace karune {

std::string LanInstanceName(const std::string& handleUtf8, const std::string& machine) {
  std::string name = machine.empty() ? handleUtf8 : handleUtf8 + " @ " + machine;
  constexpr size_t MaxLabel = 63;
  if (name.size() > MaxLabel) {
    size_t end = MaxLabel;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
  }
  return name;
}

#if KARUNE_HAVE_AVAHI

bool LanDiscoveryBuilt() {
  return true;
}

namespace {

// One Avahi client with a thread of its own. The client is made on that
// thread, so no caller ever waits for the bus or the daemon; without a
// daemon it waits for one to appear (AVAHI_CLIENT_NO_FAIL), and it comes
// back when the daemon restarts.
class AvahiLoop {
 public:
  using StateHandler = std::function<void(AvahiClient*, AvahiClientState)>;

  explicit AvahiLoop(StateHandler onState) : onState_(std::move(onState)) {
    // libdbus sets up its locks on first use; two loops starting at once
    // would both do it.
    static std::once_flag dbusThreads;
    std::call_once(dbusThreads, [] { dbus_threads_init_default(); });
    poll_ = avahi_threaded_poll_new();
    if (!poll_) return;
    Later(ConnectNow);
    running_ = avahi_threaded_poll_start(poll_) == 0;
  }

  ~AvahiLoop() {
    if (!poll_) return;
    if (running_) {
      // The client goes on the thread that used it: libdbus takes its locks
      // in one order there and in another on any other thread.
      std::promise<void> freed;
      std::future<void> done = freed.get_future();
      freed_ = &freed;
      avahi_threaded_poll_lock(poll_);
      Later(FreeClient);
      avahi_threaded_poll_unlock(poll_);
      // Unless the loop has ended by itself, on an error of poll().
      done.wait_for(std::chrono::seconds(5));
      avahi_threaded_poll_stop(poll_);
    }
    if (client_) avahi_client_free(client_);
    avahi_threaded_poll_free(poll_);
  }

  AvahiLoop(const AvahiLoop&) = delete;
  AvahiLoop& operator=(const AvahiLoop&) = delete;

 private:
  // Runs work on the loop's thread as soon as it is free; before the start
  // or on that thread only.
  void Later(AvahiTimeoutCallback work) {
    const AvahiPoll* api = avahi_threaded_poll_get(poll_);
    timeval now{};
    avahi_elapse_time(&now, 0, 0);
    api->timeout_new(api, &now, work, this);
  }

  static void FreeClient(AvahiTimeout* t, void* self) {
    auto* loop = static_cast<AvahiLoop*>(self);
    avahi_threaded_poll_get(loop->poll_)->timeout_free(t);
    if (loop->client_) avahi_client_free(loop->client_);
    loop->client_ = nullptr;
    loop->stopping_ = true;
    loop->freed_->set_value();
  }

  static void ConnectNow(AvahiTimeout* t, void* self) {
    auto* loop = static_cast<AvahiLoop*>(self);
    avahi_threaded_poll_get(loop->poll_)->timeout_free(t);
    if (loop->stopping_) return;
    if (loop->client_) {
      avahi_client_free(loop->client_);
      loop->client_ = nullptr;
    }
    int error = 0;
    // Without a bus this fails at once, and the loop stays idle.
    loop->client_ = avahi_client_new(avahi_threaded_poll_get(loop->poll_), AVAHI_CLIENT_NO_FAIL,
                                     OnClient, loop, &error);
  }

  static void OnClient(AvahiClient* c, AvahiClientState state, void* self) {
    auto* loop = static_cast<AvahiLoop*>(self);
    loop->onState_(c, state);
    // The daemon went away: a new client waits for it to come back. Not
    // from inside the old client's own callback.
    if (state == AVAHI_CLIENT_FAILURE && avahi_client_errno(c) == AVAHI_ERR_DISCONNECTED)
      loop->Later(ConnectNow);
  }

  StateHandler onState_;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  bool running_ = false;
  bool stopping_ = false;                // the loop's thread only
  std::promise<void>* freed_ = nullptr;  // set before FreeClient is due
};

std::string HandleOf(AvahiStringList* txt) {
  std::string handle;
  AvahiStringList* item = avahi_string_list_find(txt, "handle");
  char* key = nullptr;
  char* value = nullptr;
  size_t size = 0;
  if (item && avahi_string_list_get_pair(item, &key, &value, &size) == 0) {
    if (value) handle.assign(value, size);
    avahi_free(key);
    avahi_free(value);
  }
  return handle;
}

std::string AddressText(const AvahiAddress& a, AvahiIfIndex interface) {
  char text[AVAHI_ADDRESS_STR_MAX] = {};
  avahi_address_snprint(text, sizeof text, &a);
  std::string out = text;
  // A link-local IPv6 address means nothing without its interface.
  const bool linkLocal = a.proto == AVAHI_PROTO_INET6 && a.data.ipv6.address[0] == 0xfe &&
                         (a.data.ipv6.address[1] & 0xc0) == 0x80;
  char name[IF_NAMESIZE] = {};
  if (linkLocal && interface >= 0 && if_indextoname(static_cast<unsigned>(interface), name))
    out += std::string("%") + name;
  return out;
}

// Where announcers and browsers end: freeing an Avahi client waits for its
// loop's thread (up to seconds when the bus is slow), which their owner's
// thread, a window's, must not. What is still here at exit ends then.
class Reaper {
 public:
  static Reaper& Get() {
    static Reaper reaper;
    return reaper;
  }
  void Take(std::function<void()> end) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(end));
    }
    wake_.notify_one();
  }
  ~Reaper() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  Reaper() : thread_([this] { Run(); }) {}
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::function<void()> end = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      end();
      end = nullptr;  // what it holds goes here, on this thread
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

// The owner's callback, until the owner has gone: after Silence returns,
// no call is under way and none comes.
template <typename... Args>
class OwnerCall {
 public:
  explicit OwnerCall(std::function<void(Args...)> f) : f_(std::move(f)) {}
  void operator()(Args... args) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (f_) f_(std::forward<Args>(args)...);
  }
  void Silence() {
    std::lock_guard<std::mutex> lock(mutex_);
    f_ = nullptr;
  }

 private:
  std::mutex mutex_;
  std::function<void(Args...)> f_;
};

}  // namespace

struct LanAnnouncer::Impl {
  std::string handle;
  int port = 0;
  std::unique_ptr<OwnerCall<const std::string&>> onAnnounced;
  std::string name;  // the loop's thread only, from here down
  AvahiEntryGroup* group = nullptr;
  std::unique_ptr<AvahiLoop> loop;  // last, so that it stops first

  void OnState(AvahiClient* c, AvahiClientState state) {
    switch (state) {
      case AVAHI_CLIENT_S_RUNNING:
        Register(c);
        break;
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_S_REGISTERING:
        // The daemon's own name is changing; announced again once it runs.
        if (group) avahi_entry_group_reset(group);
        break;
      case AVAHI_CLIENT_FAILURE:
        group = nullptr;  // went with the client
        break;
      case AVAHI_CLIENT_CONNECTING:
        break;
    }
  }

  void Register(AvahiClient* c) {
    if (!group) group = avahi_entry_group_new(c, OnGroup, this);
    if (!group || !avahi_entry_group_is_empty(group)) return;
    if (name.empty()) {
      const char* machine = avahi_client_get_host_name(c);
      name = LanInstanceName(handle, machine ? machine : "");
    }
    const std::string txt = "handle=" + handle;
    for (int attempt = 0; attempt < 20; ++attempt) {
      const int r = avahi_entry_group_add_service(
          group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name.c_str(),
          LanServiceType, nullptr, nullptr, static_cast<uint16_t>(port), txt.c_str(), nullptr);
      if (r == AVAHI_ERR_COLLISION) {
        NextName();
        continue;
      }
      // Any other refusal leaves the host unannounced, as without a daemon.
      if (r == 0) avahi_entry_group_commit(group);
      return;
    }
  }

  void NextName() {
    char* next = avahi_alternative_service_name(name.c_str());
    if (next) name = next;
    avahi_free(next);
  }

  static void OnGroup(AvahiEntryGroup* g, AvahiEntryGroupState state, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
      (*impl->onAnnounced)(impl->name);
    } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
      // Another host on the LAN has this name: the next free one.
      impl->NextName();
      avahi_entry_group_reset(g);
      impl->Register(avahi_entry_group_get_client(g));
    }
  }
};

LanAnnouncer::LanAnnouncer(std::string handleUtf8, int port,
                           std::function<void(const std::string&)> onAnnounced)
    : impl_(std::make_unique<Impl>()) {
  impl_->handle = std::move(handleUtf8);
  impl_->port = port;
  impl_->onAnnounced = std::make_unique<OwnerCall<const std::string&>>(std::move(onAnnounced));
  Impl* impl = impl_.get();
  impl_->loop = std::make_unique<AvahiLoop>(
      [impl](AvahiClient* c, AvahiClientState s) { impl->OnState(c, s); });
}

LanAnnouncer::~LanAnnouncer() {
  impl_->onAnnounced->Silence();
  Reaper::Get().Take([impl = std::shared_ptr<Impl>(std::move(impl_))] {});
}

struct LanBrowser::Impl {
  using Key = std::tuple<AvahiIfIndex, AvahiProtocol, std::string>;

  std::unique_ptr<OwnerCall<std::vector<LanHost>>> onChange;
  // Every interface and protocol a host was seen on; the loop's thread only.
  std::map<Key, std::pair<AvahiProtocol, LanHost>> seen;
  AvahiServiceBrowser* browser = nullptr;
  std::unique_ptr<AvahiLoop> loop;  // last, so that it stops first

  void OnState(AvahiClient* c, AvahiClientState state) {
    if (state == AVAHI_CLIENT_S_RUNNING && !browser) {
      browser = avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, LanServiceType,
                                          nullptr, AvahiLookupFlags(0), OnBrowse, this);
    } else if (state == AVAHI_CLIENT_FAILURE) {
      browser = nullptr;  // went with the client, as did its hosts
      if (!seen.empty()) {
        seen.clear();
        Report();
      }
    }
  }

  // One entry a name, on IPv4 where the host has it: the connection takes
  // IPv4 addresses first.
  void Report() {
    std::map<std::string, const std::pair<AvahiProtocol, LanHost>*> best;
    for (const auto& [key, entry] : seen) {
      auto& slot = best[std::get<2>(key)];
      if (!slot || (slot->first != AVAHI_PROTO_INET && entry.first == AVAHI_PROTO_INET))
        slot = &entry;
    }
    std::vector<LanHost> hosts;
    for (const auto& [name, entry] : best) hosts.push_back(entry->second);
    (*onChange)(std::move(hosts));
  }

  static void OnBrowse(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char* type,
                       const char* domain, AvahiLookupResultFlags, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (event == AVAHI_BROWSER_NEW) {
      // Freed in its callback, or with the client.
      avahi_service_resolver_new(avahi_service_browser_get_client(b), interface, protocol, name,
                                 type, domain, AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), OnResolve,
                                 self);
    } else if (event == AVAHI_BROWSER_REMOVE) {
      if (impl->seen.erase(Key(interface, protocol, name)) > 0) impl->Report();
    }
  }

  static void OnResolve(AvahiServiceResolver* r, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiResolverEvent event, const char* name, const char*, const char*,
                        const char*, const AvahiAddress* address, uint16_t port,
                        AvahiStringList* txt, AvahiLookupResultFlags, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (event == AVAHI_RESOLVER_FOUND && address && name) {
      LanHost host{name, HandleOf(txt), AddressText(*address, interface), port};
      impl->seen[Key(interface, protocol, name)] = {address->proto, std::move(host)};
      impl->Report();
    }
    avahi_service_resolver_free(r);
  }
};

LanBrowser::LanBrowser(std::function<void(std::vector<LanHost>)> onChange)
    : impl_(std::make_unique<Impl>()) {
  impl_->onChange = std::make_unique<OwnerCall<std::vector<LanHost>>>(std::move(onChange));
  Impl* impl = impl_.get();
  impl_->loop = std::make_unique<AvahiLoop>(
      [impl](AvahiClient* c, AvahiClientState s) { impl->OnState(c, s); });
}

LanBrowser::~LanBrowser() {
  impl_->onChange->Silence();
  Reaper::Get().Take([impl = std::shared_ptr<Impl>(std::move(impl_))] {});
}

#else  // built without Avahi: nothing is announced and nothing found

bool LanDiscoveryBuilt() {
  return false;
}

struct LanAnnouncer::Impl {};
struct LanBrowser::Impl {};

LanAnnouncer::LanAnnouncer(std::string, int, std::function<void(const std::string&)>) {}
LanAnnouncer::~LanAnnouncer() = default;
LanBrowser::LanBrowser(std::function<void(std::vector<LanHost>)>) {}
LanBrowser::~LanBrowser() = default;

#endif

}  // namespace karune
