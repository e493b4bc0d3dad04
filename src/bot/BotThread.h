// A computer player with a main thread of its own, so that another program
// (or a test, or a benchmark) can run one beside its own main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "bot/Bot.h"
#include "handover/MainThread.h"

namespace karune::bot {

class BotThread {
 public:
  // Makes the player on its thread and waits for that; nothing connects.
  explicit BotThread(BotSettings settings);
  // Returns at once, for a thread that must not wait (a window's). On the
  // player's thread: the player is made, setUp runs with it, and it
  // connects; then `started` is posted to `owner` with whether it did.
  BotThread(BotSettings settings, MainThread& owner, std::function<void(BotPlayer&)> setUp,
            std::function<void(bool connected)> started);
  // Ends the connection (the host's: everyone's) and waits for it, unless
  // Leave has ended the thread already.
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

  // For a thread that may wait (a test's, a benchmark's): starts the player
  // and waits until its start has ended; 0 when connected, else -1 and why.
  int StartAndWait(std::string& error);

  // The player leaves (its connection ends) and its thread ends, without
  // the caller waiting; `ended` is then posted to `owner`, after which
  // destroying this waits for nothing.
  void Leave(MainThread& owner, std::function<void()> ended);
  // Whether the player's connection has ended (refused, closed, or never
  // made), from any thread.
  bool done() const { return done_.load(); }

  BotPlayer& player() { return *player_; }
  QueueMainThread& main() { return main_; }

 private:
  static constexpr std::chrono::milliseconds Idle{100};
  void Loop();
  // After the loop: tells the owner of a Leave.
  void Ended();
  // On the loop's thread: the player goes and the loop ends.
  void End();

  QueueMainThread main_;
  // The loop's thread only.
  bool stopped_ = false;
  std::atomic<bool> done_{false};
  std::atomic<bool> leaving_{false};
  // Set by Leave's task on the loop's thread.
  MainThread* leaveOwner_ = nullptr;
  std::function<void()> onEnded_;
  std::thread loop_;
  std::unique_ptr<BotPlayer> player_;
};

}  // namespace karune::bot
