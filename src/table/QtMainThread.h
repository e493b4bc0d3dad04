// The hand-over to the GUI thread, on Qt's event loop, and the player of the
// game's presentation steps with their pauses.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "handover/MainThread.h"

namespace karune {

class QtMainThread : public QObject, public MainThread {
  Q_OBJECT

 public:
  // Make it on the GUI thread once the QApplication exists.
  QtMainThread();
  ~QtMainThread() override;

  // Returns once the work has run and every step it queued has been played,
  // so that a line is off the screen's queue before the next one is read.
  void RunAndWait(std::function<void()> work) override;
  void Post(std::function<void()> work) override;
  void ProcessPending(std::chrono::milliseconds wait) override;
  bool IsMainThread() const override { return std::this_thread::get_id() == owner_; }

  // Presentation steps, on the GUI thread. A step plays at once when nothing
  // is waiting before it, else when the player reaches it.
  void Show(std::function<void()> step);
  // Queues a wait of ms in steps of 55 ms, each one tick of the player's
  // timer; the event loop runs freely meanwhile.
  void Pause(int milliseconds);
  static int PauseSteps(int milliseconds) {
    return milliseconds <= 0 ? 0 : (milliseconds + 54) / 55;
  }
  // Steps still to be shown or waited for.
  bool playing() const { return !steps_.empty() || waitLeft_ > 0; }
  // The window has closed: queued steps are dropped, a hand-over waiting
  // for them returns, and later steps are not shown. Work still runs.
  void StopShowing();
  bool showing() const { return showing_; }
  // The window is going: besides, a hand-over waiting, or made later,
  // returns without its work. Posted work still runs when drained.
  void Close();

  // Tests shorten the steps; their number stays as the game asks.
  void SetStepLength(std::chrono::milliseconds step) { step_ = step; }
  // Pause steps waited so far.
  long stepsTaken() const { return stepsTaken_; }
  // As each pause begins, with everything before it shown; tests look at
  // the screen there.
  std::function<void()> onPause;

 signals:
  // Every step queued so far has been played.
  void played();

 public:
 private:
  struct Task {
    std::function<void()> work;
    std::function<void()> release;  // a hand-over's caller, waiting
  };
  struct Step {
    std::function<void()> show;  // empty for a pause
    int wait = 0;                // the pause's steps
  };
  void Wake();  // under mutex_
  void Drain();
  void PlayOn();
  void Tick();
  void BeginPause(int steps);
  void WhenPlayed(std::function<void()> release);
  void ReleaseWaiters();

  const std::thread::id owner_;
  // Our own queue, so that the hand-over is ordered by a lock the sanitizers
  // can see; Qt's event only wakes the GUI thread to drain it.
  mutable std::mutex mutex_;
  std::deque<Task> queue_;
  std::condition_variable arrived_;
  bool closed_ = false;  // under mutex_

  // GUI thread only.
  bool showing_ = true;
  std::deque<Step> steps_;
  int waitLeft_ = 0;
  QTimer timer_;
  std::vector<std::function<void()>> waiters_;  // released once nothing is left to play
  std::chrono::milliseconds step_{55};
  long stepsTaken_ = 0;
};

}  // namespace karune
