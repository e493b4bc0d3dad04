// The hand-over from connection threads to the one thread that owns the game
// state and the window. The window supplies a Qt form; the headless program
// and the tests use QueueMainThread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace karune {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs the work on the main thread and returns once it has run, and once
  // whatever it gave the screen to show has been shown. Called on the main
  // thread itself, it runs the work at once.
  virtual void RunAndWait(std::function<void()> work) = 0;
  // Queues the work for the main thread and returns at once.
  virtual void Post(std::function<void()> work) = 0;
  // On the main thread: runs whatever is pending, waiting at most `wait` for
  // something to arrive. Used by headless loops and by waits for other
  // threads' end, never from inside a handler.
  virtual void ProcessPending(std::chrono::milliseconds wait) = 0;
  virtual bool IsMainThread() const = 0;
  // On the main thread, from a handler: the screen is busy until `t`, so no
  // hand-over returns before then. A window plays its pauses itself and has
  // nothing to add.
  virtual void NotBefore(std::chrono::steady_clock::time_point /*t*/) {}
  // On the main thread, from a handler: the next work is likely to come
  // within microseconds (the next line of a game of computer players), so
  // the next wait for it may stay awake that long before sleeping. A window
  // has nothing to gain.
  virtual void ExpectWorkSoon() {}
};

// A plain queue that the main thread drains.
class QueueMainThread : public MainThread {
 public:
  // The constructing thread is the main thread until Bind is called.
  QueueMainThread() : owner_(std::this_thread::get_id()) {}
  // Read by other threads meanwhile, which are none of its.
  void Bind() { owner_.store(std::this_thread::get_id()); }

  void RunAndWait(std::function<void()> work) override;
  void Post(std::function<void()> work) override;
  void ProcessPending(std::chrono::milliseconds wait) override;
  bool IsMainThread() const override { return std::this_thread::get_id() == owner_.load(); }
  // The hand-overs whose work ran before `t` are released once it has passed,
  // by whichever drain comes then; the drains wait no longer than that.
  void NotBefore(std::chrono::steady_clock::time_point t) override;
  void ExpectWorkSoon() override { expectSoon_ = true; }
  std::chrono::steady_clock::time_point notBefore() const { return notBefore_; }
  // Some hand-over waits for its time: the queue must be drained until then.
  bool holding() const { return !held_.empty(); }
  // The deepest the drains have been nested in one another: 1 while no
  // handler drains the queue itself.
  int deepestDrain() const { return deepest_.load(); }

  // Drains the queue until pred() holds or the deadline passes; true if it held.
  bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  // Drains the queue until Quit is called (from any thread, or by a task).
  void Run();
  void Quit();

 private:
  std::atomic<std::thread::id> owner_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  std::atomic<size_t> queued_{0};  // queue_.size(), readable without the lock

  // Releases the held hand-overs once notBefore_ has passed.
  void ReleaseDue();
  // The main thread's only.
  std::chrono::steady_clock::time_point notBefore_{};
  std::vector<std::function<void()>> held_;
  int depth_ = 0;
  std::atomic<int> deepest_{0};
  bool expectSoon_ = false;
};

}  // namespace karune
