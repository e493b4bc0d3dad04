// The connector on loopback: what a made connection is like, refusals,
// names that do not resolve, bad ports, the order of a name's addresses,
// and cancelling, also while the name lookup hangs. Addresses that never
// answer need a network of their own: connector_netns_test.cpp.
#include "net/Connector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/Socktcp.h"
#include "support/Addresses.h"

namespace karune {
namespace {

using testing::AddressList;
using testing::Port;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether a socket can be bound to ::1. The bind is the real test: a machine can hand out AF_INET6
// sockets and still have no such address on its loopback interface. The port stays 0, so the
// system picks a free one and the answer cannot depend on what else is listening.
bool HasIPv6Loopback() {
  const int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// A macro because GTEST_SKIP returns from the function it stands in. Inside a helper function it
// would leave only the helper, and the test would run on.
#define REQUIRE_IPV6_LOOPBACK() \
  if (!HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback (::1) on this machine"

// Closes a connect's descriptor when the test leaves its scope. It is declared before the ASSERT
// on the descriptor, since a failing ASSERT returns at once. A failed connect gives -1, which is
// skipped.
struct Closed {
  int fd;
  ~Closed() {
    if (fd >= 0) close(fd);
  }
};

// Reads one integer socket option. The value starts at -1, so a failed getsockopt comes back as
// -1, which is none of the values expected below.
int IntOption(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  getsockopt(fd, level, name, &value, &size);
  return value;
}

TEST(Connector, LoopbackGivesABlockingCloseOnExecNoDelaySocket) {
  struct Case {
    const char* host;
    int family;
    const char* seen;  // nullptr: whichever the name gives
  };
  std::vector<Case> cases = {{"127.0.0.1", AF_INET, "127.0.0.1"}};
  // ::1 also where no other IPv6 address exists (what AI_ADDRCONFIG would hide).
  if (HasIPv6Loopback()) cases.push_back({"::1", AF_INET6, "::1"});
  // localhost is tried only where it has an IPv4 address, because the listener of that case is
  // AF_INET. The list itself is not used, only the fact that the lookup succeeds.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (getaddrinfo("localhost", nullptr, &hints, &list) == 0) {
    freeaddrinfo(list);
    cases.push_back({"localhost", AF_INET, nullptr});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Port listener(c.family, true);
    ASSERT_GT(listener.port, 0);
    std::vector<std::string> tried;
    CancelSignal cancel;
    const ConnectResult r = ConnectTo(c.host, listener.port, {}, cancel,
                                      [&](const std::string& a) { tried.push_back(a); });
    Closed closed{r.fd};
    // Should localhost name ::1 first, nothing listens there and the IPv4 try follows.
    ASSERT_GE(r.fd, 0) << static_cast<int>(r.failure) << " " << r.error;
    EXPECT_EQ(r.failure, ConnectFailure::None);
    // For localhost neither the address nor the number of tries is fixed, so this exact check is
    // for the literals. What holds for every case is checked after it: the last address tried is
    // the one the result names.
    if (c.seen) {
      EXPECT_EQ(r.address, c.seen);
      EXPECT_EQ(tried, std::vector<std::string>{c.seen});
    }
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried.back(), r.address);
    EXPECT_EQ(fcntl(r.fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(r.fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(IntOption(r.fd, IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_TRUE(listener.Answered());
  }
}

TEST(Connector, FailuresSayWhy) {
  // Keeps the port bound without listening on it. Connects are refused, and no other process can
  // take the number and start answering during the test.
  Port dead(AF_INET, false);
  ASSERT_GT(dead.port, 0);
  const struct {
    const char* host;
    int port;
    ConnectFailure failure;
    int error;  // 0: any
    const char* address;
  } cases[] = {
      {"127.0.0.1", dead.port, ConnectFailure::Refused, ECONNREFUSED, "127.0.0.1"},
      {"nosuch.invalid", dead.port, ConnectFailure::NameUnknown, 0, ""},
      {"", dead.port, ConnectFailure::NameUnknown, 0, ""},
      // Malformed IPv6 literals are not looked up as names.
      {"::1::2", dead.port, ConnectFailure::NameUnknown, 0, ""},
      {"fe80::1%no-such-interface", dead.port, ConnectFailure::NameUnknown, 0, ""},
      {"127.0.0.1", 0, ConnectFailure::Other, EINVAL, ""},
      {"127.0.0.1", -1, ConnectFailure::Other, EINVAL, ""},
      {"127.0.0.1", 65536, ConnectFailure::Other, EINVAL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " port " + std::to_string(c.port));
    CancelSignal cancel;
    int tries = 0;
    const auto began = Clock::now();
    const ConnectResult r =
        ConnectTo(c.host, c.port, {}, cancel, [&](const std::string&) { ++tries; });
    EXPECT_LT(Clock::now() - began, 5s);
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(r.failure, c.failure);
    // An expected error of 0 means that the exact code is left open, as for names that do not
    // resolve. The code must still not be 0, so a failure without any reason is caught.
    if (c.error) {
      EXPECT_EQ(r.error, c.error);
    }
    EXPECT_NE(r.error, 0);
    EXPECT_EQ(r.address, c.address);
    EXPECT_EQ(tries, *c.address ? 1 : 0);
  }
}

// Families alternate from the first one given, each in its order; a refusal
// makes way for the next try at once; the first that answers wins.
TEST(Connector, TriesInterleaveTheFamiliesAndTheFirstAnswerWins) {
  REQUIRE_IPV6_LOOPBACK();
  Port dead(AF_INET, false);
  ASSERT_GT(dead.port, 0);
  // One port number for every address; only 127.0.0.1's is bound, none listens.
  const int port = dead.port;
  const struct {
    std::initializer_list<const char*> given;
    std::vector<std::string> tried;
  } cases[] = {
      {{"::1", "::ffff:127.0.0.2", "127.0.0.1", "127.0.0.2"},
       {"::1", "127.0.0.1", "::ffff:127.0.0.2", "127.0.0.2"}},
      {{"127.0.0.1", "127.0.0.2", "::1"}, {"127.0.0.1", "::1", "127.0.0.2"}},
      {{"127.0.0.3"}, {"127.0.0.3"}},
  };
  for (const auto& c : cases) {
    AddressList list(c.given);
    std::vector<std::string> tried;
    CancelSignal cancel;
    const auto began = Clock::now();
    const ConnectResult r = ConnectToAddresses(list.get(), port, {}, cancel,
                                               [&](const std::string& a) { tried.push_back(a); });
    EXPECT_EQ(tried, c.tried);
    EXPECT_EQ(r.failure, ConnectFailure::Refused);
    EXPECT_EQ(r.error, ECONNREFUSED);
    // All failures are equally telling here, and then the last address tried is the one named.
    EXPECT_EQ(r.address, c.tried.back());
    // Not one stagger waited: every try refused before the next.
    EXPECT_LT(Clock::now() - began, 200ms);
  }

  Port listening(AF_INET, true);
  ASSERT_GT(listening.port, 0);
  AddressList list({"::1", "::1", "127.0.0.1"});
  CancelSignal cancel;
  std::vector<std::string> tried;
  const ConnectResult r = ConnectToAddresses(list.get(), listening.port, {}, cancel,
                                             [&](const std::string& a) { tried.push_back(a); });
  Closed closed{r.fd};
  EXPECT_GE(r.fd, 0);
  EXPECT_EQ(r.address, "127.0.0.1");
  EXPECT_EQ(tried, (std::vector<std::string>{"::1", "127.0.0.1"}));
  EXPECT_TRUE(listening.Answered());

  // A null list counts as a name without addresses, not as an error of its own kind.
  EXPECT_EQ(ConnectToAddresses(nullptr, port, {}, cancel).failure, ConnectFailure::NameUnknown);
}

TEST(CancelSignal, FiresOnceForGoodFromAThreadOrASignalHandler) {
  CancelSignal s;
  EXPECT_FALSE(s.cancelled());
  ASSERT_GE(s.fd(), 0);
  pollfd p{s.fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  // Any value Cancel would not leave there by chance will do. Cancel must keep errno, because in a
  // signal handler it may interrupt code that is about to read it.
  errno = EBADF;
  s.Cancel();
  EXPECT_EQ(errno, EBADF);
  s.Cancel();
  EXPECT_TRUE(s.cancelled());
  EXPECT_EQ(poll(&p, 1, 0), 1);
  EXPECT_EQ(poll(&p, 1, 0), 1);  // stays readable

  // A signal handler is a plain function pointer, so the lambda below cannot capture the signal
  // object and reaches it through this static pointer.
  static CancelSignal* fromHandler = nullptr;
  CancelSignal handled;
  fromHandler = &handled;
  struct sigaction action {};
  struct sigaction before {};
  action.sa_handler = [](int) { fromHandler->Cancel(); };
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
  // raise returns only after the handler has run in this thread, so the checks below need no wait.
  raise(SIGUSR1);
  // The former action goes back before this test ends, as the handler's pointer is to a local
  // object that dies with it.
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(handled.cancelled());
  pollfd q{handled.fd(), POLLIN, 0};
  EXPECT_EQ(poll(&q, 1, 0), 1);

  // A connect asked for after the cancel tries nothing.
  Port listener(AF_INET, true);
  // The signal s was cancelled above and stays so. The listener would accept, so only the cancel
  // can keep the count at 0.
  int tries = 0;
  const ConnectResult r =
      ConnectTo("127.0.0.1", listener.port, {}, s, [&](const std::string&) { ++tries; });
  EXPECT_EQ(r.failure, ConnectFailure::Cancelled);
  EXPECT_EQ(r.error, ECANCELED);
  EXPECT_EQ(tries, 0);
}

// A name server that does not answer: the lookup runs on its own thread,
// which the connect leaves behind when cancelled or out of time.
class HangingLookup : public ::testing::Test {
 protected:
  static int Lookup(const char* node, const char* service, const addrinfo* hints,
                    addrinfo** result) {
    {
      std::unique_lock lock(mutex_);
      seenFlags_ = hints->ai_flags;
      seenFamily_ = hints->ai_family;
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [] { return answer_; });
      --waiting_;
      changed_.notify_all();
    }
    // Every name is loopback here.
    (void)node;
    addrinfo numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    return getaddrinfo("127.0.0.1", service, &numeric, result);
  }
  void SetUp() override {
    // The state is static and the previous test's TearDown left answer_ true. Without this line
    // the next lookup would not hang.
    answer_ = false;
    SetNameLookupForTests(&Lookup);
  }
  void TearDown() override {
    // The hook is taken out first, and only then are the sleeping lookups released. Waiting for
    // waiting_ to reach 0 keeps a late one from sleeping on into the next test, where answer_ is
    // false again.
    SetNameLookupForTests(nullptr);
    Answer();
    // The threads left behind end alone, freeing what they hold.
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, 5s, [] { return waiting_ == 0; }));
  }
  static void Answer() {
    std::lock_guard lock(mutex_);
    answer_ = true;
    changed_.notify_all();
  }
  // Returns once a lookup is asleep in the hook, so that a test acts while the connect really is
  // waiting for a name. False means that none came within 5 s.
  static bool WaitUntilAsked() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [] { return waiting_ > 0; });
  }

  static inline std::mutex mutex_;
  static inline std::condition_variable changed_;
  static inline bool answer_ = false;
  static inline int waiting_ = 0;
  static inline int seenFlags_ = -1;
  static inline int seenFamily_ = -1;
};

TEST_F(HangingLookup, CancelEndsTheWaitAtOnce) {
  CancelSignal cancel;
  auto connecting = std::async(std::launch::async, [&] {
    const ConnectResult r = ConnectTo("far.example", 7974, {}, cancel);
    return std::make_pair(r, Clock::now());
  });
  ASSERT_TRUE(WaitUntilAsked());
  // The lookup has been asked for, but the connecting thread may not have reached its own wait
  // yet. The pause gives it time, so that the cancel has a wait to interrupt.
  std::this_thread::sleep_for(20ms);
  const auto cancelledAt = Clock::now();
  cancel.Cancel();
  ASSERT_EQ(connecting.wait_for(2s), std::future_status::ready);
  const auto [r, at] = connecting.get();
  EXPECT_EQ(r.failure, ConnectFailure::Cancelled);
  EXPECT_EQ(r.fd, -1);
  // The end is stamped inside the connecting thread, so the time this thread needs to wake up is
  // not counted.
  EXPECT_LT(at - cancelledAt, 100ms);
  // All families, and none hidden for want of a non-loopback address.
  EXPECT_EQ(seenFamily_, AF_UNSPEC);
  EXPECT_EQ(seenFlags_ & AI_ADDRCONFIG, 0);
}

TEST_F(HangingLookup, LimitEndsTheWaitTimedOut) {
  CancelSignal cancel;
  ConnectOptions options;
  // Nothing calls Answer() before TearDown, so only this limit can end the connect. It must end no
  // sooner than 150 ms and before 400 ms.
  options.lookupLimit = 150ms;
  const auto began = Clock::now();
  const ConnectResult r = ConnectTo("far.example", 7974, options, cancel);
  const auto took = Clock::now() - began;
  EXPECT_EQ(r.failure, ConnectFailure::TimedOut);
  EXPECT_EQ(r.error, ETIMEDOUT);
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 400ms);
}

TEST_F(HangingLookup, AnAnswerInTimeIsConnectedTo) {
  Port listener(AF_INET, true);
  ASSERT_GT(listener.port, 0);
  CancelSignal cancel;
  auto connecting = std::async(std::launch::async,
                               [&] { return ConnectTo("far.example", listener.port, {}, cancel); });
  ASSERT_TRUE(WaitUntilAsked());
  Answer();
  ASSERT_EQ(connecting.wait_for(5s), std::future_status::ready);
  const ConnectResult r = connecting.get();
  Closed closed{r.fd};
  EXPECT_GE(r.fd, 0);
  EXPECT_EQ(r.address, "127.0.0.1");
  EXPECT_TRUE(listener.Answered());
}

// SockTCP's connect is the connector's, with the link timers on top.
TEST(Connector, SockTCPConnectAndAdoptConnected) {
  Port listener(AF_INET, true);
  ASSERT_GT(listener.port, 0);
  SockTCP layer;
  // Two of the values are read back from the sockets below: the first as TCP_KEEPIDLE in seconds,
  // 3, and the last as TCP_USER_TIMEOUT in milliseconds, 7000.
  layer.linkTimers = {3s, 2s, 4, 7000ms};
  auto c = layer.Connect("127.0.0.1", listener.port);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(IntOption(c->fd(), IPPROTO_TCP, TCP_KEEPIDLE), 3);
  EXPECT_EQ(IntOption(c->fd(), IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_TRUE(listener.Answered());

  CancelSignal cancel;
  // A connection made by the connector alone, without the layer. The options found on it after
  // AdoptConnected show that adopting sets the link timers as Connect does.
  ConnectResult r = ConnectTo("127.0.0.1", listener.port, {}, cancel);
  ASSERT_GE(r.fd, 0);
  auto adopted = layer.AdoptConnected(r.fd);
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(IntOption(adopted->fd(), IPPROTO_TCP, TCP_USER_TIMEOUT), 7000);
  EXPECT_EQ(IntOption(adopted->fd(), SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_TRUE(listener.Answered());
  EXPECT_EQ(layer.AdoptConnected(-1), nullptr);
}

}  // namespace
}  // namespace karune
