// TCP line transport: the socket layer of one copy (SockTCP: listener,
// connector and the send pumps of its connections) and one connection
// (SockDesc). Lines end in CR LF on the wire and are at most MaxWireLine
// bytes before it.
#pragma once

#include <netdb.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/LineFraming.h"
#include "net/SendPump.h"
#include "net/Wire.h"

namespace karune {

// TCP keep-alive and the user timeout for unacknowledged data: a link that
// dies without a FIN (a cable pulled, a NAT that forgot the connection) ends
// the connection, ReceiveLine giving -1, instead of after hours. An idle
// connection goes after idle + interval * count without an answer; one with
// bytes unacknowledged after userTimeout. With the host's heartbeat (an
// empty line after a few seconds of silence) each end notices within 30 s.
struct LinkTimers {
  std::chrono::seconds idle{10};
  std::chrono::seconds interval{5};
  int count = 3;
  std::chrono::milliseconds userTimeout{20000};
};

// One connection: line framing on the way in (LineFraming.h), a send queue
// on the way out (SendPump.h). ReceiveLine belongs to the one thread that
// serves the connection; SendLine and SendRaw may be called from any number
// of threads; Shutdown from any thread, also while ReceiveLine waits.
// Destroying the object closes the socket, so nobody else may still be using
// it then; it must go before the socket layer that made it.
class SockDesc {
 public:
  static constexpr std::chrono::milliseconds DefaultSendTimeout = SendQueue::DefaultSendTimeout;
  // Bytes a peer may leave unsent before it counts as not reading.
  static constexpr size_t DefaultQueueLimit = SendQueue::DefaultQueueLimit;

  // Takes ownership of a connected stream socket; its bytes are written by
  // the pumps given.
  SockDesc(int fd, SendPumps& pumps);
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
  // piece, so concurrent lines never mix; the connection's pump sends it.
  // Refused (false, nothing sent) when any CR LF-separated line of the
  // converted text is longer than MaxWireLine, or when the connection is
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
  // 0 lets the queue grow without limit. Every byte held counts, the bytes
  // being written as well as those queued.
  void SetQueueLimit(size_t bytes);
  size_t HeldBytes() { return send_.HeldBytes(); }
  // For a reader that must never be dropped for being slow (the host's own
  // copy): no limit, no send timeout; instead WaitForRoom holds a sender
  // back while more than room bytes wait.
  void ThrottleSendersAt(size_t room) { send_.ThrottleSendersAt(room); }
  // Reads what has arrived without waiting: 1 once a whole line is buffered
  // (ReceiveLine then returns it at once), 0 not yet, -1 when the connection
  // ended or the line is too long.
  int Prefetch() { return IsShutDown() ? -1 : reader_.Prefetch(fd_); }
  // At once unless the connection is throttled; false once it is shut down.
  bool WaitForRoom(size_t bytes) { return send_.WaitForRoom(bytes); }
  // The peer's address, empty if unknown: dotted for IPv4 (also when it came
  // through the dual-stack listener), else IPv6 text.
  std::string PeerAddress() const;

  // False if the socket refused one of them (not a TCP socket, say).
  bool SetLinkTimers(const LinkTimers& timers);
  // Queues an empty line (CR LF, which every copy ignores) when nothing is
  // held for the peer and nothing was queued for `quiet`, so that a silent
  // link is tested from both ends; true if it did.
  bool SendHeartbeat(std::chrono::milliseconds quiet);

  // Caps the kernel's send buffer, and with it how much a peer that stopped
  // reading can leave queued before a send blocks.
  bool SetSendBuffer(int bytes);
  // Lets senders write straight to an idle socket instead of waking the send
  // pump: quicker for one connection with a line now and then (a client's to
  // its host), slower for one line to many (a host's fan-out, which the pumps
  // spread over their threads).
  void SetDirectWrites(bool on);

  int fd() const { return fd_; }
  bool IsShutDown() const { return send_.IsShutDown(); }

 private:
  void NoteSent();

  const int fd_;
  SendQueue send_;
  // When bytes were last queued, steady clock nanoseconds.
  std::atomic<int64_t> lastQueued_;
  // Reader side, touched by the reading thread only.
  LineReader reader_;
  std::string line_;
};

// The socket layer of one connected copy: the local name and address and the
// host's listening socket.
class SockTCP {
 public:
  // Every connection of the layer must be gone before the layer is.
  // Throws std::runtime_error("Winsock 1.1 err") when the socket library
  // cannot be started; on POSIX there is none, so only the test hook fails it.
  SockTCP();
  ~SockTCP();
  SockTCP(const SockTCP&) = delete;
  SockTCP& operator=(const SockTCP&) = delete;

  // For tests: makes every later construction fail as if the library could
  // not be started.
  static void SimulateStartFailure(bool fail);
  // For tests: every later Listen behaves as on a system without IPv6.
  static void SimulateNoIPv6(bool missing);

  bool started = false;
  // Set on every connection accepted or made from then on.
  LinkTimers linkTimers;
  std::string localAddress;  // dotted form, empty if the host name does not resolve
  std::string hostName;

  // Listens on every local address, IPv6 and IPv4 on one socket (IPv4 alone
  // where the system has no IPv6), with the system's largest backlog; 0
  // asks the system for a free port.
  // 0 on success, -1 on failure; a layer listens at most once. Call it before
  // any thread waits in Accept.
  int Listen(int port);
  // The port actually bound, or -1 without a listener.
  int ListenPort() const;
  // Whether the listener took IPv6 (and with it IPv4) or fell back to IPv4.
  bool ListensOnIPv6() const;

  // Waits for the next connection; nullptr when the wait fails, at once when
  // CloseListener is called meanwhile or was called before.
  std::unique_ptr<SockDesc> Accept();
  // The same, waiting at most `wait` (below 0: for ever) and watching the
  // descriptors in `watch` too, whose revents it fills: for a thread that
  // also minds connections without a thread of their own. nullptr with
  // closed set once the listener is closed or failed; nullptr alone when
  // the wait ran out, a watched descriptor is ready or no descriptor is
  // left for a new connection.
  std::unique_ptr<SockDesc> Accept(std::chrono::milliseconds wait, bool& closed,
                                   std::vector<pollfd>& watch);

  // A host name or an address literal (dotted, or IPv6 with an optional
  // %scope); blocks until one of its addresses answers or each has failed,
  // at most ConnectOptions' limits, or until ProcessCancel fires (Connector.h
  // has the details and a connect that says why it failed).
  std::unique_ptr<SockDesc> Connect(const std::string& address, int port);
  // The same for addresses already looked up, on the port given; nullptr
  // when none answers.
  std::unique_ptr<SockDesc> ConnectAny(const addrinfo* candidates, int port);
  // Makes a connection of a socket that ConnectTo connected (or any
  // connected TCP socket), with what Connect gives its own: TCP_NODELAY and
  // the link timers. nullptr for -1.
  std::unique_ptr<SockDesc> AdoptConnected(int fd);
  // Makes a connection of a socket that is already connected, as it is.
  std::unique_ptr<SockDesc> Adopt(int fd);

  // Closes the connection's socket; nothing for nullptr.
  void ReleaseConnection(std::unique_ptr<SockDesc> connection);

  // Stops listening and wakes every thread in Accept. The descriptors stay
  // allocated until destruction so that a thread about to wait in Accept
  // never touches a reused descriptor number. Idempotent.
  void CloseListener();

 private:
  // First, so that the pumps are joined last.
  SendPumps pumps_;
  int listenFd_ = -1;
  // Self-pipe that wakes Accept's poll; written once by CloseListener.
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> listenerClosed_{false};
};

}  // namespace karune
