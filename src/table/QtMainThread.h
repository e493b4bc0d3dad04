// The hand-over to the GUI thread, on Qt's event loop, and the game's pauses.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "handover/MainThread.h"

class QEventLoop;

namespace karune {

class QtMainThread : public QObject, public MainThread {
  Q_OBJECT

 public:
  // Make it on the GUI thread once the QApplication exists.
  QtMainThread();
  ~QtMainThread() override;

  void RunAndWait(std::function<void()> work) override;
  void Post(std::function<void()> work) override;
  void ProcessPending(std::chrono::milliseconds wait) override;
  bool IsMainThread() const override { return std::this_thread::get_id() == owner_; }

  // Holds the caller for ms in steps of 55 ms, each of which first handles
  // every waiting event (paints, clicks, other threads' work) and then keeps
  // handling events until the step is over. Returns the steps taken.
  int Pause(int milliseconds);
  static int PauseSteps(int milliseconds) {
    return milliseconds <= 0 ? 0 : (milliseconds + 54) / 55;
  }
  // The window is going away: a running pause ends at once and every later
  // one returns without waiting, so the handler behind it finishes quickly.
  void StopPauses();
  bool pausesStopped() const { return stopped_; }

  // Tests shorten the steps; their number stays as the game asks.
  void SetStepLength(std::chrono::milliseconds step) { step_ = step; }
  // Steps taken by every pause so far.
  long stepsTaken() const { return stepsTaken_; }

 private:
  void Drain();
  void WaitStep();

  const std::thread::id owner_;
  // Our own queue, so that the hand-over is ordered by a lock the sanitizers
  // can see; Qt's event only wakes the GUI thread to drain it.
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::atomic<bool> stopped_{false};
  std::chrono::milliseconds step_{55};
  long stepsTaken_ = 0;
  QEventLoop* stepLoop_ = nullptr;
};

}  // namespace karune
