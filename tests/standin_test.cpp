// Stand-ins over loopback: a computer player that takes the seat of a player
// whose connection ended mid-game, and gives it back to a login with the
// handle. Every copy still connected must end the game in the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bot/StandIns.h"
#include "support/Copy.h"
#include "support/RawClient.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;
using Grace = std::optional<std::chrono::milliseconds>;

bot::BotSettings QuickStandIns() {
  bot::BotSettings s;
  s.strategy = bot::Strategy::Smart;
  s.smart.samples = 2;
  s.seed = 11;
  return s;
}

// The host "host" with players "a" and "b" (each its own copy), the host's
// stand-ins owned on its main thread. Test code that wants its own start
// hook (a raw peer in place of the computer player) sets rawStart.
class StandIn : public ::testing::Test {
 protected:
  void StartHost(Grace grace) {
    host.On([&] {
      standIns = std::make_unique<bot::StandIns>(host.main, QuickStandIns());
      standIns->onResult = [this](const std::string&, const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        standInResults.push_back(line);
      };
      StandInHooks hooks = standIns->Hooks(
          *host.client, grace, [this](const std::string& h, int, bool seated, bool returned) {
            notes.push_back((seated ? "seated " : returned ? "returned " : "left ") + h);
          });
      auto start = hooks.start;
      hooks.start = [this, start](const std::string& h) {
        ++starts;
        if (rawStart) {
          rawStart(h);
        } else {
          start(h);
        }
      };
      host.client->standIns = hooks;
    });
    ASSERT_EQ(host.Host("host"), 0) << host.lastError;
    port = host.port();
    ASSERT_EQ(a->Join("a", port), 0);
    ASSERT_EQ(b.Join("b", port), 0);
    ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 3; }));
  }
  void TearDown() override {
    // The stand-ins go on the thread that calls them, before the host does.
    host.On([&] { standIns.reset(); });
  }

  // A game of host, a and b; a leaves at once, before any move of its own.
  void StartGameWithoutA() {
    host.AutoPlay(true);
    b.AutoPlay(true);
    host.On([&] { host.client->StartGame({"host", "a", "b"}); });
    ASSERT_TRUE(a->WaitFor([&] { return a->game.gameRunning.load() != 0; }));
    a->On([&] { a->client->Disconnect(); });
    ASSERT_TRUE(a->WaitFor([&] { return !a->client->connected(); }));
  }
  std::vector<std::string> Seated() {
    return host.On([&] { return host.client->host()->StandInHandles(); });
  }
  bool HostHas(const std::string& handle) {
    return host.On([&] {
      type_ulist users;
      host.registry.Snapshot(users);
      return std::find(users.handle.begin(), users.handle.begin() + users.count, handle) !=
             users.handle.begin() + users.count;
    });
  }
  bool GameOver(Copy& c, size_t games = 1) {
    return c.WaitFor([&] { return c.endDigests.size() >= games; }, 60s);
  }
  // The host and every copy named have ended the game, all alike.
  void ExpectSameEnds(std::initializer_list<Copy*> copies) {
    ASSERT_TRUE(GameOver(host));
    for (Copy* c : copies) ASSERT_TRUE(GameOver(*c));
    const auto digests = host.On([&] { return host.endDigests; });
    for (Copy* c : copies) EXPECT_EQ(c->On([&] { return c->endDigests; }), digests);
  }

  Copy host{3};
  std::unique_ptr<Copy> a = std::make_unique<Copy>(4);
  Copy b{5};
  int port = 0;
  std::unique_ptr<bot::StandIns> standIns;  // host's main thread
  std::function<void(const std::string&)> rawStart;
  std::atomic<int> starts{0};
  std::vector<std::string> notes;  // host's main thread
  std::mutex mutex;
  std::vector<std::string> standInResults;  // under mutex
};

class StandInAfterGrace : public StandIn, public ::testing::WithParamInterface<int> {};

TEST_P(StandInAfterGrace, TakesTheSeatSaysSoAndLeavesAtTheEnd) {
  StartHost(std::chrono::milliseconds(GetParam()));
  StartGameWithoutA();
  ASSERT_NO_FATAL_FAILURE(ExpectSameEnds({&b}));
  EXPECT_EQ(starts.load(), 1);
  // The stand-in reads the game's end before its connection closes.
  ASSERT_TRUE(host.WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !standInResults.empty();
  }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(standInResults.size(), 1u);
    char digest[32];
    std::snprintf(digest, sizeof digest, "digest=%016llx",
                  static_cast<unsigned long long>(host.On([&] { return host.endDigests[0]; })));
    EXPECT_NE(standInResults[0].find(digest), std::string::npos) << standInResults[0];
  }
  // Said once, where every copy shows chat.
  const std::string said = std::string("a> ") + bot::StandInChatText;
  for (Copy* c : {&host, &b}) {
    const auto chat = c->On([&] { return c->chat; });
    EXPECT_EQ(std::count(chat.begin(), chat.end(), said), 1);
  }
  // Gone with its game, and not kept for the next.
  EXPECT_TRUE(host.WaitFor([&] { return standIns->threads() == 0; }));
  EXPECT_FALSE(HostHas("a"));
  EXPECT_TRUE(Seated().empty());
  EXPECT_EQ(host.On([&] { return notes; }), (std::vector<std::string>{"seated a", "left a"}));
  EXPECT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 2; }));
}

INSTANTIATE_TEST_SUITE_P(Grace, StandInAfterGrace, ::testing::Values(0, 100));

TEST_F(StandIn, OffTheGameWaits) {
  StartHost(std::nullopt);
  StartGameWithoutA();
  // The game comes to a's turn and stays there.
  ASSERT_TRUE(host.WaitFor([&] {
    const GameState& g = host.game;
    return g.gameRunning && (*g.players)[g.turn].name == "a";
  }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(starts.load(), 0);
  EXPECT_FALSE(HostHas("a"));
  EXPECT_TRUE(host.On([&] { return host.client->host()->GameInProgress(); }));
}

TEST_F(StandIn, PlayerBackWithinTheGraceGetsNoStandIn) {
  StartHost(30s);
  StartGameWithoutA();
  a = std::make_unique<Copy>(6);
  ASSERT_EQ(a->Join("a", port), 0);
  a->AutoPlay(true);
  ASSERT_NO_FATAL_FAILURE(ExpectSameEnds({a.get()}));
  EXPECT_EQ(starts.load(), 0);
}

TEST_F(StandIn, ReturningLoginTakesTheSeatBack) {
  StartHost(0ms);
  // The host's copy stops before it would move, so the stand-in is seated
  // in a game that cannot end before its player is back.
  host.AutoPlay(false);
  b.AutoPlay(true);
  host.On([&] { host.client->StartGame({"host", "a", "b"}); });
  ASSERT_TRUE(a->WaitFor([&] { return a->game.gameRunning.load() != 0; }));
  a->On([&] { a->client->Disconnect(); });
  ASSERT_TRUE(host.WaitFor([&] { return Seated() == std::vector<std::string>{"a"}; }));

  // Another handle that is taken still gets X; so does a stand-in for a
  // handle a human holds.
  RawClient other(port);
  other.SendLine("Lb");
  EXPECT_EQ(other.ReadLine(), "X");
  host.On([&] { standIns->Start("b", port); });
  EXPECT_TRUE(host.WaitFor([&] { return standIns->Find("b") == nullptr; }));
  EXPECT_TRUE(b.On([&] { return b.client->connected(); }));
  EXPECT_EQ(Seated(), std::vector<std::string>{"a"});

  a = std::make_unique<Copy>(7);
  ASSERT_EQ(a->Join("a", port), 0);
  ASSERT_TRUE(a->WaitFor([&] { return a->game.isPlayer != 0; }));
  EXPECT_TRUE(host.WaitFor([&] { return standIns->Find("a") == nullptr; }));
  EXPECT_TRUE(Seated().empty());
  for (Copy* c : {&host, a.get(), &b}) c->AutoPlay(true);
  ASSERT_NO_FATAL_FAILURE(ExpectSameEnds({a.get(), &b}));
  EXPECT_EQ(host.On([&] { return notes; }), (std::vector<std::string>{"seated a", "returned a"}));
  // The user list went through O and L: a is listed once.
  const auto users = host.Users();
  EXPECT_EQ(std::count(users.begin(), users.end(), "a"), 1);
}

// The stand-in's move and its player's login race: whichever the host takes
// first, every copy ends the game alike. A raw peer stands in, so that the
// move is sent exactly then.
class MoveInFlight : public StandIn, public ::testing::WithParamInterface<bool> {};

TEST_P(MoveInFlight, EveryCopyEndsAlike) {
  const bool moveFirst = GetParam();
  std::unique_ptr<RawClient> raw;
  rawStart = [&](const std::string& h) {
    raw = std::make_unique<RawClient>(port);
    raw->SendLine("L" + h);
  };
  StartHost(0ms);
  StartGameWithoutA();
  ASSERT_TRUE(host.WaitFor([&] { return Seated() == std::vector<std::string>{"a"}; }));
  // Its turn, on the host's copy too.
  std::optional<Move> move;
  ASSERT_TRUE(host.WaitFor([&] {
    const GameState& g = host.game;
    if (!g.gameRunning || (*g.players)[g.turn].name != "a") return false;
    move = g.LegalMoves().front();
    return true;
  }));
  const uint64_t before = host.Digest();
  a = std::make_unique<Copy>(8);
  if (moveFirst) {
    raw->SendLine(line::ForMove(*move));
    ASSERT_EQ(a->Join("a", port), 0);
  } else {
    ASSERT_EQ(a->Join("a", port), 0);
    ASSERT_TRUE(a->WaitFor([&] { return a->game.isPlayer != 0; }));
    raw->SendLine(line::ForMove(*move));
    // Too late: the host closes the stand-in's connection and relays nothing.
    EXPECT_TRUE(raw->WaitClosed());
    EXPECT_EQ(host.Digest(), before);
  }
  a->AutoPlay(true);
  ASSERT_NO_FATAL_FAILURE(ExpectSameEnds({a.get(), &b}));
}

INSTANTIATE_TEST_SUITE_P(Order, MoveInFlight, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MoveFirst" : "LoginFirst"; });

TEST_F(StandIn, HostLeavingWhileStandInsPlayEndsEveryConnection) {
  StartHost(0ms);
  host.AutoPlay(false);
  host.On([&] { host.client->StartGame({"host", "a", "b"}); });
  ASSERT_TRUE(b.WaitFor([&] { return b.game.gameRunning.load() != 0; }));
  a->On([&] { a->client->Disconnect(); });
  b.On([&] { b.client->Disconnect(); });
  ASSERT_TRUE(host.WaitFor([&] { return Seated().size() == 2; }));
  host.On([&] { host.client->Disconnect(); });
  EXPECT_TRUE(host.WaitFor([&] { return !host.client->connected(); }));
  // Their connections ended with the host's; their threads are joined.
  EXPECT_TRUE(host.WaitFor([&] { return standIns->threads() == 0; }));
  EXPECT_TRUE(b.WaitFor([&] { return !b.client->connected(); }));
}

TEST_F(StandIn, SeatedPlayerLoggingInBeforeTheHostAppliesTheDealPlays) {
  StartHost(std::nullopt);
  std::unique_ptr<Copy> c = std::make_unique<Copy>(9);
  // Seated but not here yet; it comes in while the host's own copy has not
  // applied the deal (its main thread is busy here).
  host.On([&] {
    host.client->StartGame({"host", "a", "b", "c"});
    ASSERT_EQ(c->Join("c", port), 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    type_ulist users;
    while (host.registry.Snapshot(users) < 4 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(users.count, 4);
  });
  for (Copy* p : {&host, a.get(), &b, c.get()}) p->AutoPlay(true);
  for (Copy* p : {&host, a.get(), &b, c.get()}) ASSERT_TRUE(GameOver(*p));
  const auto digests = host.On([&] { return host.endDigests; });
  for (Copy* p : {a.get(), &b, c.get()}) EXPECT_EQ(p->On([&] { return p->endDigests; }), digests);
}

}  // namespace
}  // namespace karune::testing
