// A computer player with a main thread of its own, so that another program
// (or a test, or a benchmark) can run one beside its own main thread.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <type_traits>

#include "bot/Bot.h"
#include "handover/MainThread.h"

namespace karune::bot {

class BotThread {
 public:
  explicit BotThread(BotSettings settings);
  // Ends the connection (the host's: everyone's) and waits for it.
  ~BotThread();
  BotThread(const BotThread&) = delete;
  BotThread& operator=(const BotThread&) = delete;

  // Runs f on the player's thread and returns its result; the player may be
  // used only there.
  template <typename F>
  auto On(F f) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
      main_.RunAndWait(f);
    } else {
      R result{};
      main_.RunAndWait([&] { result = f(); });
      return result;
    }
  }

  BotPlayer& player() { return *player_; }
  QueueMainThread& main() { return main_; }

 private:
  static constexpr std::chrono::milliseconds Idle{100};

  QueueMainThread main_;
  bool stopped_ = false;  // the loop's thread only
  std::thread loop_;
  std::unique_ptr<BotPlayer> player_;
};

}  // namespace karune::bot
