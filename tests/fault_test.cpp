// Faults against a real host over loopback: peers that vanish at any stage,
// the host's own user leaving, floods, garbage, a full registry, churn and a
// peer that stops reading. Every case checks that the host goes on serving
// the others, that the copies still agree at the game end, and that no
// connection thread is left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/Copy.h"
#include "support/RawClient.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

// ThreadSanitizer runs these many times slower: fewer rounds, same checks.
#if defined(__SANITIZE_THREAD__)
constexpr int kScale = 2;
#else
constexpr int kScale = 1;
#endif

class Fault : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.Host("host"), 0) << host.lastError;
    port = host.port();
    server = host.On([&] { return host.client->host(); });
    ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 1; }));
  }
  // Ends the host: every other copy is disconnected, every thread has ended.
  void TearDown() override {
    host.On([&] { host.client->Disconnect(); });
    EXPECT_TRUE(host.WaitFor([&] { return host.ended == 1; }, 20s)) << "a host thread never ended";
    EXPECT_EQ(host.registry.Count(), 0);
  }

  std::unique_ptr<Copy> Join(const std::string& handle, uint32_t seed) {
    auto c = std::make_unique<Copy>(seed);
    EXPECT_EQ(c->Join(handle, port), 0);
    EXPECT_TRUE(c->WaitFor([&] { return !c->client->lobby().users.empty(); })) << handle;
    return c;
  }
  std::unique_ptr<RawClient> LogIn(const std::string& handle) {
    auto c = std::make_unique<RawClient>(port);
    EXPECT_TRUE(c->connected());
    c->SendLine("L" + handle);
    for (int i = 0; i <= MaxUsers; ++i) {
      const auto l = c->ReadLine();
      if (!l || *l == "L" + handle) break;
    }
    return c;
  }
  // Host threads: one per connection and the one waiting in Accept.
  bool ThreadsSettleAt(int connections, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (server->ThreadCount() != connections + 1) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  bool UsersOnHost(size_t n) {
    return host.WaitFor([&] { return host.client->lobby().users.size() == n; });
  }
  bool StalledOn(const std::string& seat) {
    return host.WaitFor([&] {
      const GameState& g = host.game;
      return g.gameRunning && g.players && (*g.players)[g.turn].name == seat;
    });
  }
  void StartGame(const std::vector<std::string>& seats) {
    host.On([&] { host.client->StartGame(seats); });
  }
  // Every copy has ended `games` games, all with the host's digests.
  void ExpectSameEnds(const std::vector<Copy*>& copies, size_t games) {
    ASSERT_TRUE(host.WaitFor([&] { return host.endDigests.size() == games; }, 20s));
    for (Copy* c : copies) {
      ASSERT_TRUE(c->WaitFor([&] { return c->endDigests.size() == games; }, 20s));
    }
    const auto digests = host.On([&] { return host.endDigests; });
    for (Copy* c : copies) EXPECT_EQ(c->On([&] { return c->endDigests; }), digests);
  }

  Copy host{1};
  int port = 0;
  HostServer* server = nullptr;
};

// A peer closes its socket without a word at each stage of a connection,
// while a game waits for a seat that never moves ("s"). The host's user then
// stops the game, and every copy ends it alike.
enum class Stage { BeforeLogin, MidLogin, SeatedMidGame, DuringReplay };

class KilledPeer : public Fault, public ::testing::WithParamInterface<Stage> {};

TEST_P(KilledPeer, OthersGoOnAndNothingIsLeft) {
  auto a = Join("a", 2);
  auto b = Join("b", 3);
  auto s = LogIn("s");
  ASSERT_TRUE(UsersOnHost(4));
  for (Copy* c : {&host, a.get(), b.get()}) c->AutoPlay(true);
  StartGame({"host", "a", "b", "s"});
  ASSERT_TRUE(StalledOn("s"));
  ASSERT_TRUE(ThreadsSettleAt(4));

  int left = 4;  // connections after the kill
  switch (GetParam()) {
    case Stage::BeforeLogin: {
      RawClient v(port);
      ASSERT_TRUE(v.connected());
      ASSERT_TRUE(ThreadsSettleAt(5));
      break;
    }
    case Stage::MidLogin: {
      RawClient v(port);
      v.Send("Lhalf-a-lo");
      ASSERT_TRUE(ThreadsSettleAt(5));
      break;
    }
    case Stage::SeatedMidGame:
      s.reset();
      left = 3;
      break;
    case Stage::DuringReplay: {
      RawClient v(port);
      v.SendLine("Lv");  // and gone before reading the user list and the log
      ASSERT_TRUE(ThreadsSettleAt(5));
      break;
    }
  }
  ASSERT_TRUE(ThreadsSettleAt(left));
  ASSERT_TRUE(UsersOnHost(static_cast<size_t>(left)));

  a->On([&] { a->client->SendChat("still here"); });
  ASSERT_TRUE(b->WaitFor([&] { return !b->chat.empty() && b->chat.back() == "a> still here"; }));
  ASSERT_TRUE(
      host.WaitFor([&] { return !host.chat.empty() && host.chat.back() == "a> still here"; }));

  host.On([&] { host.client->SendToHost("E"); });
  ExpectSameEnds({a.get(), b.get()}, 1);
  if (s) {
    bool ended = false;
    for (int i = 0; i < 400 && !ended; ++i) {
      const auto l = s->ReadLine(2s);
      if (!l) break;
      ended = *l == "E";
    }
    EXPECT_TRUE(ended) << "the seat that never moved still sees the end";
  }
  // Another game goes all the way.
  StartGame({"host", "a", "b"});
  ExpectSameEnds({a.get(), b.get()}, 2);
}

INSTANTIATE_TEST_SUITE_P(AtEveryStage, KilledPeer,
                         ::testing::Values(Stage::BeforeLogin, Stage::MidLogin,
                                           Stage::SeatedMidGame, Stage::DuringReplay),
                         [](const ::testing::TestParamInfo<Stage>& info) {
                           switch (info.param) {
                             case Stage::BeforeLogin:
                               return std::string("BeforeLogin");
                             case Stage::MidLogin:
                               return std::string("MidLogin");
                             case Stage::SeatedMidGame:
                               return std::string("SeatedMidGame");
                             case Stage::DuringReplay:
                               return std::string("DuringReplay");
                           }
                           return std::string("Unknown");
                         });

// The host's user leaves mid-game with ten users on: everybody is
// disconnected, nobody hears of a departure, and all tables show the same.
TEST_F(Fault, HostLeavingMidGameWithTenUsers) {
  std::vector<std::unique_ptr<Copy>> copies;
  for (int i = 0; i < 8; ++i)
    copies.push_back(Join(std::string(1, static_cast<char>('a' + i)), 10 + i));
  auto s = LogIn("s");
  ASSERT_TRUE(UsersOnHost(10));
  host.AutoPlay(true);
  for (auto& c : copies) c->AutoPlay(true);
  StartGame({"host", "a", "b", "c", "d", "s"});
  ASSERT_TRUE(StalledOn("s"));
  const uint64_t digest = host.Digest();
  for (auto& c : copies) {
    EXPECT_TRUE(c->WaitFor([&] { return c->Digest() == digest; })) << "copies agree before the end";
  }
  host.On([&] { host.client->Disconnect(); });
  for (auto& c : copies) EXPECT_TRUE(c->WaitFor([&] { return c->ended == 1; }));
  // The seat left behind gets no O line, only the end of its connection.
  bool sawLeft = false;
  while (auto l = s->ReadLine(2s)) sawLeft = sawLeft || line::Kind(*l) == 'O';
  EXPECT_TRUE(s->closed());
  EXPECT_FALSE(sawLeft);
  EXPECT_TRUE(host.WaitFor([&] { return host.ended == 1; }));
  // The game stays on every table as it was.
  for (auto& c : copies) EXPECT_EQ(c->Digest(), digest);
  EXPECT_EQ(host.Digest(), digest);
}

// A spectator floods chat while three games are played: every game ends
// alike everywhere and every chat line arrives.
TEST_F(Fault, SpectatorChatFloodDuringGames) {
  auto a = Join("a", 2);
  auto b = Join("b", 3);
  auto w = LogIn("w");
  ASSERT_TRUE(UsersOnHost(4));
  for (Copy* c : {&host, a.get(), b.get()}) c->AutoPlay(true);
  const int lines = 3000 / kScale;
  std::thread flood([&] {
    for (int i = 0; i < lines; ++i)
      w->SendLine("Cflood " + std::to_string(i) + std::string(150, '.'));
  });
  for (size_t g = 1; g <= 3; ++g) {
    StartGame({"host", "a", "b"});
    if (!host.WaitFor([&] { return host.endDigests.size() == g; }, 20s)) {
      ADD_FAILURE() << "game " << g << " did not end";
      break;
    }
  }
  flood.join();
  ExpectSameEnds({a.get(), b.get()}, 3);
  for (Copy* c : {&host, a.get(), b.get()}) {
    EXPECT_TRUE(c->WaitFor([&] { return c->chat.size() == static_cast<size_t>(lines); }, 30s));
    EXPECT_EQ(
        c->On([&] { return c->chat.back(); }).rfind("w> flood " + std::to_string(lines - 1), 0),
        0u);
  }
  EXPECT_TRUE(ThreadsSettleAt(4));
}

// Garbage bytes and then an over-long line from one logged-in user while the
// others play: that user is dropped, nothing else changes.
TEST_F(Fault, GarbageAndOverLongLineWhileAGameRuns) {
  auto a = Join("a", 2);
  auto b = Join("b", 3);
  auto g = LogIn("g");
  ASSERT_TRUE(UsersOnHost(4));
  for (Copy* c : {&host, a.get(), b.get()}) c->AutoPlay(true);
  StartGame({"host", "a", "b"});

  std::mt19937 random(7);
  std::string junk;
  for (int i = 0; i < 20000; ++i) {
    const auto byte = static_cast<char>(random() % 256);
    // No line may reach the limit here: only the last one does.
    junk += (i % 1000 == 999) ? '\n' : byte;
    if (i % 1000 == 999) junk.insert(junk.size() - 1, "\r");
  }
  // Lines the host never takes from a user, and escapes cut off anywhere.
  junk += "S0         0g\r\nD0102\r\nX\r\nOa\r\nLa\r\nT\r\nJ1\r\n\x1b$B\x1b(\r\n\r\n";
  g->Send(junk);
  g->Send("C" + std::string(MaxWireLine, 'z') + "\r\n");
  EXPECT_TRUE(g->WaitClosed(10s));
  ASSERT_TRUE(UsersOnHost(3));
  ASSERT_TRUE(a->WaitFor([&] { return a->client->lobby().users.size() == 3; }));
  EXPECT_TRUE(ThreadsSettleAt(3));

  ExpectSameEnds({a.get(), b.get()}, 1);
  StartGame({"host", "a", "b"});
  ExpectSameEnds({a.get(), b.get()}, 2);
}

// A full registry: the 65th connection is closed, and so is every one after
// it while the 64 stay; the players among them finish a game alike.
TEST_F(Fault, SixtyFourUsersAndASixtyFifth) {
  auto a = Join("a", 2);
  auto b = Join("b", 3);
  std::vector<std::unique_ptr<RawClient>> raw;
  // One at a time: the listen backlog is only 4 deep.
  for (int i = 3; i < MaxUsers; ++i) raw.push_back(LogIn("u" + std::to_string(i)));
  ASSERT_TRUE(UsersOnHost(MaxUsers));
  for (int i = 0; i < 3; ++i) {
    RawClient extra(port);
    extra.SendLine("Lextra");
    bool listed = false;
    while (auto l = extra.ReadLine()) listed = listed || *l == "Lhost";
    EXPECT_TRUE(extra.closed());
    EXPECT_FALSE(listed);
  }
  ASSERT_TRUE(ThreadsSettleAt(MaxUsers));

  for (Copy* c : {&host, a.get(), b.get()}) c->AutoPlay(true);
  StartGame({"host", "a", "b"});
  ExpectSameEnds({a.get(), b.get()}, 1);
  // The last watcher to get in saw the deal and the moves too.
  int deals = 0, moves = 0;
  while (auto l = raw.back()->ReadLine(500ms)) {
    deals += line::Kind(*l) == 'D';
    moves += line::IsMoveLine(line::Kind(*l));
  }
  EXPECT_EQ(deals, 1);
  EXPECT_GT(moves, 0);

  raw.clear();
  ASSERT_TRUE(ThreadsSettleAt(3));
  ASSERT_TRUE(UsersOnHost(3));
}

// Connections come and go one after the other, ending at every stage: the
// host keeps no thread, entry or user of any of them.
TEST_F(Fault, ConnectDisconnectChurn) {
  auto a = Join("a", 2);
  ASSERT_TRUE(ThreadsSettleAt(2));
  const int rounds = 1000 / kScale;
  int loggedIn = 0;
  for (int i = 0; i < rounds; ++i) {
    {
      RawClient c(port);
      ASSERT_TRUE(c.connected()) << i;
      switch (i % 4) {
        case 0:  // nothing at all
          break;
        case 1:  // half a login
          c.Send("Lchurn");
          break;
        case 2:  // a login, unread
          c.SendLine("Lchurn" + std::to_string(i));
          ++loggedIn;
          break;
        case 3:  // a login read through, a chat line
          c.SendLine("Lchurn" + std::to_string(i));
          ASSERT_TRUE(c.ReadLine().has_value());
          c.SendLine("Cbye");
          ++loggedIn;
          break;
      }
    }
    // Each one is gone before the next, so the backlog never fills.
    ASSERT_TRUE(ThreadsSettleAt(2)) << "round " << i;
  }
  EXPECT_EQ(host.registry.Count(), 2);
  ASSERT_TRUE(UsersOnHost(2));
  EXPECT_TRUE(a->WaitFor([&] { return a->client->lobby().users.size() == 2; }));
  // Half the churn logged in; a saw some of their chat and nobody stayed.
  EXPECT_GT(loggedIn, 0);
  auto late = Join("late", 9);
  a->On([&] { a->client->SendChat("after the churn"); });
  EXPECT_TRUE(late->WaitFor(
      [&] { return !late->chat.empty() && late->chat.back() == "a> after the churn"; }));
}

// A logged-in user stops reading while the others play and chat: it is
// dropped once it holds up too much, and the games never wait for it.
TEST_F(Fault, StoppedReaderWhileOthersPlayAndChat) {
  auto a = Join("a", 2);
  auto b = Join("b", 3);
  RawClient stalled(port);
  stalled.SetSmallReceiveBuffer();
  stalled.SendLine("Lstalled");  // and never reads again
  ASSERT_TRUE(UsersOnHost(4));
  auto talker = LogIn("talker");
  ASSERT_TRUE(UsersOnHost(5));
  for (Copy* c : {&host, a.get(), b.get()}) c->AutoPlay(true);

  // Steady chat, not a flood: the readers keep up, the stalled one does not.
  std::atomic<bool> stop{false};
  std::thread chat([&] {
    const std::string text(3000, 'z');
    while (!stop) {
      talker->SendLine("C" + text);
      std::this_thread::sleep_for(std::chrono::microseconds(2000 * kScale));
    }
  });
  // The talker watches the games; its lines must not pile up either.
  std::thread drain([&] {
    while (!stop) talker->ReadLine(50ms);
  });
  size_t games = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool dropped = false;
  while (!dropped && std::chrono::steady_clock::now() < deadline) {
    StartGame({"host", "a", "b"});
    ++games;
    if (!host.WaitFor([&] { return host.endDigests.size() == games; }, 20s)) {
      ADD_FAILURE() << "game " << games << " did not end";
      break;
    }
    dropped = host.On([&] {
      const auto& u = host.client->lobby().users;
      return std::find(u.begin(), u.end(), "stalled") == u.end();
    });
    std::this_thread::sleep_for(20ms);
  }
  stop = true;
  chat.join();
  drain.join();
  EXPECT_TRUE(dropped);
  ExpectSameEnds({a.get(), b.get()}, games);
  EXPECT_TRUE(a->WaitFor([&] { return a->client->lobby().users.size() == 4; }));
  talker.reset();
  EXPECT_TRUE(ThreadsSettleAt(3));
}

}  // namespace
}  // namespace karune::testing
