#include "table/QtMainThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <condition_variable>
#include <memory>

namespace karune {

QtMainThread::QtMainThread() : owner_(std::this_thread::get_id()) {}

QtMainThread::~QtMainThread() {
  // Nothing may wait on us any more (the connection ends before the window);
  // work still queued belongs to objects that are gone.
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
}

void QtMainThread::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
  }
  QMetaObject::invokeMethod(this, &QtMainThread::Drain, Qt::QueuedConnection);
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
  Post([&work, done] {
    work();
    std::lock_guard<std::mutex> lock(done->mutex);
    done->done = true;
    done->cv.notify_one();
  });
  std::unique_lock<std::mutex> lock(done->mutex);
  done->cv.wait(lock, [&] { return done->done; });
}

void QtMainThread::Drain() {
  // One task at a time: a task may pause, and the events handled during the
  // pause must be able to run the tasks behind it.
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

void QtMainThread::ProcessPending(std::chrono::milliseconds wait) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  Drain();
  if (wait.count() <= 0) return;
  // Sleep in the event loop until something arrives or the wait is over;
  // every Post wakes it.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(wait);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  Drain();
}

int QtMainThread::Pause(int milliseconds) {
  const int steps = PauseSteps(milliseconds);
  int taken = 0;
  while (taken < steps && !stopped_) {
    // Whatever was drawn before the pause is painted here, before the wait.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ++taken;
    ++stepsTaken_;
    if (stopped_) break;
    WaitStep();
  }
  return taken;
}

void QtMainThread::WaitStep() {
  QEventLoop loop;
  QTimer::singleShot(step_, &loop, &QEventLoop::quit);
  QEventLoop* outer = stepLoop_;
  stepLoop_ = &loop;
  loop.exec();
  stepLoop_ = outer;
}

void QtMainThread::StopPauses() {
  stopped_ = true;
  if (stepLoop_) stepLoop_->quit();
}

}  // namespace karune
