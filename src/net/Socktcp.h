// TCP line transport: the socket layer of one copy (SockTCP) and one
// connection (SockDesc). Lines end in CR LF on the wire and are at most
// MaxWireLine bytes before it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/Wire.h"

namespace karune {

// One connection. ReceiveLine belongs to the one thread that serves the
// connection; SendLine and SendRaw may be called from any number of threads;
// Shutdown from any thread, also while ReceiveLine waits. Destroying the
// object closes the socket, so nobody else may still be using it then.
class SockDesc {
 public:
  static constexpr std::chrono::milliseconds DefaultSendTimeout{5000};
  // Bytes a peer may leave unsent before it counts as not reading.
  static constexpr size_t DefaultQueueLimit = 1 << 20;

  // Takes ownership of a connected stream socket.
  explicit SockDesc(int fd);
  ~SockDesc();
  SockDesc(const SockDesc&) = delete;
  SockDesc& operator=(const SockDesc&) = delete;

  // Set by the serving thread before the first line; none passes text as is.
  Conversion recvConvert = nullptr;
  Conversion sendConvert = nullptr;

  // One line without its CR LF, converted, NUL-terminated into destination
  // (at most maximum - 1 bytes of text; maximum above LineBufferSize counts as
  // LineBufferSize). The text ends at its first NUL byte. Returns its length,
  // or -1 when the peer closed, the socket failed or was shut down, or the
  // line ran past maximum - 2 bytes; after -1 every later call gives -1.
  // A maximum below 1 gives -1 and reads nothing.
  int ReceiveLine(char* destination, int maximum);
  // The same with a maximum of LineBufferSize.
  int ReceiveLine(std::string& line);

  // Converts the text (up to its first NUL) and queues it with CR LF as one
  // piece, so concurrent lines never mix; the connection's writer thread
  // sends it. Refused (false, nothing sent) when any CR LF-separated line of
  // the converted text is longer than MaxWireLine, or when the connection is
  // shut down. A peer that leaves more than the queue limit unsent, or whose
  // socket takes nothing for the send timeout, is shut down.
  bool SendLine(std::string_view text);

  // The wire form of a line with its CR LF, empty when it would not fit; a
  // broadcast converts once and sends the result on every connection.
  static std::string PrepareLine(Conversion convert, std::string_view text);
  // Sends what PrepareLine gave (nothing for an empty text), like SendLine;
  // direct writes it at once if the connection is idle, as SetDirectWrites.
  bool SendPrepared(std::string_view wire, bool direct = false);

  // Queues the bytes unconverted; length 0 means up to the first NUL.
  void SendRaw(const char* bytes, int length);

  // Like Shutdown, once the lines already queued are on the wire (or the
  // peer has taken nothing for the send timeout); nothing more is queued.
  void ShutdownWhenSent();

  // Ends both directions now; the reader gets -1, the peer sees the end.
  // The descriptor stays open until the object is destroyed. Idempotent.
  void Shutdown();

  // How long one send may block before the connection is given up; 0 waits
  // for ever. False if the socket refused the setting.
  bool SetSendTimeout(std::chrono::milliseconds timeout);
  // 0 lets the queue grow without limit (the host's own local connection,
  // whose reader is this program and never stops for good).
  void SetQueueLimit(size_t bytes);

  // Caps the kernel's send buffer, and with it how much a peer that stopped
  // reading can leave queued before a send blocks.
  bool SetSendBuffer(int bytes);
  // Lets senders write straight to an idle socket instead of waking the send
  // pump: quicker for one connection with a line now and then (a client's to
  // its host), slower for one line to many (a host's fan-out, which the pumps
  // spread over their threads).
  void SetDirectWrites(bool on);

  int fd() const { return fd_; }
  bool IsShutDown() const { return shutDown_.load(); }

 private:
  int ReceiveText(std::string& text, int maximum);
  bool SendAll(const char* bytes, size_t length);
  bool Enqueue(std::string_view bytes, bool direct = false);

  const int fd_;
  // No sender ever waits for a peer: with direct writes on, a sender writes
  // what an idle socket takes at once without blocking (sparing a thread
  // hand-off on every game move); the rest, and everything sent while the pump holds
  // bytes, is queued for the send pump. out_, scheduled_, pumpHolds_ and
  // queueLimit_ are guarded by sendMutex_; the pump alone touches inflight_
  // while pumpHolds_ is set, and pumpBlocked_ / pumpDeadline_ under its own
  // lock.
  friend class SendPump;
  std::chrono::milliseconds SendTimeout() const {
    return std::chrono::milliseconds(sendTimeoutMs_.load());
  }
  std::mutex sendMutex_;
  std::string out_;
  bool scheduled_ = false;
  bool pumpHolds_ = false;  // scheduled, or bytes of the pump still unsent
  std::atomic<bool> directWrites_{false};
  bool shutdownWhenSent_ = false;
  size_t queueLimit_ = DefaultQueueLimit;
  std::string inflight_;
  bool pumpBlocked_ = false;
  std::chrono::steady_clock::time_point pumpDeadline_;
  std::atomic<int64_t> sendTimeoutMs_{DefaultSendTimeout.count()};
  std::atomic<bool> shutDown_{false};
  const unsigned pumpIndex_;
  bool countedOnPump_ = true;  // under the pumps' load lock

  // Reader-side state: bytes received past the last line's LF wait here for
  // the next call. Touched by the reading thread only.
  bool readFailed_ = false;
  char pending_[LineBufferSize];
  int pendingStart_ = 0;
  int pendingEnd_ = 0;
  std::string line_;
};

// One thread that writes every connection's queued bytes, many lines per
// system call when they pile up, and gives up on a connection whose socket
// takes nothing for its send timeout.
class SendPump {
 public:
  static constexpr unsigned PumpCount = 8;
  static SendPump& For(const SockDesc* d);
  void Schedule(SockDesc* d);
  // Returns once the pump holds no reference to the connection any more.
  void Forget(SockDesc* d);

 private:
  SendPump();
  ~SendPump();
  void Loop();
  void Wake();
  bool Flush(SockDesc* d);

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<SockDesc*> ready_;
  std::vector<SockDesc*> blocked_;
  SockDesc* busy_ = nullptr;
  bool stop_ = false;
  std::atomic<bool> wakePending_{false};
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::thread thread_;
};

// The socket layer of one connected copy: the local name and address and the
// host's listening socket.
class SockTCP {
 public:
  // Throws std::runtime_error("Winsock 1.1 err") when the socket library
  // cannot be started; on POSIX there is none, so only the test hook fails it.
  SockTCP();
  ~SockTCP();
  SockTCP(const SockTCP&) = delete;
  SockTCP& operator=(const SockTCP&) = delete;

  // For tests: makes every later construction fail as if the library could
  // not be started.
  static void SimulateStartFailure(bool fail);

  bool started = false;
  std::string localAddress;  // dotted form, empty if the host name does not resolve
  std::string hostName;

  // Listens on every local address; 0 asks the system for a free port.
  // 0 on success, -1 on failure; a layer listens at most once. Call it before
  // any thread waits in Accept.
  int Listen(int port);
  // The port actually bound, or -1 without a listener.
  int ListenPort() const;

  // Waits for the next connection; nullptr when the wait fails, at once when
  // CloseListener is called meanwhile or was called before.
  std::unique_ptr<SockDesc> Accept();

  // Host name first (the last address it resolves to), else dotted decimal.
  std::unique_ptr<SockDesc> Connect(const std::string& address, int port);

  // Closes the connection's socket; nothing for nullptr.
  void ReleaseConnection(std::unique_ptr<SockDesc> connection);

  // Stops listening and wakes every thread in Accept. The descriptors stay
  // allocated until destruction so that a thread about to wait in Accept
  // never touches a reused descriptor number. Idempotent.
  void CloseListener();

 private:
  int listenFd_ = -1;
  // Self-pipe that wakes Accept's poll; written once by CloseListener.
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> listenerClosed_{false};
};

}  // namespace karune
