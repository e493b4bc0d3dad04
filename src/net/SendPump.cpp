#include "net/SendPump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace karune {

namespace {

// Where the platform has no MSG_NOSIGNAL, SO_NOSIGPIPE on the socket does
// the same job.
#ifdef MSG_NOSIGNAL
constexpr int SendFlags = MSG_NOSIGNAL;
#else
constexpr int SendFlags = 0;
#endif

void SetNonBlockingCloseOnExec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

// --------------------------------------------------------------- SendQueue

SendQueue::SendQueue(int fd, SendPumps& pumps) : fd_(fd), pumps_(pumps), pump_(pumps.Take()) {}

SendQueue::~SendQueue() {
  pumps_.Count(pump_, countedOnPump_, false);
}

void SendQueue::Release() {
  pump_.Forget(this);
  std::string rest = std::move(inflight_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rest += out_;
    out_.clear();
  }
  if (!rest.empty() && !shutDown_.load()) SendAll(rest.data(), rest.size());
}

size_t SendQueue::HeldBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

void SendQueue::ThrottleSendersAt(size_t room) {
  std::lock_guard<std::mutex> lock(mutex_);
  room_ = room;
  queueLimit_ = 0;
  throttled_ = room != 0;
}

bool SendQueue::WaitForRoom(size_t bytes) {
  // Most connections hold nobody back: no lock for them on every line.
  if (!throttled_.load()) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  roomFreed_.wait(lock, [&] {
    return room_ == 0 || shutDown_.load() || shutdownWhenSent_ || held_ == 0 ||
           held_ + bytes <= room_;
  });
  return !shutDown_.load() && !shutdownWhenSent_;
}

void SendQueue::Released(size_t bytes) {
  held_ -= std::min(bytes, held_);
  // A burst is not kept as spare capacity once it has gone.
  if (out_.empty() && out_.capacity() > KeepCapacity) std::string().swap(out_);
  if (room_ != 0) roomFreed_.notify_all();
}

void SendQueue::SetSendTimeout(std::chrono::milliseconds timeout) {
  const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 0);
  sendTimeoutMs_ = ms == 0 ? std::numeric_limits<int64_t>::max() / 4 : ms;
}

void SendQueue::SetQueueLimit(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  queueLimit_ = bytes;
}

void SendQueue::SetDirectWrites(bool on) {
  directWrites_.store(on);
  pumps_.Count(pump_, countedOnPump_, !on);
}

bool SendQueue::Enqueue(std::string_view bytes, bool direct) {
  SendBatch* const batch = SendBatch::current_;
  bool schedule = false;
  bool failed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutDown_.load() || shutdownWhenSent_) return false;
    const bool writeNow = !pumpHolds_ && (direct || directWrites_.load(std::memory_order_relaxed));
    if (writeNow && batch != nullptr) {
      // Written when the batch closes; what the socket does not take then
      // meets the limit there.
      out_.append(bytes);
      held_ += bytes.size();
      directPending_ = true;
      pumpHolds_ = true;
      batch->direct_.push_back(this);
      return true;
    }
    if (writeNow) {
      // Nothing ahead of these bytes: write what the socket takes now.
      while (!bytes.empty()) {
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), SendFlags | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
          failed = true;
          bytes = {};
          break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
      }
      if (bytes.empty() && !failed) return true;
    }
    // Everything held counts, the bytes being written as well as the queue.
    if (!failed && (queueLimit_ == 0 || held_ + bytes.size() <= queueLimit_)) {
      out_.append(bytes);
      held_ += bytes.size();
      bytes = {};
      // Already waiting for the pump, or for a batch's direct write: that
      // takes everything queued at once.
      if (!directPending_) {
        schedule = !scheduled_;
        scheduled_ = true;
        pumpHolds_ = true;
      }
    }
  }
  if (failed || !bytes.empty()) {
    // The connection is broken, or the peer has let too much pile up: it is
    // not reading.
    Shutdown();
    return false;
  }
  if (schedule) {
    if (batch != nullptr) {
      batch->wake_.push_back(this);
    } else {
      pump_.Schedule(this);
    }
  }
  return true;
}

void SendQueue::WritePending() {
  bool failed = false;
  bool schedule = false;
  bool close = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!directPending_) return;
    directPending_ = false;
    size_t off = 0;
    while (off < out_.size()) {
      const ssize_t n = send(fd_, out_.data() + off, out_.size() - off, SendFlags | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        failed = true;
        break;
      }
      off += static_cast<size_t>(n);
    }
    out_.erase(0, off);
    if (!failed && queueLimit_ != 0 && out_.size() > queueLimit_) failed = true;
    if (failed) {
      out_.clear();
      Released(held_);
      pumpHolds_ = false;
    } else {
      Released(off);
      if (out_.empty()) {
        pumpHolds_ = false;
        close = shutdownWhenSent_;
      } else {
        // The rest waits for the socket to drain, which is the pump's job.
        schedule = true;
        scheduled_ = true;
      }
    }
  }
  if (failed || close) Shutdown();
  if (schedule) pump_.Schedule(this);
}

void SendQueue::ShutdownWhenSent() {
  bool schedule = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutDown_.load() || shutdownWhenSent_) return;
    shutdownWhenSent_ = true;
    roomFreed_.notify_all();  // a sender waiting for room waits no more
    // The pump shuts the connection down once it has written what is queued;
    // or the batch about to write it, if one is.
    if (!directPending_) {
      schedule = !scheduled_;
      scheduled_ = true;
      pumpHolds_ = true;
    }
  }
  if (schedule) pump_.Schedule(this);
}

void SendQueue::Shutdown() {
  // The flag first: a reader that wakes from the shutdown must see it even
  // if it still holds complete lines in its buffer.
  if (shutDown_.exchange(true)) return;
  shutdown(fd_, SHUT_RDWR);
  // Under the lock, so that a sender about to wait for room sees the flag.
  std::lock_guard<std::mutex> lock(mutex_);
  roomFreed_.notify_all();
}

bool SendQueue::SendAll(const char* bytes, size_t length) {
  // The send timeout of the blocking socket bounds each call, so a peer that
  // stops reading makes one fail. What is left then is a half-sent line that
  // no retry could repair, so the connection is given up and its reader ends.
  while (length > 0) {
    const ssize_t sent = send(fd_, bytes, length, SendFlags);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      Shutdown();
      return false;
    }
    bytes += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

// --------------------------------------------------------------- SendBatch

thread_local SendBatch* SendBatch::current_ = nullptr;

SendBatch::SendBatch() : outer_(current_) {
  current_ = this;
}

SendBatch::~SendBatch() {
  current_ = outer_;
  // The next to move first: the game waits for them.
  for (SendQueue* q : direct_) q->WritePending();
  for (SendQueue* q : wake_) q->pump_.Schedule(q);
}

// ---------------------------------------------------------------- SendPump

SendPump::SendPump() {
  int fds[2];
  if (pipe(fds) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    SetNonBlockingCloseOnExec(wakeRead_);
    SetNonBlockingCloseOnExec(wakeWrite_);
  }
  thread_ = std::thread([this] { Loop(); });
}

SendPump::~SendPump() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  Wake();
  thread_.join();
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

void SendPump::Wake() {
  // One byte per sleep of the pump is enough; later ones would only cost.
  if (!wakePending_.exchange(true)) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(wakeWrite_, &b, 1);
  }
}

void SendPump::Schedule(SendQueue* q) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.push_back(q);
  }
  Wake();
}

void SendPump::Forget(SendQueue* q) {
  std::unique_lock<std::mutex> lock(mutex_);
  // First let a flush in progress finish: it may put q on the blocked list.
  idle_.wait(lock, [&] { return busy_ != q; });
  ready_.erase(std::remove(ready_.begin(), ready_.end(), q), ready_.end());
  if (q->blocked_) {
    blocked_.erase(std::remove(blocked_.begin(), blocked_.end(), q), blocked_.end());
    q->blocked_ = false;
  }
}

// Writes as much of the queue's bytes as the socket takes now. False when
// some must wait for the socket to drain.
bool SendPump::Flush(SendQueue* q) {
  {
    std::lock_guard<std::mutex> lock(q->mutex_);
    // A queue can be ready twice (scheduled while blocked): a later turn may
    // find it idle, its bytes left for a batch to write. Those are not ours.
    if (q->directPending_) return true;
    if (q->inflight_.empty()) {
      q->inflight_.swap(q->out_);
    } else {
      q->inflight_ += q->out_;
      q->out_.clear();
    }
    q->scheduled_ = false;
  }
  std::string& bytes = q->inflight_;
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n =
        send(q->fd_, bytes.data() + off, bytes.size() - off, SendFlags | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      q->Shutdown();
      const size_t dropped = bytes.size();
      std::string().swap(bytes);
      std::lock_guard<std::mutex> lock(q->mutex_);
      q->Released(dropped);
      q->pumpHolds_ = q->scheduled_;
      return true;
    }
    off += static_cast<size_t>(n);
  }
  bytes.erase(0, off);
  if (bytes.empty() && bytes.capacity() > SendQueue::KeepCapacity) std::string().swap(bytes);
  const bool done = bytes.empty();
  bool close = false;
  {
    std::lock_guard<std::mutex> lock(q->mutex_);
    q->Released(off);
    if (done) {
      close = q->shutdownWhenSent_ && q->out_.empty();
      // Senders may write directly again once nothing of ours is left.
      q->pumpHolds_ = q->scheduled_;
    }
  }
  if (close) q->Shutdown();
  return done;
}

void SendPump::Loop() {
  std::vector<pollfd> fds;
  for (;;) {
    // Everything scheduled, one queue at a time; Forget waits for busy_.
    for (;;) {
      SendQueue* q = nullptr;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        if (ready_.empty()) break;
        q = ready_.front();
        ready_.pop_front();
        busy_ = q;
      }
      const bool done = Flush(q);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = nullptr;
        if (!done && !q->blocked_) {
          q->blocked_ = true;
          q->deadline_ = std::chrono::steady_clock::now() + q->SendTimeout();
          blocked_.push_back(q);
        } else if (done && q->blocked_) {
          q->blocked_ = false;
          blocked_.erase(std::remove(blocked_.begin(), blocked_.end(), q), blocked_.end());
        }
      }
      idle_.notify_all();
    }

    // Sleep until woken, or until a blocked socket can take more. The pipe
    // is drained before the flag is cleared, and the flag cleared before
    // ready_ is looked at: a wake-up after the clearing always leaves a byte
    // for poll. (Cleared first, a drain could eat the byte of a wake-up whose
    // queue Forget then took out of ready_, leaving the flag set and the
    // pump asleep for good.)
    char drain[64];
    while (read(wakeRead_, drain, sizeof drain) > 0) {
    }
    wakePending_ = false;
    fds.clear();
    fds.push_back({wakeRead_, POLLIN, 0});
    int timeout = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      for (const SendQueue* b : blocked_) fds.push_back({b->fd_, POLLOUT, 0});
      if (!blocked_.empty()) timeout = 50;
      if (!ready_.empty()) timeout = 0;
    }
    poll(fds.data(), fds.size(), timeout);

    // Blocked sockets that drained get another go; those stuck past their
    // time are given up, so that their readers end.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < blocked_.size();) {
      SendQueue* b = blocked_[i];
      bool writable = false;
      for (size_t k = 1; k < fds.size(); ++k) {
        if (fds[k].fd == b->fd_ && (fds[k].revents & (POLLOUT | POLLERR | POLLHUP)))
          writable = true;
      }
      const bool expired = !writable && now >= b->deadline_ && !b->throttled_.load();
      if (!writable && !expired) {
        ++i;
        continue;
      }
      blocked_.erase(blocked_.begin() + static_cast<long>(i));
      b->blocked_ = false;
      if (writable) {
        ready_.push_back(b);
      } else {
        b->Shutdown();
        std::string().swap(b->inflight_);
        std::lock_guard<std::mutex> dl(b->mutex_);
        std::string().swap(b->out_);
        b->Released(b->held_);
      }
    }
  }
}

// --------------------------------------------------------------- SendPumps

SendPump& SendPumps::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  unsigned best = 0;
  for (unsigned i = 1; i < PumpCount; ++i) {
    if (load_[i] < load_[best]) best = i;
  }
  ++load_[best];
  if (!pumps_[best]) pumps_[best] = std::make_unique<SendPump>();
  return *pumps_[best];
}

void SendPumps::Count(const SendPump& pump, bool& counted, bool count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (counted == count) return;
  counted = count;
  for (unsigned i = 0; i < PumpCount; ++i) {
    if (pumps_[i].get() != &pump) continue;
    if (count) {
      ++load_[i];
    } else {
      --load_[i];
    }
  }
}

}  // namespace karune
