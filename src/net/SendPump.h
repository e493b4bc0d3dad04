// The sending side of the transport: each connection's queue of wire bytes
// (SendQueue) and the few threads that write them (SendPump), owned by the
// socket layer (SendPumps, one set per SockTCP).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace karune {

class SendPump;
class SendPumps;
class SendQueue;

// While one is open on a thread, what that thread queues takes its place in
// each connection's queue at once, in the order sent, but the system calls
// (the direct writes, in the order sent, then the pump wake-ups) wait until
// the batch closes: a lock held around a fan-out is not held through them.
// The connections must outlive the batch.
class SendBatch {
 public:
  SendBatch();
  ~SendBatch();
  SendBatch(const SendBatch&) = delete;
  SendBatch& operator=(const SendBatch&) = delete;

 private:
  friend class SendQueue;
  static thread_local SendBatch* current_;
  SendBatch* const outer_;
  std::vector<SendQueue*> direct_;
  std::vector<SendQueue*> wake_;
};

// The queue of one connection. No sender ever waits for a peer: with direct
// writes on, a sender writes what an idle socket takes at once without
// blocking (sparing a thread hand-off on every game move); the rest, and
// everything sent while the pump holds bytes, is queued for the pump.
class SendQueue {
 public:
  static constexpr std::chrono::milliseconds DefaultSendTimeout{5000};
  // Bytes a peer may leave unsent before it counts as not reading.
  static constexpr size_t DefaultQueueLimit = 1 << 20;
  // Spare capacity an emptied buffer keeps.
  static constexpr size_t KeepCapacity = 64 * 1024;

  SendQueue(int fd, SendPumps& pumps);
  ~SendQueue();
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  // Queues the bytes (or writes them at once, see above); false, and the
  // connection shut down, when it is broken or would hold more than its limit;
  // false alone when it is shut down already.
  bool Enqueue(std::string_view bytes, bool direct = false);
  // Shuts the connection down once what is queued is on the wire.
  void ShutdownWhenSent();
  // Ends both directions now. Idempotent.
  void Shutdown();
  bool IsShutDown() const { return shutDown_.load(); }
  const std::atomic<bool>& shutDownFlag() const { return shutDown_; }

  // Called once before the descriptor is closed: the pump lets go, and what
  // is still queued goes out first (an X, say), bounded by the send timeout.
  void Release();

  // Bytes queued or being written.
  size_t HeldBytes();
  // For a reader that must never be dropped for being slow: nothing is
  // refused or timed out any more; WaitForRoom holds senders back instead.
  void ThrottleSendersAt(size_t room);
  // Returns once at most room less bytes are held, or false once the
  // connection is shut down; true at once without a room set.
  bool WaitForRoom(size_t bytes);

  void SetSendTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds SendTimeout() const {
    return std::chrono::milliseconds(sendTimeoutMs_.load());
  }
  void SetQueueLimit(size_t bytes);
  void SetDirectWrites(bool on);

 private:
  friend class SendPump;
  friend class SendBatch;
  bool SendAll(const char* bytes, size_t length);
  // A batch's direct write of what it left queued.
  void WritePending();

  const int fd_;
  SendPumps& pumps_;
  SendPump& pump_;
  // Called by the pump with mutex_ held once bytes have left.
  void Released(size_t bytes);

  // out_, held_, scheduled_, pumpHolds_, directPending_, shutdownWhenSent_,
  // queueLimit_ and room_ are guarded by mutex_; the pump alone touches inflight_ while
  // pumpHolds_ is set, and blocked_ / deadline_ under its own lock.
  std::mutex mutex_;
  std::condition_variable roomFreed_;
  std::string out_;
  size_t held_ = 0;  // out_ and inflight_
  size_t room_ = 0;  // 0: senders are never held back
  bool scheduled_ = false;
  bool pumpHolds_ = false;  // scheduled, or bytes of the pump still unsent
  // A batch writes out_ once it closes: held by it, not by the pump, which
  // is not scheduled meanwhile.
  bool directPending_ = false;
  bool shutdownWhenSent_ = false;
  size_t queueLimit_ = DefaultQueueLimit;
  std::atomic<bool> directWrites_{false};
  std::string inflight_;
  bool blocked_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<int64_t> sendTimeoutMs_{DefaultSendTimeout.count()};
  std::atomic<bool> shutDown_{false};
  std::atomic<bool> throttled_{false};  // room_ set: the pump never gives up
  bool countedOnPump_ = true;           // under the pumps' lock
};

// One thread that writes the queued bytes of its connections, many lines per
// system call when they pile up, and gives up on a connection whose socket
// takes nothing for its send timeout.
class SendPump {
 public:
  SendPump();
  ~SendPump();
  SendPump(const SendPump&) = delete;
  SendPump& operator=(const SendPump&) = delete;

  void Schedule(SendQueue* q);
  // Returns once the pump holds no reference to the queue any more.
  void Forget(SendQueue* q);

 private:
  void Loop();
  void Wake();
  bool Flush(SendQueue* q);

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<SendQueue*> ready_;
  std::vector<SendQueue*> blocked_;
  SendQueue* busy_ = nullptr;
  bool stop_ = false;
  std::atomic<bool> wakePending_{false};
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::thread thread_;
};

// The pumps of one socket layer. A few pumps share the connections, so one
// line to many users is written by several threads at once; a new
// connection takes the pump with the fewest, so the users of one host spread
// over all of them. A pump's thread starts when it gets its first
// connection and is joined when the set is destroyed, after every
// connection of the layer is gone.
class SendPumps {
 public:
  static constexpr unsigned PumpCount = 8;
  SendPumps() = default;
  ~SendPumps() = default;
  SendPumps(const SendPumps&) = delete;
  SendPumps& operator=(const SendPumps&) = delete;

  SendPump& Take();
  // Connections that write directly seldom need their pump and do not count.
  void Count(const SendPump& pump, bool& counted, bool count);

 private:
  std::mutex mutex_;
  std::array<std::unique_ptr<SendPump>, PumpCount> pumps_;
  std::array<unsigned, PumpCount> load_{};
};

}  // namespace karune
