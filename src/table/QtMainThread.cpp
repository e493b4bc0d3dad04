#include "table/QtMainThread.h"

#include <QCoreApplication>
#include <condition_variable>
#include <memory>

namespace karune {

QtMainThread::QtMainThread() : owner_(std::this_thread::get_id()) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // the steps keep their length, as a sleep would
  connect(&timer_, &QTimer::timeout, this, &QtMainThread::Tick);
}

QtMainThread::~QtMainThread() {
  Close();
  // Nothing waits on what is left; it belongs to objects that are gone.
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
}

void QtMainThread::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({std::move(work), {}});
    Wake();
  }
  arrived_.notify_one();
}

void QtMainThread::RunAndWait(std::function<void()> work) {
  if (IsMainThread()) {
    work();
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  auto release = [done] {
    std::lock_guard<std::mutex> lock(done->mutex);
    done->done = true;
    done->cv.notify_one();
  };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    queue_.push_back({[&work] { work(); }, release});
    Wake();
  }
  arrived_.notify_one();
  std::unique_lock<std::mutex> lock(done->mutex);
  done->cv.wait(lock, [&] { return done->done; });
}

void QtMainThread::Wake() {
  // Under our lock: Qt's event is made here and may be deleted undelivered
  // by the GUI thread when we go, after it has taken the same lock.
  QMetaObject::invokeMethod(this, &QtMainThread::Drain, Qt::QueuedConnection);
}

void QtMainThread::Drain() {
  for (;;) {
    Task task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task.work();
    if (task.release) WhenPlayed(std::move(task.release));
  }
}

void QtMainThread::ProcessPending(std::chrono::milliseconds wait) {
  // Only our own queue, never Qt's events: whoever waits here (the end of a
  // connection) sees no click, paint or timer, so no handler runs inside.
  Drain();
  if (wait.count() <= 0) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, wait, [&] { return !queue_.empty(); });
  }
  Drain();
}

void QtMainThread::Show(std::function<void()> step) {
  if (!showing_) return;
  if (!playing()) {
    step();
    return;
  }
  steps_.push_back({std::move(step), 0});
}

void QtMainThread::Pause(int milliseconds) {
  const int steps = PauseSteps(milliseconds);
  if (steps == 0 || !showing_) return;
  if (playing()) {
    steps_.push_back({{}, steps});
    return;
  }
  BeginPause(steps);
}

void QtMainThread::BeginPause(int steps) {
  waitLeft_ = steps;
  timer_.start(step_);
  if (onPause) onPause();
}

void QtMainThread::Tick() {
  ++stepsTaken_;
  if (--waitLeft_ > 0) {
    timer_.start(step_);
    return;
  }
  PlayOn();
}

void QtMainThread::PlayOn() {
  // Everything up to the next pause is shown at once, so a face put on the
  // table just before a pause is on screen during it.
  while (waitLeft_ == 0 && !steps_.empty()) {
    Step s = std::move(steps_.front());
    steps_.pop_front();
    if (s.show) {
      s.show();
    } else {
      BeginPause(s.wait);
    }
  }
  if (playing()) return;
  ReleaseWaiters();
  emit played();
}

void QtMainThread::WhenPlayed(std::function<void()> release) {
  if (playing()) {
    waiters_.push_back(std::move(release));
  } else {
    release();
  }
}

void QtMainThread::ReleaseWaiters() {
  std::vector<std::function<void()>> waiters;
  waiters.swap(waiters_);
  for (auto& w : waiters) w();
}

void QtMainThread::StopShowing() {
  showing_ = false;
  timer_.stop();
  steps_.clear();
  waitLeft_ = 0;
  ReleaseWaiters();
}

void QtMainThread::Close() {
  StopShowing();
  std::deque<Task> kept;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    for (Task& t : queue_) {
      if (t.release) {
        t.release();  // the line is dropped, its reader let go
      } else {
        kept.push_back(std::move(t));
      }
    }
    queue_.swap(kept);
  }
}

}  // namespace karune
