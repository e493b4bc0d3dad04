// The end of a connection as the window tells it, 再接続 back into a running
// game, and おまかせ playing the player's own seat.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <cinttypes>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bot/BotThread.h"
#include "net/Catalogue.h"
#include "support/Deals.h"
#include "support/FakeHost.h"
#include "support/Window.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

QAction* Action(TForm1& form, const char* name) {
  return MainControls::Find<QAction>(form, name);
}

QMessageBox* EndMessage() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("EndMessage") && w->isVisible())
      return qobject_cast<QMessageBox*>(w);
  }
  return nullptr;
}

void CloseEndMessages() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("EndMessage")) w->close();
  }
  QTest::qWait(1);
}

QString LastChatLine(TForm1& form) {
  const QStringList lines = Ui(form).RichEdit1->toPlainText().split(QLatin1Char('\n'));
  return lines.isEmpty() ? QString() : lines.back();
}

bool AnyTurnHighlight(TForm1& form) {
  for (QLineEdit* f : form.seats.nameFields) {
    if (f->palette().color(QPalette::Base) == QColor::fromRgb(TurnLime)) return true;
  }
  return false;
}

// Three seats, "me" first, and a deal in code order: a game in progress.
void SendGame(FakeHost& host) {
  host.SendLine(line::Seat(0, 0, "me"));
  host.SendLine(line::Seat(1, 0, "b"));
  host.SendLine(line::Seat(2, 0, "c"));
  std::array<int, DeckSize> deck{};
  for (int k = 0; k < CardCount; ++k) deck[static_cast<size_t>(k)] = k;
  deck[CardCount] = JokerCode;
  host.SendLine(DealLine(deck));
}

// Every way a client's connection ends: the line in the chat log, a message
// box only where the user must act (a refused handle has the connection
// dialog's box), the turn gone, the menus back to not connected; then 再接続
// reaches the same host and starts from a clear board.
TEST(WindowEnd, EveryEndIsToldAndTheNextSessionStartsClear) {
  struct Case {
    const char* what;
    bool midGame;
    std::function<void(TForm1&, FakeHost&)> end;
    const char* says;
    bool box;
  } cases[] = {
      {"host closed mid-game", true, [](TForm1&, FakeHost& h) { h.ClosePeer(); },
       "ホストが接続を終えました", true},
      {"host closed between games", false, [](TForm1&, FakeHost& h) { h.ClosePeer(); },
       "ホストが接続を終えました", true},
      {"link reset mid-game", true, [](TForm1&, FakeHost& h) { h.ResetPeer(); },
       "ホストとの通信が途切れました", true},
      {"handle refused", false, [](TForm1&, FakeHost& h) { h.SendLine("X"); },
       "ハンドル名「me」は使われている", false},
      {"own disconnect mid-game", true,
       [](TForm1& f, FakeHost&) { Action(f, "MENU_DISCONNECT")->trigger(); }, "切断しました",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    auto form = MakeWindow();
    std::string error;
    ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(host.port())}, error),
              0);
    ASSERT_TRUE(host.Accept());
    ASSERT_EQ(host.ReadLine(), "Lme");
    EXPECT_FALSE(form->CanReconnect()) << "connected";
    if (c.midGame) {
      SendGame(host);
      ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 5000));
      ASSERT_TRUE(WaitShown(*form));
      EXPECT_TRUE(AnyTurnHighlight(*form));
    }
    const int handBefore = c.midGame ? OwnHand(*form).count : 0;
    c.end(*form, host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsConnected(); }, 5000));
    ASSERT_TRUE(WaitShown(*form));
    const QString said = LastChatLine(*form);
    EXPECT_TRUE(said.startsWith(QStringLiteral("※ "))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
    EXPECT_EQ(said.contains(QString::fromUtf8("この対局はここまでです")), c.midGame)
        << said.toStdString();
    EXPECT_EQ(EndMessage() != nullptr, c.box);
    EXPECT_FALSE(form->game.IsMyMove());
    EXPECT_FALSE(AnyTurnHighlight(*form));
    EXPECT_EQ(form->menuState(), MenuState::NotConnected);
    EXPECT_TRUE(Ui(*form).MENU_CONNECT->isEnabled());
    EXPECT_FALSE(Ui(*form).MENU_DISCONNECT->isEnabled());
    EXPECT_FALSE(Ui(*form).MENU_SCORE->isEnabled());
    EXPECT_TRUE(form->CanReconnect());
    // The table stays as it was, and nothing can be played on it.
    if (c.midGame) {
      ASSERT_TRUE(form->game.players);
      EXPECT_EQ(OwnHand(*form).count, handBefore);
      ClickButton(Ui(*form).Button1);
      EXPECT_FALSE(form->game.local.moveSent);
    }
    CloseEndMessages();

    Action(*form, "MENU_RECONNECT")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsConnecting(); }, 15000));
    ASSERT_TRUE(host.Accept()) << "再接続 did not connect";
    EXPECT_EQ(host.ReadLine(), "Lme");
    EXPECT_TRUE(form->IsConnected());
    EXPECT_FALSE(form->CanReconnect());
    ASSERT_TRUE(WaitShown(*form));
    EXPECT_FALSE(form->game.players) << "the last session's game is gone";
    EXPECT_EQ(Ui(*form).Edit7->text(), QString());
    EXPECT_EQ(Ui(*form).Image2->canvas().pixel(10, 10), HandGreen);
    EXPECT_FALSE(AnyTurnHighlight(*form));
    form.reset();
    CloseEndMessages();
  }
}

TEST(WindowEnd, AFailedReconnectSaysWhyAndCanBeTriedAgain) {
  int port = 0;
  auto form = MakeWindow();
  {
    FakeHost host;
    port = host.port();
    std::string error;
    ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(port)}, error), 0);
    ASSERT_TRUE(host.Accept());
    host.ClosePeer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsConnected(); }, 5000));
  }
  CloseEndMessages();
  // From the chat input too, by its shortcut.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Ui(*form).Edit6->setFocus();
  QTest::keyClick(Ui(*form).Edit6, Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsConnecting(); }, 15000));
  EXPECT_FALSE(form->IsConnected());
  EXPECT_TRUE(LastChatLine(*form).contains(QString::fromUtf8("再接続できませんでした")))
      << LastChatLine(*form).toStdString();
  EXPECT_NE(EndMessage(), nullptr);
  EXPECT_TRUE(form->CanReconnect());
  // A replay has the table: no connection meanwhile.
  form->SetReplaying(true);
  EXPECT_FALSE(form->CanReconnect());
  form->SetReplaying(false);
  EXPECT_TRUE(form->CanReconnect());
  CloseEndMessages();
}

std::unique_ptr<bot::BotThread> StartBot(bot::BotSettings s) {
  auto b = std::make_unique<bot::BotThread>(std::move(s));
  std::string error;
  EXPECT_EQ(b->StartAndWait(error), 0) << error;
  return b;
}

// A host bot seating "h", "b" and "me", and a client bot "b".
struct Table {
  explicit Table(uint32_t seed) {
    bot::BotSettings h;
    h.connect = {true, "h", "", "0"};
    h.start = {"h", "b", "me"};
    h.games = 1;
    h.seed = seed;
    h.smart.samples = 4;
    host = StartBot(h);
    port = host->On([&] { return host->player().connection().port(); });
    bot::BotSettings b;
    b.connect = {false, "b", "127.0.0.1", std::to_string(port)};
    b.strategy = bot::Strategy::Random;
    b.seed = seed + 1;
    other = StartBot(b);
  }
  std::string DigestWanted(bot::BotThread& b) {
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return b.On([&] { return b.player().gamesSeen(); }) == 1; }, 10000));
    const std::string r = b.On([&] { return b.player().results().front(); });
    return r.substr(r.find("digest="));
  }
  bool HostLists(const std::string& handle) {
    return host->On([&] {
      const auto& users = host->player().connection().lobby().users;
      return std::find(users.begin(), users.end(), handle) != users.end();
    });
  }
  std::unique_ptr<bot::BotThread> host, other;
  int port = 0;
};

std::string DigestText(uint64_t d) {
  char text[32];
  std::snprintf(text, sizeof text, "digest=%016" PRIx64, d);
  return text;
}

// A player drops mid-game, comes back with 再接続, is seated again by the
// replay and plays on to the end with the same digest as the others.
TEST(WindowEnd, ReconnectTakesTheSeatBackAndTheGameEndsAlike) {
  Table t(31);
  auto form = MakeWindow(22);
  std::vector<uint64_t> endDigests;
  form->game.onGameEnd = [&](const GameState& g) { endDigests.push_back(g.Digest()); };
  std::string error;
  ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(t.port)}, error), 0);
  RandomSource choice(7);
  int moves = 0, movesAfter = 0;
  bool dropped = false;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (endDigests.empty() && std::chrono::steady_clock::now() < deadline) {
    if (form->game.IsMyMove() && !form->view.busy()) {
      if (moves == 2 && !dropped) {
        dropped = true;
        Action(*form, "MENU_DISCONNECT")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsConnected(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !t.HostLists("me"); }, 5000));
        EXPECT_TRUE(form->CanReconnect());
        Action(*form, "MENU_RECONNECT")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsConnecting(); }, 15000));
        ASSERT_TRUE(form->IsConnected());
        // The whole replay first: a move made from a state it has not
        // reached yet would be the host's to drop. The game waits for this
        // seat meanwhile, so the host's own copy stands still.
        const uint64_t live = t.host->On([&] { return t.host->player().game().Digest(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.Digest() == live; }, 10000));
        ASSERT_TRUE(WaitShown(*form));
        ASSERT_TRUE(form->game.IsMyMove());
        continue;
      }
      const std::vector<Move> legal = form->game.LegalMoves();
      MakeMove(*form, legal[static_cast<size_t>(choice.Next()) % legal.size()]);
      ASSERT_TRUE(form->game.local.moveSent);
      ++moves;
      if (dropped) ++movesAfter;
    }
    QTest::qWait(1);
  }
  ASSERT_TRUE(dropped);
  ASSERT_EQ(endDigests.size(), 1u) << "the game did not end";
  EXPECT_GT(movesAfter, 0) << "the seat was not taken back";
  EXPECT_EQ(t.DigestWanted(*t.host), DigestText(endDigests[0]));
  EXPECT_EQ(t.DigestWanted(*t.other), DigestText(endDigests[0]));
  // The host bot closes after its one game: told like any host's end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsConnected(); }, 5000));
  EXPECT_TRUE(LastChatLine(*form).contains(QString::fromUtf8("ホストが接続を終えました")));
  form.reset();
  CloseEndMessages();
}

// おまかせ from its shortcut plays legal moves after the pause, stops when
// taken back, and the idle setting turns it on again; the game then ends
// with every copy's digest alike.
TEST(WindowEnd, AutoPlayPlaysStopsAndComesOnWhenIdle) {
  Table t(41);
  auto form = MakeWindow(23);
  form->SetAutoPlayDelay(30ms);
  std::vector<uint64_t> endDigests;
  form->game.onGameEnd = [&](const GameState& g) { endDigests.push_back(g.Digest()); };
  QAction* autoItem = Action(*form, "MENU_AUTO");
  QLabel* mark = MainControls::Find<QLabel>(*form, "AutoPlayMark");
  EXPECT_TRUE(mark->isHidden());
  // The shortcut works from the chat input, where the keyboard mostly is.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Ui(*form).Edit6->setFocus();
  QTest::keyClick(Ui(*form).Edit6, Qt::Key_M, Qt::ControlModifier);
  ASSERT_TRUE(form->autoPlay());
  EXPECT_TRUE(autoItem->isChecked());
  EXPECT_FALSE(mark->isHidden());
  EXPECT_EQ(mark->text(), QString::fromUtf8("おまかせ中"));

  std::string error;
  ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(t.port)}, error), 0);
  int autoMoves = 0;
  bool wasMyMove = false, stopped = false, idleOn = false;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (endDigests.empty() && std::chrono::steady_clock::now() < deadline) {
    const bool mine = form->game.IsMyMove();
    if (wasMyMove && !mine && form->autoPlay()) ++autoMoves;
    wasMyMove = mine;
    if (mine && !form->view.busy() && autoMoves == 3 && !stopped) {
      stopped = true;
      autoItem->trigger();
      EXPECT_FALSE(form->autoPlay());
      EXPECT_TRUE(mark->isHidden());
      QTest::qWait(300);
      EXPECT_TRUE(form->game.IsMyMove()) << "a move was made after おまかせ was taken back";
      form->SetIdleAutoPlay(1);
      ASSERT_TRUE(QTest::qWaitFor([&] { return form->autoPlay(); }, 3000));
      idleOn = true;
      EXPECT_TRUE(LastChatLine(*form).contains(QString::fromUtf8("おまかせにしました")));
      EXPECT_TRUE(autoItem->isChecked());
      wasMyMove = form->game.IsMyMove();
    }
    QTest::qWait(1);
  }
  ASSERT_EQ(endDigests.size(), 1u) << "the game did not end";
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(idleOn);
  EXPECT_GE(autoMoves, 3);
  EXPECT_EQ(t.DigestWanted(*t.host), DigestText(endDigests[0]));
  EXPECT_EQ(t.DigestWanted(*t.other), DigestText(endDigests[0]));
  form.reset();
  CloseEndMessages();
}

}  // namespace
}  // namespace karune::testing
