/*
 * Starts and retires computer players for missing seats, keyed by handle. An entry lives in
 * running_ until its thread is done, replaced or stopped with the rest; Release then moves it to
 * leaving_, and a callback drops it from there once it has left. Callbacks that may come late hold
 * a weak pointer to alive_ and do nothing once it has expired.
 */
#include "bot/StandIns.h"

#include <algorithm>

namespace karune::bot {

StandIns::StandIns(MainThread& main, BotSettings base) : main_(main), base_(std::move(base)) {}

StandIns::~StandIns() {
  // The order matters: StopAll fills leaving_, and the reset makes later callbacks return before
  // they touch a member.
  StopAll();
  // Here, at the end, the threads still leaving are waited for.
  alive_.reset();
  leaving_.clear();
}

StandInHooks StandIns::Hooks(ClientConnection& connection,
                             std::optional<std::chrono::milliseconds> grace,
                             std::function<void(const std::string&, int, bool, bool)> changed) {
  StandInHooks hooks;
  hooks.grace = grace;
  const std::weak_ptr<char> alive = alive_;
  hooks.start = [this, alive, &connection](const std::string& handle) {
    // The port is read at each start, not when the hooks are made, so the connection must outlive
    // the hooks.
    if (!alive.expired()) Start(handle, connection.port());
  };
  hooks.stop = [this, alive](const std::string& handle) {
    if (!alive.expired()) Stop(handle);
  };
  hooks.changed = std::move(changed);
  return hooks;
}

void StandIns::Start(const std::string& handle, int port) {
  // A stale one under the handle goes now, before the new one logs in.
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->handle == handle) {
      Release(std::move(it->thread));
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  BotSettings s = base_;
  s.connect = {false, handle, "127.0.0.1", std::to_string(port)};
  s.start.clear();
  s.games = 1;
  s.standIn = true;
  // Its own moves, whatever the others' seeds.
  s.seed = base_.seed + 7919u * ++started_;
  const std::weak_ptr<char> alive = alive_;
  // Made and connected on its own thread: the host's copy waits for none of it.
  auto setUp = [this, alive, handle](BotPlayer& p) {
    if (onResult) p.onResult = [this, handle](const std::string& line) { onResult(handle, line); };
    p.onDone = [this, alive] {
      // Reap changes running_, which belongs to the main thread, so the call is posted there.
      main_.Post([this, alive] {
        if (!alive.expired()) Reap();
      });
    };
  };
  auto started = [this, alive](bool connected) {
    if (!connected && !alive.expired()) Reap();
  };
  running_.push_back({handle, std::make_unique<BotThread>(std::move(s), main_, setUp, started)});
}

void StandIns::Stop(const std::string& handle) {
  for (Running& r : running_) {
    // Only marks it: handles() and Find() skip it at once, while threads() counts it until it has
    // left.
    if (r.handle == handle) r.wanted = false;
  }
  Reap();
}

void StandIns::Reap() {
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->thread->done()) {
      Release(std::move(it->thread));
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
}

void StandIns::Release(std::unique_ptr<BotThread> thread) {
  BotThread* t = thread.get();
  // Stored before Leave is called, so the callback finds the entry; t stays valid because the move
  // changes only the owner.
  leaving_.push_back(std::move(thread));
  const std::weak_ptr<char> alive = alive_;
  t->Leave(main_, [this, alive, t] {
    if (alive.expired()) return;
    std::erase_if(leaving_, [t](const auto& p) { return p.get() == t; });
  });
}

void StandIns::StopAll() {
  // Each leaves now, on its own thread.
  for (Running& r : running_) Release(std::move(r.thread));
  running_.clear();
}

std::vector<std::string> StandIns::handles() const {
  std::vector<std::string> out;
  for (const Running& r : running_) {
    if (r.wanted) out.push_back(r.handle);
  }
  return out;
}

BotThread* StandIns::Find(const std::string& handle) {
  for (Running& r : running_) {
    if (r.handle == handle && r.wanted) return r.thread.get();
  }
  return nullptr;
}

}  // namespace karune::bot
