// Dead links: the keep-alive and user timeout of both ends, the host's empty
// heartbeat line, and a link cut without a FIN in a network namespace.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "client/Lobby.h"
#include "net/Socktcp.h"
#include "support/Copy.h"
#include "support/Netns.h"
#include "support/RawClient.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Checks what each end does about a silent link at three depths: the socket options read back from
// the kernel, the empty lines raw clients receive from a host, and the leave line sent when a link
// is cut. The limits are set before the host starts or the socket connects. An empty line read is
// a heartbeat, while a read that times out gives no value, and the tests rely on that difference.
int IntOption(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  if (getsockopt(fd, level, name, &value, &size) != 0) return -1;
  return value;
}

void ExpectTimers(int fd, const LinkTimers& t, const char* end) {
  SCOPED_TRACE(end);
  EXPECT_EQ(IntOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  // The raw counts compare directly because the units agree: seconds for idle and interval,
  // milliseconds for the user timeout. A failed read gives -1, which matches no real timer.
  EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), t.idle.count());
  EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), t.interval.count());
  EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPCNT), t.count);
  EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), t.userTimeout.count());
}

TEST(LinkTimers, SetOnAcceptedAndConnectedSockets) {
  SockTCP host, client;
  // All four values differ from the client's, so settings applied to the wrong end would show.
  host.linkTimers = {7s, 3s, 4, 9000ms};
  client.linkTimers = {2s, 1s, 6, 4500ms};
  ASSERT_EQ(host.Listen(0), 0);
  std::unique_ptr<SockDesc> accepted;
  // Accept blocks, so it runs beside the connect. The result is read only after the join.
  std::thread t([&] { accepted = host.Accept(); });
  auto connected = client.Connect("127.0.0.1", host.ListenPort());
  t.join();
  ASSERT_TRUE(connected && accepted);
  ExpectTimers(accepted->fd(), host.linkTimers, "accepted");
  ExpectTimers(connected->fd(), client.linkTimers, "connected");
  // The defaults, as a client that sets nothing gets them.
  SockTCP plain;
  std::thread t2([&] { accepted = host.Accept(); });
  auto other = plain.Connect("127.0.0.1", host.ListenPort());
  t2.join();
  ASSERT_TRUE(other);
  ExpectTimers(other->fd(), LinkTimers{}, "defaults");
  connected.reset();
  other.reset();
  accepted.reset();
}

class HeartbeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.client->hostLimits.heartbeat = Beat;
    ASSERT_EQ(host.Host("host"), 0) << host.lastError;
    // The host's own login must be in first, as the tests expect "Lhost" at the head of the user
    // list.
    ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 1; }));
  }
  static constexpr auto Beat = 100ms;
  Copy host;
};

TEST_F(HeartbeatTest, EmptyLineAfterSilenceOnlyAndCopiesIgnoreIt) {
  RawClient a(host.port());
  a.SendLine("La");
  ASSERT_EQ(ReadLines(a, 2), (Lines{"Lhost", "La"}));
  auto quietSince = Clock::now();
  EXPECT_EQ(a.ReadLine(2s), "");
  // The clock starts when the client has read its last line, a little after the host sent it, so
  // the silence may measure slightly short of Beat; hence the 10 ms.
  EXPECT_GE(Clock::now() - quietSince, Beat - 10ms);
  EXPECT_EQ(a.ReadLine(2s), "") << "and again while the silence lasts";

  // While lines flow to a no heartbeat comes between them.
  RawClient b(host.port());
  b.SendLine("Lb");
  ASSERT_EQ(ReadLines(b, 3), (Lines{"Lhost", "La", "Lb"}));
  std::string got;
  // Skips heartbeats that came before b logged in. A timeout turns into "?", which ends the loop
  // and fails the check.
  do got = a.ReadLine(2s).value_or("?");
  while (got.empty());
  EXPECT_EQ(got, "Lb");
  for (int i = 0; i < 25; ++i) {
    b.SendLine("Cline " + std::to_string(i));
    EXPECT_EQ(a.ReadLine(2s), "Cb> line " + std::to_string(i));
    // Gaps of 33 ms stay under the 100 ms beat, while the 25 rounds last about 825 ms in all. A
    // heartbeat that ignored the traffic would be read in place of a chat line.
    std::this_thread::sleep_for(Beat / 3);
  }
  EXPECT_EQ(a.ReadLine(2s), "") << "once they stop, it comes again";

  // A real copy, joined and the host's own, reads the empty lines as nothing.
  Copy joiner;
  ASSERT_EQ(joiner.Join("c", host.port()), 0) << joiner.lastError;
  ASSERT_TRUE(joiner.WaitFor([&] { return joiner.Users() == Lines{"host", "a", "b", "c"}; }));
  std::this_thread::sleep_for(Beat * 5);
  EXPECT_TRUE(joiner.Connected());
  EXPECT_TRUE(host.Connected());
  EXPECT_EQ(joiner.Users(), (Lines{"host", "a", "b", "c"}));
  EXPECT_EQ(host.Users(), (Lines{"host", "a", "b", "c"}));
  b.SendLine("Cstill here");
  // Besides heartbeats, the joiner's login line is waiting here, so lines starting with L are
  // passed over too.
  do got = a.ReadLine(2s).value_or("?");
  while (got.empty() || got[0] == 'L');
  EXPECT_EQ(got, "Cb> still here");
}

TEST(Heartbeat, NoneWhenTurnedOff) {
  Copy quiet;
  quiet.client->hostLimits.heartbeat = 0ms;
  ASSERT_EQ(quiet.Host("q"), 0) << quiet.lastError;
  ASSERT_TRUE(quiet.WaitFor([&] { return quiet.client->lobby().users.size() == 1; }));
  RawClient a(quiet.port());
  a.SendLine("La");
  ASSERT_EQ(ReadLines(a, 2), (Lines{"Lq", "La"}));
  EXPECT_FALSE(a.ReadLine(400ms).has_value());
}

// A client whose link is cut without a FIN is announced to the others once
// the host's timers give up on it.
TEST(DeadLink, CutClientIsAnnounced) {
  Netns ns;
  if (!ns.ok()) GTEST_SKIP() << ns.why;
  Copy host;
  host.client->hostLimits.heartbeat = 200ms;
  // Probes start after 1 s of silence and two go out 1 s apart; unacknowledged data, such as the
  // 200 ms heartbeats, is given up after 1.5 s. Either way the end falls well inside the 10 s
  // allowed below.
  host.client->hostLimits.links = {1s, 1s, 2, 1500ms};
  ASSERT_EQ(host.Host("host"), 0) << host.lastError;
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 1; }));
  RawClient watcher(host.port());
  watcher.SendLine("Lw");
  ASSERT_EQ(ReadLines(watcher, 2), (Lines{"Lhost", "Lw"}));
  RawClient victim(ns.ConnectFromInside(host.port()), RawClient::Adopt{});
  ASSERT_TRUE(victim.connected());
  victim.SendLine("Lv");
  ASSERT_EQ(ReadLines(victim, 3), (Lines{"Lhost", "Lw", "Lv"}));
  std::string got;
  // Takes the victim's login line off the watcher, so that the next line with text can only be
  // about the cut.
  do got = watcher.ReadLine(2s).value_or("?");
  while (got.empty());
  ASSERT_EQ(got, "Lv");

  ASSERT_TRUE(ns.Cut());
  const auto cut = Clock::now();
  while (Clock::now() - cut < 10s) {
    // A heartbeat and a timeout both leave got empty, and the loop goes on until a line with text
    // or the deadline.
    got = watcher.ReadLine(1s).value_or("");
    if (!got.empty()) break;
  }
  EXPECT_EQ(got, "Ov");
  EXPECT_TRUE(host.WaitFor([&] { return host.Users() == Lines{"host", "w"}; }, 5s));
}

}  // namespace
}  // namespace karune::testing
