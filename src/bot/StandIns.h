// The computer players that the host starts in place of players whose
// connection ended mid-game. Each is a BotThread of its own, one more client
// of the host on 127.0.0.1 under the missing handle; they are owned here and
// joined once their connection has ended, or when this goes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bot/BotThread.h"
#include "client/Guesunit.h"
#include "handover/MainThread.h"

namespace karune::bot {

class StandIns {
 public:
  // `main` is the thread of the host's copy, where every call comes;
  // `base` gives every stand-in its strategy and pacing; the connection,
  // the seed and the stand-in's own rules are set at each start.
  explicit StandIns(MainThread& main, BotSettings base = {});
  // Every stand-in leaves and its thread is joined.
  ~StandIns();
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  // The hooks for the host of `connection` (which gives the port), with the
  // grace (none: off) and the caller's own note of each change.
  StandInHooks Hooks(
      ClientConnection& connection, std::optional<std::chrono::milliseconds> grace,
      std::function<void(const std::string& handle, int seat, bool seated, bool returned)> changed =
          nullptr);

  // Connects one that logs in as the handle; one still there for it goes first.
  void Start(const std::string& handle, int port);
  // The host no longer wants it, and ends its connection (or has refused
  // it): it is joined once that has happened, with what it had to read.
  void Stop(const std::string& handle);
  // Every one leaves now and is joined.
  void StopAll();

  // The handles of the stand-ins wanted, oldest first.
  std::vector<std::string> handles() const;
  // Threads not ended yet, wanted or not, leaving or not.
  int threads() const { return static_cast<int>(running_.size() + leaving_.size()); }
  // The stand-in running for the handle, for tests; null when none.
  BotThread* Find(const std::string& handle);

  // Each stand-in's result line at its game's end, on the stand-in's own
  // thread; set before the first start.
  std::function<void(const std::string& handle, const std::string& result)> onResult;

 private:
  struct Running {
    std::string handle;
    std::unique_ptr<BotThread> thread;
    bool wanted = true;
  };
  // Joins those whose connection has ended, wanted or not.
  void Reap();
  // Its thread ends without anybody waiting; it is dropped once it has.
  void Release(std::unique_ptr<BotThread> thread);

  MainThread& main_;
  BotSettings base_;
  uint32_t started_ = 0;
  std::vector<Running> running_;
  std::vector<std::unique_ptr<BotThread>> leaving_;
  // The hooks and the players' last calls find this gone when they come after it.
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

}  // namespace karune::bot
