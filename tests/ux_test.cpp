// A whole game against two computer players, played from the keyboard only,
// as a user who never touches the mouse would: F3 starts it, Esc gives the
// hand the keys, arrows choose, Enter plays, J plays with the joker, P passes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <cinttypes>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bot/BotThread.h"
#include "host/Hostunit.h"
#include "net/Catalogue.h"
#include "support/Bots.h"
#include "support/Window.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

// Every line of the chat log, first to last: chat, notices and the game's
// own event lines alike.
std::vector<QString> ChatLogLines(TForm1& form) {
  std::vector<QString> lines;
  const QTextDocument* doc = Ui(form).RichEdit1->document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) lines.push_back(b.text());
  return lines;
}

// The lines the window writes for game events, set apart from chat by
// their mark.
std::vector<QString> EventLogLines(TForm1& form) {
  std::vector<QString> events;
  for (const QString& l : ChatLogLines(form)) {
    if (l.startsWith(TForm1::EventMark())) events.push_back(l);
  }
  return events;
}

// A key pressed on the window: it goes where the keyboard focus is.
void Key(TForm1& form, Qt::Key key) {
  QTest::keyClick(form.windowHandle(), key);
}

// The move by keys alone: to the hand, Home, Right to the card, then Enter
// (or J with the joker); P to pass.
void KeyMove(TForm1& form, const Move& m) {
  if (QApplication::focusWidget() != Ui(form).Image2) Key(form, Qt::Key_Escape);
  if (m.kind == Move::Pass) {
    Key(form, Qt::Key_P);
    return;
  }
  Key(form, Qt::Key_Home);
  const int index = OwnHand(form).Find(m.card);
  for (int i = 0; i < index; ++i) Key(form, Qt::Key_Right);
  Key(form, m.kind == Move::Joker ? Qt::Key_J : Qt::Key_Return);
}

TEST(Ux, AWholeGameFromTheKeyboard) {
  auto form = MakeWindow(23);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  std::vector<uint64_t> endDigests;
  form->game.onGameEnd = [&](const GameState& g) { endDigests.push_back(g.Digest()); };
  std::string error;
  ASSERT_EQ(form->ConnectAndWait({true, "me", "", "0"}, error), 0);
  const int port = form->connection()->port();
  auto b1 = RandomBot("bot1", port, 7);
  auto b2 = RandomBot("bot2", port, 8);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ui(*form).ListBox1->count() == 3; }, 5000));
  int applied = 0;
  form->afterGameLine = [&](char) { ++applied; };

  Key(*form, Qt::Key_F3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 10000));
  // A varied game: the first fitting move, a joker play whenever one fits,
  // and now and then a pass.
  RandomSource choice(13);
  int moves = 0;
  std::set<Move::Kind> kinds;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (endDigests.empty() && std::chrono::steady_clock::now() < deadline) {
    if (form->game.IsMyMove() && !form->view.busy()) {
      const std::vector<Move> legal = form->game.LegalMoves();
      Move m = legal.front();
      for (const Move& l : legal)
        if (l.kind == Move::Joker) m = l;
      if (choice.Next() % 5 == 0 && (*form->game.players)[form->game.ownSeat].passes < 3)
        m = legal.back();
      const int before = applied;
      KeyMove(*form, m);
      // The move may already be back from the host while the keys were handled.
      ASSERT_TRUE(form->game.local.moveSent || applied > before)
          << "the keys did not make the move, kind " << int(m.kind) << " card " << m.card;
      kinds.insert(m.kind);
      ++moves;
    }
    QTest::qWait(1);
  }
  ASSERT_EQ(endDigests.size(), 1u) << "the game did not end";
  EXPECT_GT(moves, 0);
  EXPECT_EQ(kinds.count(Move::Play) + kinds.count(Move::Pass), 2u) << "plays and passes by key";
  ASSERT_TRUE(WaitShown(*form));

  // Every seat has its rank shown: the winner's and the places after it.
  std::set<QString> ranks;
  for (QLabel* l : form->seats.rankLabels) {
    if (!l->isHidden()) ranks.insert(l->text());
  }
  EXPECT_EQ(ranks, (std::set<QString>{QString::fromUtf8("優勝"), QString::fromUtf8("2位"),
                                      QString::fromUtf8("3位")}));

  // The host's record, played again on a copy of its own, ends where ours did.
  const std::string hostLog = form->connection()->host()->LastGameLog();
  ASSERT_FALSE(hostLog.empty());
  NullPresentation quiet;
  GameState replay(quiet);
  uint64_t replayed = 0;
  replay.onGameEnd = [&](const GameState& g) { replayed = g.Digest(); };
  for (size_t at = 0; at < hostLog.size();) {
    const size_t end = hostLog.find("\r\n", at);
    line::ApplyGameLine(replay, hostLog.substr(at, end - at));
    at = end + 2;
  }
  // The log's last line is the one that ended the game, kept as it came.
  EXPECT_EQ(replayed, endDigests[0]) << "the host's record ends elsewhere";

  char want[32];
  std::snprintf(want, sizeof want, "digest=%016" PRIx64, endDigests[0]);
  for (auto* b : {b1.get(), b2.get()}) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->On([&] { return b->player().gamesSeen(); }) == 1; },
                                10000));
    const std::string result = b->On([&] { return b->player().results().front(); });
    EXPECT_NE(result.find(want), std::string::npos) << result << " vs " << want;
  }
  // The event log tells the game as the host's record has it: one line a
  // pass and a joker play, one a seat leaving the game, its start and end.
  std::map<char, int> lines;
  for (size_t at = 0; at < hostLog.size(); at = hostLog.find("\r\n", at) + 2) ++lines[hostLog[at]];
  const std::vector<QString> events = EventLogLines(*form);
  const auto count = [&](const char* part) {
    return std::count_if(events.begin(), events.end(),
                         [&](const QString& e) { return e.contains(QString::fromUtf8(part)); });
  };
  EXPECT_EQ(count("ゲーム開始"), 1);
  EXPECT_EQ(count("ゲーム終了"), 1);
  EXPECT_EQ(count("がパス"), lines['P'] - count("失格 "));
  EXPECT_EQ(count("がジョーカーで"), lines['J']);
  EXPECT_EQ(count("があがり") + count("が最後に残り") + count("回目のパスで失格"), 3);
  b1.reset();
  b2.reset();
}

}  // namespace
}  // namespace karune::testing
