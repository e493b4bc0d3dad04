#include "net/Socktcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <latch>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace karune {
namespace {

using namespace std::chrono_literals;

constexpr auto Patience = 2s;  // upper bound for anything that should be prompt

// A plain client socket on loopback, so tests control the bytes exactly.
int RawConnect(int port, int receiveBuffer = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    done += static_cast<size_t>(n);
  }
}

// Reads until n bytes or the end of the stream; gives up after Patience.
std::string ReadBytes(int fd, size_t n) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t r = recv(fd, buffer, std::min(sizeof buffer, n - got.size()), 0);
    if (r <= 0) break;
    got.append(buffer, static_cast<size_t>(r));
  }
  return got;
}

bool PeerSeesEnd(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(Patience).count())) <= 0) return false;
  char c;
  return recv(fd, &c, 1, 0) == 0;
}

// One accepted connection (`near`) and a raw peer socket on its other end.
struct Link {
  SockTCP layer;
  std::unique_ptr<SockDesc> near;
  int peer = -1;

  explicit Link(int peerReceiveBuffer = 0) {
    if (layer.Listen(0) != 0) return;
    peer = RawConnect(layer.ListenPort(), peerReceiveBuffer);
    if (peer >= 0) near = layer.Accept();
  }
  ~Link() {
    if (peer >= 0) close(peer);
  }
  bool ok() const { return near != nullptr && peer >= 0; }
  // Makes the peer a full connection too, for tests that want lines both ways.
  std::unique_ptr<SockDesc> TakePeer() {
    auto far = layer.Adopt(peer);
    peer = -1;
    return far;
  }
};

// --------------------------------------------------------------- framing

struct FramingCase {
  const char* name;
  std::vector<std::string> pieces;  // written one by one
  bool closeAfter;
  std::vector<std::optional<std::string>> lines;  // nullopt: -1
  int maximum = LineBufferSize;
};

const std::string X4094(4094, 'x');

const std::vector<FramingCase> FramingCases = {
    {"split_pieces", {"T0", "5", "\r", "\nP\r", "\n"}, false, {"T05", "P"}},
    {"merged_lines", {"L1\r\nL2\r\n\r\nC x\r\n"}, false, {"L1", "L2", "", "C x"}},
    {"lone_cr_inside", {"a\rb\r\n"}, false, {"a\rb"}},
    {"lone_lf_inside", {"a\nb\r\n"}, false, {"a\nb"}},
    {"cr_before_cr_lf", {"a\r\r\n"}, false, {"a\r"}},
    {"empty_line", {"\r\n", "\r\n"}, false, {"", ""}},
    {"nul_ends_the_text", {std::string("ab\0cd\r\nnext\r\n", 13)}, false, {"ab", "next"}},
    {"close_mid_line", {"L1\r\npart"}, true, {"L1", std::nullopt, std::nullopt}},
    {"close_between_lines", {"L1\r\n"}, true, {"L1", std::nullopt}},
    {"longest_line_whole", {X4094 + "\r\nok\r\n"}, false, {X4094, "ok"}},
    {"one_byte_more_fails_for_good", {X4094 + "y\r\nok\r\n"}, false, {std::nullopt, std::nullopt}},
    {"cr_as_byte_4095_fails", {X4094 + "\r\r\nok\r\n"}, false, {std::nullopt}},
    {"smaller_maximum", {"12345678\r\n123456789\r\n"}, false, {"12345678", std::nullopt}, 10},
    {"maximum_above_buffer_is_capped", {X4094 + "y\r\n"}, false, {std::nullopt}, 10000},
};

void PrintTo(const FramingCase& c, std::ostream* os) {
  *os << c.name;
}

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, CutsLinesLikeTheByteStreamSays) {
  const FramingCase& c = GetParam();
  Link link;
  ASSERT_TRUE(link.ok());
  // Pieces go out from another thread with short gaps, so the reader really
  // meets them one at a time.
  std::thread writer([&] {
    for (const auto& piece : c.pieces) {
      WriteAll(link.peer, piece);
      std::this_thread::sleep_for(2ms);
    }
    if (c.closeAfter) shutdown(link.peer, SHUT_WR);
  });
  std::vector<char> buffer(static_cast<size_t>(std::max(c.maximum, LineBufferSize)) + 1);
  for (const auto& expected : c.lines) {
    const int n = link.near->ReceiveLine(buffer.data(), c.maximum);
    if (!expected) {
      EXPECT_EQ(n, -1);
    } else {
      ASSERT_EQ(n, static_cast<int>(expected->size()));
      EXPECT_EQ(std::string(buffer.data()), *expected);
    }
  }
  writer.join();
}

INSTANTIATE_TEST_SUITE_P(SockDesc, Framing, testing::ValuesIn(FramingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- conversion

const std::string Kanji = "\x88\x9F";            // Shift-JIS
const std::string KanjiWire = "\x1B$B0!\x1B(B";  // its wire form

TEST(SockDesc, ConvertsOnTheWayOutAndIn) {
  Link link;
  ASSERT_TRUE(link.ok());
  link.near->sendConvert = SjisToJis;
  link.near->recvConvert = JisToSjis;

  EXPECT_TRUE(link.near->SendLine("L" + Kanji + "abc"));
  const std::string expected = "L" + KanjiWire + "abc\r\n";
  EXPECT_EQ(ReadBytes(link.peer, expected.size()), expected);

  WriteAll(link.peer, "C" + KanjiWire + "x\r\n");
  std::string line;
  EXPECT_EQ(link.near->ReceiveLine(line), 4);
  EXPECT_EQ(line, "C" + Kanji + "x");

  // Raw bytes bypass the conversion; length 0 means up to the NUL.
  link.near->SendRaw(("R" + Kanji + "\r\n").c_str(), 0);
  link.near->SendRaw("abcdef", 2);
  EXPECT_EQ(ReadBytes(link.peer, 7), "R" + Kanji + "\r\nab");
}

TEST(SockDesc, SendLineStopsAtNul) {
  Link link;
  ASSERT_TRUE(link.ok());
  EXPECT_TRUE(link.near->SendLine(std::string_view("ab\0cd", 5)));
  EXPECT_EQ(ReadBytes(link.peer, 4), "ab\r\n");
}

struct LengthCase {
  const char* name;
  std::string text;
  bool convert;
  bool accepted;
};

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

const std::vector<LengthCase> LengthCases = {
    {"longest_ascii", std::string(4094, 'a'), false, true},
    {"ascii_one_over", std::string(4095, 'a'), false, false},
    // 2044 characters are 4088 bytes, 4094 with the two escapes.
    {"converted_exactly_fits", Repeat(Kanji, 2044), true, true},
    {"converted_one_character_over", Repeat(Kanji, 2045), true, false},
    {"short_text_long_when_converted", Repeat(Kanji + "a", 1000), true, false},
    {"several_lines_each_fitting", Repeat(std::string(4000, 'r') + "\r\n", 2) + "last", false,
     true},
    {"one_of_several_lines_too_long", "first\r\n" + std::string(4095, 'r') + "\r\nlast", false,
     false},
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.name;
}

class SendLength : public testing::TestWithParam<LengthCase> {};

TEST_P(SendLength, RefusesWhatTheReceiverWouldDropTheConnectionFor) {
  const LengthCase& c = GetParam();
  Link link;
  ASSERT_TRUE(link.ok());
  auto far = link.TakePeer();
  if (c.convert) {
    link.near->sendConvert = SjisToJis;
    far->recvConvert = JisToSjis;
  }
  EXPECT_EQ(link.near->SendLine(c.text), c.accepted);
  // A refused line leaves nothing behind: the next line arrives cleanly.
  EXPECT_TRUE(link.near->SendLine("next"));
  std::string line;
  if (c.accepted) {
    std::string joined;
    while (far->ReceiveLine(line) >= 0 && line != "next")
      joined += (joined.empty() ? "" : "\r\n") + line;
    EXPECT_EQ(joined, c.text);
  } else {
    EXPECT_EQ(far->ReceiveLine(line), 4);
    EXPECT_EQ(line, "next");
  }
}

INSTANTIATE_TEST_SUITE_P(SockDesc, SendLength, testing::ValuesIn(LengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ concurrency

// Every sending test runs both with the pump alone and with senders writing
// straight to an idle socket, which must keep the same order and limits.
class Sending : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(link.ok());
    link.near->SetDirectWrites(GetParam());
  }
  Link link{4096};
};

INSTANTIATE_TEST_SUITE_P(SockDesc, Sending, testing::Bool(),
                         [](const auto& info) { return info.param ? "Direct" : "Pumped"; });

TEST_P(Sending, ConcurrentSendersNeverInterleave) {
  // Small buffers make the kernel take a line in several goes, which is when
  // another sender could slip in between without the connection's lock.
  const int small = 4096;
  setsockopt(link.near->fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // The senders outrun the reader by more than the default queue allows.
  link.near->SetQueueLimit(0);
  auto far = link.TakePeer();
  constexpr int Senders = 4;
  constexpr int LinesEach = 300;
  // Long, uneven lines make partial writes likely.
  const auto lineOf = [](int s, int i) {
    return std::to_string(s) + ":" + std::to_string(i) + ":" +
           std::string(static_cast<size_t>(i * 37 % 3000), static_cast<char>('a' + s));
  };
  std::latch go(Senders);
  std::atomic<int> refused{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < Senders; ++s) {
    senders.emplace_back([&, s] {
      go.arrive_and_wait();
      for (int i = 0; i < LinesEach; ++i) {
        if (!link.near->SendLine(lineOf(s, i))) ++refused;
      }
    });
  }
  std::vector<int> next(Senders, 0);
  std::string line;
  std::string bad;
  for (int n = 0; n < Senders * LinesEach && bad.empty(); ++n) {
    if (far->ReceiveLine(line) < 0) {
      bad = "connection ended";
      break;
    }
    const int s = line.empty() ? -1 : line[0] - '0';
    if (s < 0 || s >= Senders || next[s] >= LinesEach || line != lineOf(s, next[s])) {
      bad = line.substr(0, 60);
    } else {
      ++next[s];
    }
  }
  // On a mixed-up stream, stop the senders instead of leaving them blocked.
  if (!bad.empty()) link.near->Shutdown();
  for (auto& t : senders) t.join();
  EXPECT_EQ(bad, "");
  if (bad.empty()) {
    EXPECT_EQ(refused.load(), 0);
  }
}

TEST(SockDesc, BatchedFanOutKeepsTheOrderOfTheLock) {
  // Like the host's relay: movers on several threads queue each line to
  // every user under one lock and write after it, some users directly. Each
  // user must get the lines in the order the lock gave them, even when a
  // batch closes after a later one, and when writes are partial.
  constexpr int Users = 3;
  constexpr int Movers = 3;
  constexpr int Lines = 600;
  std::vector<std::unique_ptr<Link>> links;
  std::vector<std::unique_ptr<SockDesc>> far;
  const int small = 4096;
  for (int u = 0; u < Users; ++u) {
    links.push_back(std::make_unique<Link>(4096));
    ASSERT_TRUE(links.back()->ok());
    setsockopt(links.back()->near->fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    links.back()->near->SetQueueLimit(0);
    far.push_back(links.back()->TakePeer());
  }
  std::mutex log;
  int sequence = 0;
  std::vector<std::thread> movers;
  for (int m = 0; m < Movers; ++m) {
    movers.emplace_back([&] {
      for (;;) {
        SendBatch batch;
        int n = 0;
        {
          std::lock_guard<std::mutex> lock(log);
          if (sequence == Lines) return;
          n = sequence++;
          const std::string wire = SockDesc::PrepareLine(
              nullptr,
              std::to_string(n) + ":" + std::string(static_cast<size_t>(n * 53 % 2500), 'm'));
          for (int u = 0; u < Users; ++u)
            links[static_cast<size_t>(u)]->near->SendPrepared(wire, (n + u) % 3 != 0);
        }
        // Now and then another mover's batch closes first.
        if (n % 5 == 0) std::this_thread::sleep_for(50us);
      }
    });
  }
  std::vector<std::string> bad(Users);
  std::atomic<int> finished{0};
  std::vector<std::thread> readers;
  for (int u = 0; u < Users; ++u) {
    readers.emplace_back([&, u] {
      struct Done {
        std::atomic<int>& n;
        ~Done() { ++n; }
      } done{finished};
      std::string line;
      for (int n = 0; n < Lines; ++n) {
        if (far[static_cast<size_t>(u)]->ReceiveLine(line) < 0) {
          bad[static_cast<size_t>(u)] = "ended before " + std::to_string(n);
          return;
        }
        if (line.substr(0, line.find(':')) != std::to_string(n)) {
          bad[static_cast<size_t>(u)] = "line " + line.substr(0, 10) + " for " + std::to_string(n);
          return;
        }
      }
    });
  }
  for (auto& t : movers) t.join();
  // A lost line would leave its reader waiting: it is ended after a while.
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (finished.load() < Users && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  for (auto& f : far) f->Shutdown();
  for (auto& t : readers) t.join();
  for (int u = 0; u < Users; ++u) {
    EXPECT_EQ(bad[static_cast<size_t>(u)], "") << "user " << u;
    EXPECT_FALSE(links[static_cast<size_t>(u)]->near->IsShutDown());
  }
}

TEST(SockDesc, ShutdownFromAnotherThreadEndsTheRead) {
  Link link;
  ASSERT_TRUE(link.ok());
  auto reading = std::async(std::launch::async, [&] {
    std::string line;
    return link.near->ReceiveLine(line);
  });
  std::this_thread::sleep_for(20ms);  // let it block, although it need not
  link.near->Shutdown();
  ASSERT_EQ(reading.wait_for(Patience), std::future_status::ready);
  EXPECT_EQ(reading.get(), -1);
  link.near->Shutdown();
  EXPECT_TRUE(PeerSeesEnd(link.peer));
  EXPECT_FALSE(link.near->SendLine("late"));
  // Lines that arrive after the end are not delivered.
  std::string line;
  EXPECT_EQ(link.near->ReceiveLine(line), -1);
}

TEST(SockDesc, ShutdownDropsLinesAlreadyReceived) {
  Link link;
  ASSERT_TRUE(link.ok());
  WriteAll(link.peer, "a\r\nb\r\n");
  std::string line;
  ASSERT_EQ(link.near->ReceiveLine(line), 1);
  link.near->Shutdown();
  EXPECT_EQ(link.near->ReceiveLine(line), -1);
}

TEST_P(Sending, PeerThatNeverReadsCannotHangTheSender) {
  const int small = 4096;
  setsockopt(link.near->fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ASSERT_TRUE(link.near->SetSendTimeout(200ms));
  const std::string big(4000, 'z');
  bool failed = false;
  for (int i = 0; i < 20000 && !failed; ++i) failed = !link.near->SendLine(big);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(link.near->IsShutDown());
  EXPECT_FALSE(link.near->SendLine("more"));
  std::string line;
  EXPECT_EQ(link.near->ReceiveLine(line), -1);
}

// ------------------------------------------------------------ socket layer

class ConnectTo : public testing::TestWithParam<const char*> {};

TEST_P(ConnectTo, CarriesLinesBothWays) {
  SockTCP layer;
  ASSERT_EQ(layer.Listen(0), 0);
  auto client = layer.Connect(GetParam(), layer.ListenPort());
  ASSERT_NE(client, nullptr);
  auto server = layer.Accept();
  ASSERT_NE(server, nullptr);
  std::string line;
  EXPECT_TRUE(client->SendLine("Lme"));
  EXPECT_EQ(server->ReceiveLine(line), 3);
  EXPECT_EQ(line, "Lme");
  EXPECT_TRUE(server->SendLine("Lyou"));
  EXPECT_EQ(client->ReceiveLine(line), 4);
  EXPECT_EQ(line, "Lyou");
  // Releasing a connection closes it; the other side sees the end.
  layer.ReleaseConnection(std::move(client));
  EXPECT_EQ(server->ReceiveLine(line), -1);
  layer.ReleaseConnection(nullptr);
}

INSTANTIATE_TEST_SUITE_P(SockTCP, ConnectTo, testing::Values("127.0.0.1", "localhost"),
                         [](const auto& info) {
                           return std::string(info.param[0] == '1' ? "dotted" : "name");
                         });

// ------------------------------------------------------------------- IPv6

// Whether ::1 can be bound here; containers without IPv6 have none.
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

#define REQUIRE_IPV6_LOOPBACK() \
  if (!HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback (::1) on this machine"

// A listener of one family only on a free loopback port, so that the other
// family's side of the same port refuses.
struct PlainListener {
  int fd = -1;
  int port = -1;
  explicit PlainListener(int family) {
    fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0) return;
    sockaddr_storage address{};
    socklen_t size;
    if (family == AF_INET6) {
      const int on = 1;
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
      auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
      v6.sin6_family = AF_INET6;
      v6.sin6_addr = in6addr_loopback;
      size = sizeof v6;
    } else {
      auto& v4 = reinterpret_cast<sockaddr_in&>(address);
      v4.sin_family = AF_INET;
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof v4;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      close(fd);
      fd = -1;
      return;
    }
    port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                    : reinterpret_cast<sockaddr_in&>(address).sin_port);
  }
  ~PlainListener() {
    if (fd >= 0) close(fd);
  }
  // Whether a connection is waiting to be accepted (and takes it).
  bool Answered() const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(Patience).count())) <= 0)
      return false;
    const int c = accept(fd, nullptr, nullptr);
    if (c >= 0) close(c);
    return c >= 0;
  }
};

// The numeric addresses given, in order, as getaddrinfo would list a name's.
class AddressList {
 public:
  explicit AddressList(std::initializer_list<const char*> literals) {
    for (const char* literal : literals) {
      addrinfo hints{};
      hints.ai_flags = AI_NUMERICHOST;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* one = nullptr;
      if (getaddrinfo(literal, nullptr, &hints, &one) == 0) lists_.push_back(one);
    }
    for (size_t i = 0; i + 1 < lists_.size(); ++i) lists_[i]->ai_next = lists_[i + 1];
  }
  ~AddressList() {
    for (addrinfo* one : lists_) {
      one->ai_next = nullptr;
      freeaddrinfo(one);
    }
  }
  const addrinfo* get() const { return lists_.empty() ? nullptr : lists_.front(); }
  size_t size() const { return lists_.size(); }

 private:
  std::vector<addrinfo*> lists_;
};

bool NameHasFamily(const char* name, int family) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const bool found = getaddrinfo(name, nullptr, &hints, &list) == 0 && list != nullptr;
  if (list) freeaddrinfo(list);
  return found;
}

// One listener takes both families; an IPv4 peer shows in dotted form, as
// the host's check for its own copy ("127.0.0.1") and the per-address cap
// on waiting logins compare it.
TEST(SockTCPIPv6, OneListenerIsReachedOverBothFamilies) {
  REQUIRE_IPV6_LOOPBACK();
  SockTCP layer;
  ASSERT_EQ(layer.Listen(0), 0);
  EXPECT_TRUE(layer.ListensOnIPv6());
  const struct {
    const char* address;
    const char* peerSeen;
  } cases[] = {{"127.0.0.1", "127.0.0.1"}, {"::1", "::1"}, {"localhost", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto client = layer.Connect(c.address, layer.ListenPort());
    ASSERT_NE(client, nullptr);
    auto server = layer.Accept();
    ASSERT_NE(server, nullptr);
    // localhost may name either family first.
    if (c.peerSeen) {
      EXPECT_EQ(server->PeerAddress(), c.peerSeen);
    }
    std::string line;
    EXPECT_TRUE(client->SendLine("Lme"));
    EXPECT_EQ(server->ReceiveLine(line), 3);
    EXPECT_EQ(line, "Lme");
    EXPECT_TRUE(server->SendLine("Lyou"));
    EXPECT_EQ(client->ReceiveLine(line), 4);
    EXPECT_EQ(line, "Lyou");
  }
}

// A name's addresses are tried in turn: one that refuses does not end the
// attempt while a later one answers.
TEST(SockTCPIPv6, ConnectTriesEachAddressUntilOneAnswers) {
  REQUIRE_IPV6_LOOPBACK();
  const struct {
    int listening;
    std::initializer_list<const char*> addresses;
  } cases[] = {{AF_INET, {"::1", "127.0.0.1"}},
               {AF_INET6, {"127.0.0.1", "::1"}},
               {AF_INET, {"::1", "::1", "127.0.0.1"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listening == AF_INET ? "IPv4 listening" : "IPv6 listening");
    PlainListener listener(c.listening);
    ASSERT_GT(listener.port, 0);
    AddressList list(c.addresses);
    ASSERT_EQ(list.size(), c.addresses.size());
    SockTCP layer;
    EXPECT_NE(layer.ConnectAny(list.get(), listener.port), nullptr);
    EXPECT_TRUE(listener.Answered());
  }
  // None answering, or nothing to try, gives nullptr.
  PlainListener listener(AF_INET);
  ASSERT_GT(listener.port, 0);
  SockTCP layer;
  AddressList refusing({"::1"});
  EXPECT_EQ(layer.ConnectAny(refusing.get(), listener.port), nullptr);
  EXPECT_EQ(layer.ConnectAny(nullptr, listener.port), nullptr);
  EXPECT_EQ(layer.ConnectAny(refusing.get(), -1), nullptr);
}

// "localhost" reaches a listener of either family it resolves to, whichever
// of its addresses comes first.
TEST(SockTCPIPv6, LocalhostReachesAListenerOfOneFamily) {
  int tried = 0;
  for (const int family : {AF_INET, AF_INET6}) {
    if (!NameHasFamily("localhost", family)) continue;
    if (family == AF_INET6 && !HasIPv6Loopback()) continue;
    SCOPED_TRACE(family == AF_INET ? "IPv4 only" : "IPv6 only");
    ++tried;
    PlainListener listener(family);
    ASSERT_GT(listener.port, 0);
    SockTCP layer;
    EXPECT_NE(layer.Connect("localhost", listener.port), nullptr);
    EXPECT_TRUE(listener.Answered());
  }
  if (tried < 2)
    std::cout << "[ NOTE     ] localhost names one family here; the order case above covers two\n";
}

// IPv6 literals, with a scope id too, go through the lookup as they stand.
TEST(SockTCPIPv6, AcceptsIPv6LiteralsWithAScopeId) {
  REQUIRE_IPV6_LOOPBACK();
  const unsigned loopback = if_nametoindex("lo");
  if (loopback == 0) GTEST_SKIP() << "no interface named lo";
  SockTCP layer;
  ASSERT_EQ(layer.Listen(0), 0);
  // A name as scope is looked up for link-local addresses only, so ::1 takes
  // the interface's number.
  for (const std::string& address : std::vector<std::string>{
           "::1", "::1%" + std::to_string(loopback), "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1"}) {
    SCOPED_TRACE(address);
    auto client = layer.Connect(address, layer.ListenPort());
    ASSERT_NE(client, nullptr);
    EXPECT_NE(layer.Accept(), nullptr);
  }
  // A link-local literal with its scope parses; one with an unknown scope
  // or a malformed literal does not, and nothing is attempted.
  AddressList linkLocal({"fe80::1%lo"});
  EXPECT_EQ(linkLocal.size(), 1u);
  EXPECT_EQ(layer.Connect("fe80::1%no-such-interface", layer.ListenPort()), nullptr);
  EXPECT_EQ(layer.Connect("::1::2", layer.ListenPort()), nullptr);
}

// Where IPv6 is missing the listener takes IPv4 alone and still serves it.
TEST(SockTCPIPv6, ListenerFallsBackToIPv4WithoutIPv6) {
  struct Reset {
    ~Reset() { SockTCP::SimulateNoIPv6(false); }
  } reset;
  SockTCP::SimulateNoIPv6(true);
  SockTCP layer;
  ASSERT_EQ(layer.Listen(0), 0);
  EXPECT_FALSE(layer.ListensOnIPv6());
  ASSERT_GT(layer.ListenPort(), 0);
  auto client = layer.Connect("127.0.0.1", layer.ListenPort());
  ASSERT_NE(client, nullptr);
  auto server = layer.Accept();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->PeerAddress(), "127.0.0.1");
  if (HasIPv6Loopback()) {
    EXPECT_EQ(layer.Connect("::1", layer.ListenPort()), nullptr);
  }
}

TEST(SockTCP, ConnectWithoutListenerFails) {
  int port;
  {
    SockTCP closed;
    ASSERT_EQ(closed.Listen(0), 0);
    port = closed.ListenPort();
  }
  SockTCP layer;
  EXPECT_EQ(layer.Connect("127.0.0.1", port), nullptr);
  EXPECT_EQ(layer.Connect("127.0.0.1", -1), nullptr);
}

TEST(SockTCP, ListenFailsOnAPortInUse) {
  SockTCP first;
  ASSERT_EQ(first.Listen(0), 0);
  ASSERT_GT(first.ListenPort(), 0);
  SockTCP second;
  EXPECT_EQ(second.Listen(first.ListenPort()), -1);
  EXPECT_EQ(second.ListenPort(), -1);
  EXPECT_EQ(first.Listen(0), -1);  // one listener per layer
}

TEST(SockTCP, CloseListenerWakesAcceptAtOnce) {
  SockTCP layer;
  ASSERT_EQ(layer.Listen(0), 0);
  const int port = layer.ListenPort();
  auto waiting = std::async(std::launch::async, [&] { return layer.Accept(); });
  std::this_thread::sleep_for(20ms);
  layer.CloseListener();
  ASSERT_EQ(waiting.wait_for(Patience), std::future_status::ready);
  EXPECT_EQ(waiting.get(), nullptr);
  layer.CloseListener();
  EXPECT_EQ(layer.Accept(), nullptr);
  // The port stops taking connections too, not only the waiting thread.
  EXPECT_EQ(layer.Connect("127.0.0.1", port), nullptr);
}

TEST(SockTCP, StartFailureThrowsTheLibraryError) {
  struct Reset {
    ~Reset() { SockTCP::SimulateStartFailure(false); }
  } reset;
  SockTCP::SimulateStartFailure(true);
  try {
    SockTCP layer;
    FAIL() << "construction should have failed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Winsock 1.1 err");
  }
}

TEST(SockTCP, KnowsTheLocalHost) {
  SockTCP layer;
  EXPECT_TRUE(layer.started);
  EXPECT_FALSE(layer.hostName.empty());
  EXPECT_LE(layer.hostName.size(), 255u);
  if (!layer.localAddress.empty()) {
    in_addr parsed{};
    EXPECT_LE(layer.localAddress.size(), 15u);
    EXPECT_EQ(inet_pton(AF_INET, layer.localAddress.c_str(), &parsed), 1) << layer.localAddress;
  }
}

}  // namespace
}  // namespace karune
