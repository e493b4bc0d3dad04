// Whole games in a real main window over loopback, and closing the window
// while a move is being shown.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cinttypes>
#include <memory>
#include <string>
#include <vector>

#include "bot/BotThread.h"
#include "net/Catalogue.h"
#include "support/Bots.h"
#include "support/Deals.h"
#include "support/FakeHost.h"
#include "support/Window.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

// Drives a real main window through games over loopback connections and checks both what it shows
// and what state it ends in. In the first test the window hosts two bots and plays random legal
// moves until the game ends, then its digest is compared with theirs. In the second a scripted
// host sends the lines, and the window is closed in the middle of showing the deal. Both rely on
// Qt's waiting helpers to keep the event loop running, and set their callbacks before the lines
// that trigger them are sent.
TEST(WindowGame, AWholeGameAgainstTwoComputerPlayers) {
  auto form = MakeWindow(21);
  std::vector<uint64_t> endDigests;
  // The list is also the play loop's end signal, and its size shows afterwards that the game ended
  // exactly once.
  form->game.onGameEnd = [&](const GameState& g) { endDigests.push_back(g.Digest()); };
  std::string error;
  ASSERT_EQ(form->ConnectAndWait({true, "me", "", "0"}, error), 0);
  // The window was given port "0", so the bots need the real number from the connection.
  const int port = form->connection()->port();
  auto b1 = RandomBot("bot1", port, 3);
  auto b2 = RandomBot("bot2", port, 4);
  // Starting waits until three handles are listed: the window's own and the two bots'.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ui(*form).ListBox1->count() == 3; }, 5000));

  Ui(*form).MENU_START->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 10000));
  RandomSource choice(9);
  int moves = 0;
  // Bounds a stalled game: the loop gives up after 90 seconds and the digest count below then
  // fails.
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (endDigests.empty() && std::chrono::steady_clock::now() < deadline) {
    // Having the turn is not enough; the previous move may still be on show, so the loop also
    // waits for the view to be idle.
    if (form->game.IsMyMove() && !form->view.busy()) {
      const std::vector<Move> legal = form->game.LegalMoves();
      // The remainder keeps the index in range: a draw of 13 with 5 legal moves picks index 3.
      const Move m = legal[static_cast<size_t>(choice.Next()) % legal.size()];
      MakeMove(*form, m);
      ASSERT_TRUE(form->game.local.moveSent)
          << "the window refused a legal move, kind " << int(m.kind) << " card " << m.card;
      ++moves;
    }
    // Runs the event loop between looks; without it the window's timers and queued events would
    // stand still.
    QTest::qWait(1);
  }
  ASSERT_EQ(endDigests.size(), 1u) << "the game did not end";
  EXPECT_GT(moves, 0);
  // The log told the game from its start to its end, and the turn cue is gone.
  ASSERT_TRUE(WaitShown(*form));
  std::vector<QString> told;
  for (QTextBlock b = Ui(*form).RichEdit1->document()->begin(); b.isValid(); b = b.next())
    if (b.text().startsWith(TForm1::EventMark())) told.push_back(b.text());
  const auto count = [&](const char* what) {
    return std::count_if(told.begin(), told.end(),
                         [&](const QString& t) { return t.contains(QString::fromUtf8(what)); });
  };
  EXPECT_EQ(count("ゲーム開始"), 1);
  ASSERT_FALSE(told.empty());
  EXPECT_TRUE(told.back().startsWith(QString::fromUtf8("◆ ゲーム終了: 優勝 ")))
      << told.back().toStdString();
  // The three phrases are the ways a seat's game can end, so their counts add up to the number of
  // seats, for example 1 + 1 + 1.
  EXPECT_EQ(count("があがり") + count("回目のパスで失格") + count("が最後に残り"), 3)
      << "one rank a player";
  EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("TurnStatus"))->text().isEmpty());
  for (QWidget* w : form->seats.seatPanels)
    EXPECT_FALSE(static_cast<BevelPanel*>(w)->frame().isValid()) << "a seat still framed";
  EXPECT_EQ(form->connection()->menuState(), MenuState::HostIdle) << "the host's game was released";

  char want[32];
  // Padded to 16 digits, so a digest of 0x2a ends in "000000000000002a". With the seven characters
  // before it and the terminator that is 24 bytes, within the buffer.
  std::snprintf(want, sizeof want, "digest=%016" PRIx64, endDigests[0]);
  for (auto* b : {b1.get(), b2.get()}) {
    // A bot may see the end later than the window does, and front() needs a result to be there, so
    // the count is waited for first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->On([&] { return b->player().gamesSeen(); }) == 1; },
                                10000));
    const std::string result = b->On([&] { return b->player().results().front(); });
    EXPECT_NE(result.find(want), std::string::npos) << result << " vs " << want;
  }
  b1.reset();
  b2.reset();
}

// The window closes while the deal's sevens are being shown: the steps
// still queued are dropped, the reader waiting on them goes on, later lines
// are applied without drawing, and the window then goes away cleanly.
TEST(WindowGame, ClosingDuringAPauseLetsTheHandlerFinishSafely) {
  // Declared before the window so that it outlives it, also when an assertion leaves the test
  // early.
  FakeHost host;
  auto form = MakeWindow();
  form->mainThread.SetStepLength(55ms);  // real pauses: the deal takes seconds
  int applied = 0;
  form->afterGameLine = [&](char) { ++applied; };
  std::string error;
  ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(host.port())}, error),
            0);
  ASSERT_TRUE(host.Accept());
  ASSERT_EQ(host.ReadLine(), "Lme");

  host.SendLine(line::Seat(0, 0, "me"));
  host.SendLine(line::Seat(1, 0, "b"));
  host.SendLine(line::Seat(2, 0, "c"));
  std::vector<int> deck;
  for (int c = 0; c < CardCount; ++c) deck.push_back(c);
  deck.push_back(JokerCode);
  std::array<int, DeckSize> codes{};
  std::copy(deck.begin(), deck.end(), codes.begin());
  bool closedInPause = false;
  QImage tableAtClose;
  std::vector<QImage> tokensAtClose;
  long stepsAtClose = -1;
  // Armed before the deal is sent. At 55 ms a step, 300 ms leaves room for about five steps, so
  // the close should land while the deal is still being shown.
  QTimer::singleShot(300, form.get(), [&] {
    // Read before close(), which ends the playing.
    closedInPause = form->mainThread.playing();
    form->close();
    // The pictures and the step count are taken in the same callback as the close, so that
    // anything drawn later shows up as a difference.
    tableAtClose = Ui(*form).Image1->canvas().copy();
    for (ImageView* v : form->seats.tokenImages) tokensAtClose.push_back(v->canvas().copy());
    stepsAtClose = form->mainThread.stepsTaken();
  });
  host.SendLine(DealLine(codes));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->isHidden(); }, 5000));
  EXPECT_TRUE(closedInPause);
  EXPECT_FALSE(form->mainThread.playing());
  // The bound is 76 steps, about 4.2 seconds at this step length, far more than fit before the
  // close.
  EXPECT_LT(form->mainThread.stepsTaken(), 4 * 19) << "the sevens' pauses were cut short";
  // The game goes on arriving after the close: the reader was let go.
  const int turn = form->game.turn;
  host.SendLine(line::Pass());
  // Five lines: three seats, the deal and this pass.
  ASSERT_TRUE(QTest::qWaitFor([&] { return applied >= 5; }, 5000));
  EXPECT_NE(form->game.turn, turn);
  // Leaves time for nearly two more steps, so a step still queued by mistake would show in the
  // checks below.
  QTest::qWait(100);
  EXPECT_EQ(Ui(*form).Image1->canvas(), tableAtClose) << "the sevens left were not drawn";
  for (size_t p = 0; p < tokensAtClose.size(); ++p)
    EXPECT_EQ(form->seats.tokenImages[p]->canvas(), tokensAtClose[p]) << "the pass was not drawn";
  EXPECT_EQ(form->mainThread.stepsTaken(), stepsAtClose);
  // More lines are on their way while the window goes away.
  for (int i = 0; i < 6; ++i) host.SendLine(line::Pass());
  form.reset();
  // "Lme" was the only line read from the window so far, so this also shows that it sent nothing
  // more.
  EXPECT_FALSE(host.ReadLine(2s).has_value()) << "the connection was closed";
}

}  // namespace
}  // namespace karune::testing
