// A real host over loopback, with raw peers that write and read wire bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/Lobby.h"
#include "net/Wire.h"
#include "support/Copy.h"
#include "support/RawClient.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.Host("host"), 0) << host.lastError;
    port = host.port();
    ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 1; }));
  }

  std::unique_ptr<RawClient> LogIn(const std::string& handle, size_t expectedUsers) {
    auto c = std::make_unique<RawClient>(port);
    EXPECT_TRUE(c->connected());
    c->SendLine("L" + handle);
    const Lines got = ReadLines(*c, expectedUsers);
    EXPECT_EQ(got.size(), expectedUsers) << handle;
    if (!got.empty()) {
      EXPECT_EQ(got.back(), "L" + handle);
    }
    return c;
  }

  Copy host;
  int port = 0;
};

TEST_F(HostTest, LoginOrderAndRefusedHandle) {
  auto a = std::make_unique<RawClient>(port);
  a->SendLine("La");
  EXPECT_EQ(ReadLines(*a, 2), (Lines{"Lhost", "La"}));
  auto b = std::make_unique<RawClient>(port);
  b->SendLine("Lb");
  EXPECT_EQ(ReadLines(*b, 3), (Lines{"Lhost", "La", "Lb"}));
  EXPECT_EQ(a->ReadLine(), "Lb");
  EXPECT_TRUE(host.WaitFor([&] { return host.client->lobby().users == Lines{"host", "a", "b"}; }));

  RawClient taken(port);
  taken.SendLine("La");
  EXPECT_EQ(taken.ReadLine(), "X");
  EXPECT_TRUE(taken.WaitClosed());
  EXPECT_TRUE(Quiet(*a));
  EXPECT_TRUE(Quiet(*b));
  EXPECT_EQ(host.Users(), (Lines{"host", "a", "b"}));
}

TEST_F(HostTest, LinesBeforeLoginAreIgnoredAndSecondLoginToo) {
  RawClient c(port);
  c.SendLine("Cnobody sees this");
  c.SendLine("?");
  c.SendLine("P");
  EXPECT_TRUE(Quiet(c));
  c.SendLine("Lc");
  EXPECT_EQ(ReadLines(c, 2), (Lines{"Lhost", "Lc"}));
  c.SendLine("Lrenamed");
  c.SendLine("?");
  EXPECT_EQ(ReadLines(c, 2), (Lines{"?00         0host", "?01         0c"}));
}

TEST_F(HostTest, ChatGoesToEveryoneButTheSender) {
  auto a = LogIn("a", 2);
  auto b = LogIn("b", 3);
  EXPECT_EQ(a->ReadLine(), "Lb");
  a->SendLine("Chello there");
  EXPECT_EQ(b->ReadLine(), "Ca> hello there");
  EXPECT_TRUE(host.WaitFor([&] { return !host.chat.empty(); }));
  EXPECT_EQ(host.On([&] { return host.chat; }), Lines{"a> hello there"});
  EXPECT_TRUE(Quiet(*a));

  // The host's own chat: shown locally, relayed to the others.
  const std::string shown = host.On([&] { return host.client->SendChat("hi all"); });
  EXPECT_EQ(shown, "host> hi all");
  EXPECT_EQ(a->ReadLine(), "Chost> hi all");
  EXPECT_EQ(b->ReadLine(), "Chost> hi all");
}

TEST_F(HostTest, DoubleByteHandleAndChatCrossTheWire) {
  const std::string taroSjis = "\x91\xbe\x98\x59";  // 太郎
  const std::string taroJis = SjisToJis(taroSjis);
  ASSERT_EQ(taroJis, "\x1b$B\x42\x40\x4f\x3a\x1b(B");
  auto a = LogIn("a", 2);
  RawClient t(port);
  t.SendLine("L" + taroJis);
  EXPECT_EQ(ReadLines(t, 3), (Lines{"Lhost", "La", "L" + taroJis}));
  EXPECT_EQ(a->ReadLine(), "L" + taroJis);
  EXPECT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 3; }));
  EXPECT_EQ(host.Users().back(), taroSjis);

  const std::string konnichiwa = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";  // こんにちは
  t.SendLine("C" + SjisToJis(konnichiwa + "!"));
  EXPECT_EQ(a->ReadLine(), SjisToJis("C" + taroSjis + "> " + konnichiwa + "!"));
  EXPECT_TRUE(host.WaitFor([&] { return !host.chat.empty(); }));
  EXPECT_EQ(host.On([&] { return host.chat.back(); }), taroSjis + "> " + konnichiwa + "!");
}

TEST_F(HostTest, ScoreAnswersGoToTheAskerOnly) {
  auto a = LogIn("a", 2);
  auto b = LogIn("b", 3);
  auto c = LogIn("c", 4);
  ReadLines(*a, 2);
  ReadLines(*b, 1);
  host.On([&] { host.registry.SetScore("b", -50); });
  a->SendLine("?");
  EXPECT_EQ(ReadLines(*a, 4),
            (Lines{"?00         0host", "?01         0a", "?02       -50b", "?03         0c"}));
  EXPECT_TRUE(Quiet(*b));
  EXPECT_TRUE(Quiet(*c));
}

TEST_F(HostTest, LeavingIsAnnounced) {
  auto a = LogIn("a", 2);
  auto b = LogIn("b", 3);
  EXPECT_EQ(a->ReadLine(), "Lb");
  b->Close();
  EXPECT_EQ(a->ReadLine(), "Ob");
  EXPECT_TRUE(host.WaitFor([&] { return host.client->lobby().users == Lines{"host", "a"}; }));

  // A line longer than the wire limit ends that connection, and it is announced.
  auto c = LogIn("c", 3);
  EXPECT_EQ(a->ReadLine(), "Lc");
  c->Send("C" + std::string(5000, 'x') + "\r\n");
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_EQ(a->ReadLine(), "Oc");
}

TEST_F(HostTest, HostLeavingShutsEveryoneDownWithoutO) {
  auto a = LogIn("a", 2);
  auto b = LogIn("b", 3);
  EXPECT_EQ(a->ReadLine(), "Lb");
  RawClient silent(port);  // connected, never logs in
  ASSERT_TRUE(silent.connected());
  host.On([&] { host.client->Disconnect(); });
  EXPECT_TRUE(a->WaitClosed());
  EXPECT_TRUE(b->WaitClosed());
  EXPECT_TRUE(silent.WaitClosed());
  EXPECT_TRUE(host.WaitFor([&] { return host.ended == 1; }));
  EXPECT_FALSE(host.Connected());
  EXPECT_TRUE(host.Users().empty());
  EXPECT_EQ(host.On([&] { return host.client->menuState(); }), MenuState::NotConnected);
  RawClient late(port);
  EXPECT_FALSE(late.connected() && !late.WaitClosed(500ms)) << "nobody listens any more";
}

TEST_F(HostTest, SameHandleAtOnceLogsInExactlyOne) {
  constexpr int kRacers = 8;
  std::vector<std::unique_ptr<RawClient>> racers;
  for (int i = 0; i < kRacers; ++i) racers.push_back(std::make_unique<RawClient>(port));
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (auto& r : racers) {
    threads.emplace_back([&go, raw = r.get()] {
      while (!go) std::this_thread::yield();
      raw->SendLine("Lsame");
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  int in = 0, refused = 0;
  for (auto& r : racers) {
    const auto first = r->ReadLine();
    if (first == "X") {
      ++refused;
    } else if (first == "Lhost") {
      ++in;
    }
  }
  EXPECT_EQ(in, 1);
  EXPECT_EQ(refused, kRacers - 1);
}

TEST_F(HostTest, SixtyFifthConnectionIsClosedAndTheRestGoOn) {
  std::vector<std::unique_ptr<RawClient>> users;
  // One at a time, so that the registry holds them in this order.
  for (int i = 1; i < MaxUsers; ++i) {
    users.push_back(std::make_unique<RawClient>(port));
    users.back()->SendLine("Lu" + std::to_string(i));
    ASSERT_EQ(users.back()->ReadLine(), "Lhost");
  }
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == MaxUsers; }, 10s));
  RawClient extra(port);
  extra.SendLine("Lextra");
  EXPECT_TRUE(extra.WaitClosed());
  EXPECT_FALSE(extra.pending().find("Lhost") != std::string::npos);
  // The 64 still chat.
  host.On([&] { host.client->SendChat("still here"); });
  auto& last = *users.back();
  bool got = false;
  for (int i = 0; i < 200 && !got; ++i) {
    const auto l = last.ReadLine(2s);
    if (!l) break;
    got = *l == "Chost> still here";
  }
  EXPECT_TRUE(got);
  // A place frees up: the next one gets in.
  users.front()->Close();
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == MaxUsers - 1; }));
  RawClient next(port);
  next.SendLine("Lnext");
  EXPECT_EQ(next.ReadLine(), "Lhost");
}

TEST(HostStall, StalledReaderIsDroppedWhileOthersKeepChatting) {
  // The talker sends far past the flood rule: this case is about the reader.
  Copy host;
  host.On([&] { host.client->hostLimits.burstLines = host.client->hostLimits.burstBytes = 1e12; });
  ASSERT_EQ(host.Host("host"), 0);
  const int port = host.port();
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 1; }));
  const auto LogIn = [&](const std::string& handle, size_t users) {
    auto c = std::make_unique<RawClient>(port);
    c->SendLine("L" + handle);
    EXPECT_EQ(ReadLines(*c, users).size(), users);
    return c;
  };
  auto a = LogIn("a", 2);
  auto b = LogIn("b", 3);
  EXPECT_EQ(a->ReadLine(), "Lb");
  RawClient stalled(port);
  stalled.SetSmallReceiveBuffer();
  stalled.SendLine("Lstalled");  // and never reads again
  EXPECT_EQ(a->ReadLine(), "Lstalled");
  EXPECT_EQ(b->ReadLine(), "Lstalled");

  const std::string text(3000, 'z');
  std::atomic<bool> stop{false};
  std::atomic<int> received{0};
  // The talker keeps only a few lines ahead of b, so that b, which reads,
  // never falls a queue limit behind (it would be dropped as well, rightly),
  // however slowly a loaded machine lets it read.
  std::thread talker([&] {
    for (int i = 0; i < 20000 && !stop; ++i) {
      while (i - received.load() > 32 && !stop) std::this_thread::sleep_for(1ms);
      a->SendLine("C" + text);
    }
  });
  // Generous for sanitizer builds; a plain build gets there in a few seconds.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  bool dropped = false;
  while (!dropped && std::chrono::steady_clock::now() < deadline) {
    const auto l = b->ReadLine(1s);
    if (!l) continue;
    if (*l == "Ostalled") dropped = true;
    if (l->rfind("Ca> ", 0) == 0) ++received;
  }
  stop = true;
  talker.join();
  EXPECT_TRUE(dropped);
  EXPECT_GT(received, 0);
  EXPECT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 3; }));
}

// The host's rule for handles, on the wire: what the handle is as sent (its
// ISO-2022-JP form), and whether the host lets it in.
struct HandleCase {
  const char* name;
  std::string wire;
  bool in;
};

const std::string kA = "\x82\xa0";  // あ, two bytes in Shift-JIS

const HandleCase kHandleCases[] = {
    {"Empty", "", false},
    {"ThirtyOneBytes", std::string(31, 'x'), true},
    {"ThirtyTwoBytes", std::string(32, 'y'), false},
    {"ThirtyOneBytesOfShiftJis", SjisToJis(Repeat(kA, 15) + "z"), true},
    {"ThirtyTwoBytesOfShiftJis", SjisToJis(Repeat(kA, 16)), false},
    {"CarriageReturnInside", "cr\rinside", false},
    {"LineFeedInside", "lf\ninside", false},
    {"Tab", "tab\there", false},
    {"Delete", "del\x7f", false},
    {"LooksLikeChat", "alice> I resign", false},
    {"ArrowWithoutSpace", "a>b", true},
    {"SpaceInside", "a b", true},
    {"HostWithEscapes", "\x1b(Bho\x1b(Bst", false},
    {"HostInAnEmptyDoubleByteRun", "ho\x1b$B\x1b(Bst", false},
    {"UnknownEscape", "\x1b(Jname", false},
};

class Handles : public HostTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(Handles, RefusedWithXOrLetIn) {
  const HandleCase& c = GetParam();
  auto watcher = LogIn("w", 2);
  RawClient peer(port);
  peer.SendLine("L" + c.wire);
  if (c.in) {
    EXPECT_EQ(ReadLines(peer, 3), (Lines{"Lhost", "Lw", "L" + c.wire}));
    EXPECT_EQ(watcher->ReadLine(), "L" + c.wire);
  } else {
    EXPECT_EQ(peer.ReadLine(), "X");
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_TRUE(Quiet(*watcher)) << "nobody hears of a refused handle";
    EXPECT_EQ(host.Users(), (Lines{"host", "w"}));
  }
}

INSTANTIATE_TEST_SUITE_P(OnTheWire, Handles, ::testing::ValuesIn(kHandleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostTest, ChatControlCharactersBecomeSpaces) {
  auto a = LogIn("a", 2);
  auto b = LogIn("b", 3);
  EXPECT_EQ(a->ReadLine(), "Lb");
  // A lone CR or LF is a byte of the line like any other.
  a->SendLine("Cone\rtwo\nthree\tfour\x7f\x1b five");
  EXPECT_EQ(b->ReadLine(), "Ca> one two three four   five");
  EXPECT_TRUE(host.WaitFor([&] { return !host.chat.empty(); }));
  EXPECT_EQ(host.On([&] { return host.chat.back(); }), "a> one two three four   five");
  // Double-byte text is left alone.
  const std::string konnichiwa = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";
  a->SendLine("C" + SjisToJis(konnichiwa + "\r!"));
  EXPECT_EQ(b->ReadLine(), SjisToJis("Ca> " + konnichiwa + " !"));
}

// The host's own copy of the game ends the game on the host: the scores are
// registered before anybody sees the line that ended it, the menus go idle,
// and the next game can start at once, its log replayed to a late joiner.
TEST(HostGameEnd, ScoresAreRegisteredBeforeTheEndIsSeen) {
  // Before the copies: a's game end writes it up to a's end.
  std::vector<ScoreEntry> finals;
  Copy host(41), a(42), b(43);
  ASSERT_EQ(host.Host("host"), 0);
  const int port = host.port();
  ASSERT_EQ(a.Join("a", port), 0);
  ASSERT_EQ(b.Join("b", port), 0);
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 3; }));
  // a asks for the scores the moment it has applied the game's last line.
  const auto byHandle = [](const ScoreEntry& x, const ScoreEntry& y) {
    return x.handle < y.handle;
  };
  a.On([&] {
    a.game.onGameEnd = [&](const GameState& g) {
      a.endDigests.push_back(g.Digest());
      finals.clear();
      for (int i = 0; i < g.players->count; ++i)
        finals.push_back({(*g.players)[i].name, (*g.players)[i].score});
      std::sort(finals.begin(), finals.end(), byHandle);
      a.client->SendToHost("?");
    };
  });
  for (Copy* c : {&host, &a, &b}) c->AutoPlay(true);
  host.On([&] { host.client->StartGame({"host", "a", "b"}); });
  ASSERT_TRUE(a.WaitFor([&] { return a.client->lobby().scores.size() == 3; }, 10s));
  auto scores = a.On([&] { return a.client->lobby().scores; });
  std::sort(scores.begin(), scores.end(), byHandle);
  EXPECT_EQ(scores, a.On([&] { return finals; }));
  EXPECT_TRUE(host.WaitFor([&] { return host.client->menuState() == MenuState::HostIdle; }));

  // The next game right after the host has ended the last one, before its
  // own copy may have seen the end; a user logging in then gets its log.
  for (Copy* c : {&host, &a, &b}) c->AutoPlay(false);
  ASSERT_TRUE(host.WaitFor([&] { return !host.client->host()->GameInProgress(); }));
  std::string log;
  std::unique_ptr<RawClient> late;
  host.On([&] {
    host.client->StartGame({"host", "a", "b"});
    log = host.client->host()->GameLogBytes();
    late = std::make_unique<RawClient>(port);
    late->SendLine("Llate");
    EXPECT_EQ(ReadLines(*late, 4), (Lines{"Lhost", "La", "Lb", "Llate"}));
  });
  std::string got;
  for (const auto& l : ReadLines(*late, 4)) got += l + "\r\n";
  EXPECT_EQ(got, log);
  EXPECT_TRUE(host.WaitFor([&] { return host.game.gameRunning.load() != 0; }));
  EXPECT_EQ(host.On([&] { return host.client->menuState(); }), MenuState::HostGame);
  // The host's user stops it: the totals carried in stay registered.
  host.On([&] { host.client->SendToHost("E"); });
  EXPECT_EQ(late->ReadLine(), "E");
  EXPECT_TRUE(host.WaitFor([&] { return host.client->menuState() == MenuState::HostIdle; }));
  late->SendLine("?");
  Lines answers = ReadLines(*late, 4);
  ASSERT_EQ(answers.size(), 4u);
  for (const auto& l : answers) {
    const std::string handle = l.substr(13);
    if (handle == "late") continue;
    const ScoreEntry item{handle, std::stoi(l.substr(3, 10))};
    EXPECT_NE(std::find(scores.begin(), scores.end(), item), scores.end()) << l;
  }
}

}  // namespace
}  // namespace karune::testing
