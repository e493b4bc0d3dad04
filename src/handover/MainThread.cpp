#include "handover/MainThread.h"

#include <algorithm>

namespace karune {

namespace {

// Waits awake a little for the condition, which in a game of computer players
// comes true within tens of microseconds, before the caller goes to sleep.
template <typename Pred>
bool SpinUntil(Pred pred) {
  constexpr std::chrono::microseconds Spin{30};
  const auto until = std::chrono::steady_clock::now() + Spin;
  do {
    if (pred()) return true;
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < until);
  return pred();
}

}  // namespace

void QueueMainThread::RunAndWait(std::function<void()> work) {
  if (IsMainThread()) {
    work();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneCv;
  std::atomic<bool> done{false};
  Post([&] {
    work();
    auto release = [&] {
      std::lock_guard<std::mutex> lock(doneMutex);
      done.store(true);
      doneCv.notify_one();
    };
    if (std::chrono::steady_clock::now() < notBefore_) {
      held_.push_back(release);
    } else {
      release();
    }
  });
  // Most work is done within microseconds: waiting that long awake saves
  // the caller a sleep and a wake-up on every line.
  if (SpinUntil([&] { return done.load(); })) {
    std::lock_guard<std::mutex> lock(doneMutex);  // the notify has left doneCv
    return;
  }
  std::unique_lock<std::mutex> lock(doneMutex);
  doneCv.wait(lock, [&] { return done.load(); });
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
    if (!waited && wait.count() > 0) SpinUntil([&] { return queued_.load() > 0; });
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
