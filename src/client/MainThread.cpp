/*
 * Lets other threads hand work to one thread, which runs it in posting order. Post fills a queue
 * guarded by mutex_ and signals ready_; ProcessPending empties it, and Run and RunUntil call that
 * repeatedly until Quit or until a condition holds.
 */
#include "client/MainThread.h"

namespace karune {

void QueueMainThread::RunAndWait(std::function<void()> work) {
  // Queuing here and then waiting would block the very thread that has to run the work.
  if (IsMainThread()) {
    work();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  Post([&] {
    work();
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    // Notifying under the lock keeps the waiter from returning and destroying doneCv during the
    // call.
    doneCv.notify_one();
  });
  std::unique_lock<std::mutex> lock(doneMutex);
  doneCv.wait(lock, [&] { return done; });
}

void QueueMainThread::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void QueueMainThread::ProcessPending(std::chrono::milliseconds wait) {
  // One task at a time straight off the queue: a task may itself process
  // pending work (a pause, the end-of-connection wait) and must see the rest.
  bool waited = false;
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (queue_.empty() && !waited && wait.count() > 0) {
        ready_.wait_for(lock, wait, [&] { return !queue_.empty() || quit_; });
      }
      // Only the first pass may wait; later passes return once the queue is empty.
      waited = true;
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with mutex_ released, so the task can itself call Post or Quit.
    work();
  }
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
        // Clearing the request lets Run be called again.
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
