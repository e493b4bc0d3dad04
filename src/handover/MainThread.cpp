#include "handover/MainThread.h"

#include <algorithm>
#include <utility>

#include "handover/Spin.h"

namespace karune {

namespace {

// The work handed over is mostly done within microseconds: waiting that long
// awake saves the caller a sleep and a wake-up on every line.
constexpr std::chrono::microseconds DoneSpin{30};
// How long a drain waits awake for work announced by ExpectWorkSoon: about
// one move of a game of computer players on loopback.
constexpr std::chrono::microseconds SoonSpin{60};

// One RunAndWait's state, on the caller's stack; the queued task holds only
// its address, so that it needs no allocation.
struct Waiter {
  explicit Waiter(std::function<void()>& w) : work(&w) {}
  std::function<void()>* const work;
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<bool> done{false};

  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    done.store(true);
    cv.notify_one();
  }
};

}  // namespace

void QueueMainThread::RunAndWait(std::function<void()> work) {
  if (IsMainThread()) {
    work();
    return;
  }
  Waiter waiter(work);
  Post([this, w = &waiter] {
    (*w->work)();
    if (std::chrono::steady_clock::now() < notBefore_) {
      held_.push_back([w] { w->Release(); });
    } else {
      w->Release();
    }
  });
  if (SpinUntil([&] { return waiter.done.load(); }, DoneSpin)) {
    std::lock_guard<std::mutex> lock(waiter.mutex);  // the notify has left the cv
    return;
  }
  std::unique_lock<std::mutex> lock(waiter.mutex);
  waiter.cv.wait(lock, [&] { return waiter.done.load(); });
}

void QueueMainThread::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    queued_.store(queue_.size());
  }
  ready_.notify_one();
}

void QueueMainThread::NotBefore(std::chrono::steady_clock::time_point t) {
  notBefore_ = std::max(notBefore_, t);
}

void QueueMainThread::ReleaseDue() {
  if (held_.empty() || std::chrono::steady_clock::now() < notBefore_) return;
  std::vector<std::function<void()>> due;
  due.swap(held_);
  for (auto& release : due) release();
}

void QueueMainThread::ProcessPending(std::chrono::milliseconds wait) {
  // One task at a time straight off the queue: a task may itself process
  // pending work (the end-of-connection wait) and must see the rest.
  ++depth_;
  deepest_.store(std::max(deepest_.load(), depth_));
  bool waited = false;
  for (;;) {
    ReleaseDue();
    if (!held_.empty()) {
      // Rounded up: a held hand-over is never released before its time.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          notBefore_ - std::chrono::steady_clock::now());
      wait = std::min(wait, std::max(left, std::chrono::milliseconds(0)));
    }
    std::function<void()> work;
    // Awake only for work announced as close; else straight to sleep.
    if (!waited && wait.count() > 0 && std::exchange(expectSoon_, false))
      SpinUntil([&] { return queued_.load() > 0; }, SoonSpin);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (queue_.empty() && !waited && wait.count() > 0) {
        ready_.wait_for(lock, wait, [&] { return !queue_.empty() || quit_; });
      }
      waited = true;
      if (!queue_.empty()) {
        work = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size());
      }
    }
    if (!work) break;
    expectSoon_ = false;  // it speaks for the last work only
    work();
  }
  ReleaseDue();
  --depth_;
}

bool QueueMainThread::RunUntil(const std::function<bool()>& pred,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    ProcessPending(std::min(left, std::chrono::milliseconds(20)));
  }
  return true;
}

void QueueMainThread::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) {
        quit_ = false;
        return;
      }
    }
    ProcessPending(std::chrono::milliseconds(100));
  }
}

void QueueMainThread::Quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  ready_.notify_all();
}

}  // namespace karune
