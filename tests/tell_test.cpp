// What the window tells of the game: the event lines in the chat log, in
// step with the table; the turn cue on every seat; the questions before a
// step that cannot be taken back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "bot/Bot.h"
#include "net/Catalogue.h"
#include "net/Sjis.h"
#include "support/Deals.h"
#include "support/FakeHost.h"
#include "support/Window.h"
#include "table/Style.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

QString U(const char* s) {
  return QString::fromUtf8(s);
}

// A copy logged in at a bare host that sends what the test gives it.
class Telling : public ::testing::Test {
 protected:
  void SetUp() override {
    form = MakeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->afterGameLine = [this](char) { ++applied; };
    std::string error;
    ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(host.port())}, error),
              0);
    ASSERT_TRUE(host.Accept());
    ASSERT_EQ(host.ReadLine(), "Lme");
  }
  void TearDown() override { form.reset(); }

  void Relay(const std::string& l) {
    const int before = applied;
    host.SendLine(l);
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied > before; }, 10000)) << l;
    ASSERT_TRUE(WaitShown(*form)) << l;
  }
  void RelayAll(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) Relay(l);
  }
  // Lobby lines change no game: wait for their log line instead.
  void Lobby(const std::string& l, int lines) {
    host.SendLine(l);
    ASSERT_TRUE(QTest::qWaitFor([&] { return EventLines().size() >= size_t(lines); }, 5000)) << l;
  }
  void Seat(const std::vector<std::string>& handles, const std::vector<std::vector<int>>& hands,
            const std::vector<int>& scores = {}) {
    for (size_t i = 0; i < handles.size(); ++i)
      host.SendLine(line::Seat(static_cast<int>(i), scores.empty() ? 0 : scores[i], handles[i]));
    host.SendLine(DealLine(DeckFromHands(hands)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 10000));
    ASSERT_TRUE(WaitShown(*form));
  }

  std::vector<QString> EventLines() const {
    std::vector<QString> v;
    for (QTextBlock b = Ui(*form).RichEdit1->document()->begin(); b.isValid(); b = b.next())
      if (b.text().startsWith(TForm1::EventMark())) v.push_back(b.text());
    return v;
  }
  QString LastLine() const { return Ui(*form).RichEdit1->document()->lastBlock().text(); }
  static QColor ColourOf(const QTextBlock& b) {
    return b.begin().fragment().charFormat().foreground().color();
  }

  // The panels that are framed, by display position.
  std::vector<int> Framed() const {
    std::vector<int> v;
    for (int p = 0; p < MaxSeats; ++p) {
      auto* panel = qobject_cast<BevelPanel*>(form->seats.seatPanels[static_cast<size_t>(p)]);
      if (panel && panel->frame().isValid()) v.push_back(p);
    }
    return v;
  }
  QString TurnStatus() const {
    return form->findChild<QLabel*>(QStringLiteral("TurnStatus"))->text();
  }

  FakeHost host;
  std::unique_ptr<TForm1> form;
  int applied = 0;
};

// a: clubs but the king, the diamond ten, the joker. b: diamonds but the
// ten, the club king. c: hearts. d: spades. This copy watches.
const std::vector<std::vector<int>> kFourHands = {Concat({Range(0, 11), {22, JokerCode}}),
                                                  Concat({Range(13, 21), {23, 24, 25, 12}}),
                                                  Range(26, 38), Range(39, 51)};
const std::vector<std::string> kFourGame = {
    "T20", "P",   "T46", "J2122", "T23", "P",   "T47", "T07", "T24", "P",   "T48", "T08", "T25",
    "P",   "T49", "T09", "T13",   "T50", "T10", "T14", "T51", "T11", "T15", "T39", "T05", "T16",
    "T40", "T04", "T17", "T41",   "T03", "T18", "T42", "T02", "T12", "T43", "T00", "T44"};

TEST_F(Telling, AGameIsLoggedLineByLineApartFromTheChat) {
  host.SendLine(line::Login("a"));
  Lobby(line::Login("me"), 1);
  Lobby(line::Login("c"), 2);
  host.SendLine(line::RelayedChat("c", "hi"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return LastLine() == U("c> hi"); }, 5000));
  Seat({"a", "b", "c", "d"}, kFourHands, {100, -20, 0, 30});
  RelayAll(kFourGame);
  EXPECT_FALSE(form->game.gameRunning);
  host.SendLine(line::RelayedChat("c", "gg"));  // plain again after the coloured lines
  ASSERT_TRUE(QTest::qWaitFor([&] { return LastLine() == U("c> gg"); }, 5000));
  Lobby(line::Left("c"), 13);

  const std::vector<QString> want = {
      U("◆ 入室しました（2 人: a、me）"),
      U("◆ c が入室しました"),
      U("◆ ゲーム開始　席順: a → b → c → d（最初は b）"),
      U("◆ c がパス（残り 2 回）"),
      U("◆ a がジョーカーで ♦10 を出し、b の ♦9 を出させました"),
      U("◆ c がパス（残り 1 回）"),
      U("◆ c がパス（残り 0 回、次のパスで失格）"),
      U("◆ c は 4 回目のパスで失格 4位（-50 点）"),
      U("◆ b があがり 優勝（+50 点）"),
      U("◆ d があがり 2位（+10 点）"),
      U("◆ a が最後に残り 3位（-10 点）"),
      U("◆ ゲーム終了: 優勝 b +50（計 30）、2位 d +10（計 40）、3位 a -10（計 90）、"
        "4位 c -50（計 -50）"),
      U("◆ c が退室しました"),
  };
  EXPECT_EQ(EventLines(), want);

  // Marked by colour as well; the chat keeps the log's own.
  const QColor chat = Ui(*form).RichEdit1->palette().color(QPalette::Text);
  for (QTextBlock b = Ui(*form).RichEdit1->document()->begin(); b.isValid(); b = b.next()) {
    const bool event = b.text().startsWith(TForm1::EventMark());
    const QColor c = ColourOf(b);
    if (event) {
      EXPECT_NE(c, chat) << b.text().toStdString();
    } else {
      EXPECT_TRUE(!b.begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush))
          << b.text().toStdString();
    }
  }
  // Nothing of it went to the host.
  EXPECT_FALSE(host.ReadLine(100ms).has_value());
}

// The joker's line shows once the joker is on the table: not during the
// pause that shows the player's raised cards, but during the one that shows
// the forced card leaving its holder.
TEST_F(Telling, AnEventLineShowsWithItsPartOfTheTable) {
  host.SendLine(line::Login("me"));
  Seat({"a", "b", "c", "d"}, kFourHands);
  RelayAll({"T20", "P", "T46"});
  std::vector<QString> atPauses;
  form->mainThread.onPause = [&] { atPauses.push_back(LastLine()); };
  Relay("J2122");
  form->mainThread.onPause = nullptr;
  ASSERT_EQ(atPauses.size(), 2u);
  EXPECT_FALSE(atPauses[0].contains(U("ジョーカー"))) << atPauses[0].toStdString();
  EXPECT_TRUE(atPauses[1].contains(U("ジョーカー"))) << atPauses[1].toStdString();
}

// A client hears of a stand-in only from what it says once seated: that
// seat is marked in the user list and logged, until its connection ends.
// The same words from anyone else, or outside a game, mark nobody.
TEST_F(Telling, AClientMarksTheSeatWhoseStandInSaysSo) {
  const std::string says = bot::StandInChatText;
  const auto listed = [&] {
    std::vector<QString> v;
    for (int i = 0; i < Ui(*form).ListBox1->count(); ++i)
      v.push_back(Ui(*form).ListBox1->item(i)->text());
    return v;
  };
  for (const char* h : {"a", "me", "b", "c", "d"}) host.SendLine(line::Login(h));
  Lobby(line::Login("x"), 5);
  // The bare host sends wire bytes: chat in its ISO-2022-JP form.
  const auto chat = [&](const char* from, const std::string& sjis) {
    host.SendLine(SjisToJis(line::RelayedChat(from, sjis)));
  };
  chat("c", says);  // no game yet
  Seat({"a", "b", "c", "d"}, kFourHands);
  chat("x", says);                       // not seated
  chat("c", says + "\x82\xc5\x82\xb7");  // more than the words
  host.SendLine(line::Left("c"));
  host.SendLine(line::Login("c"));
  chat("c", says);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->IsStandIn("c"); }, 5000));
  EXPECT_FALSE(form->IsStandIn("x"));
  EXPECT_EQ(EventLines().back(), U("◆ コンピューター が c の席に代わりに着きました"));
  EXPECT_EQ(listed(),
            (std::vector<QString>{U("a"), U("me"), U("b"), U("d"), U("x"), U("c（代打ち）")}));
  // Its player takes the seat back: the stand-in's connection ends first.
  Lobby(line::Left("c"), 10);
  EXPECT_FALSE(form->IsStandIn("c"));
  host.SendLine(line::Login("c"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 6; }, 5000));
  EXPECT_EQ(listed().back(), U("c"));
}

TEST_F(Telling, TheSeatToMoveIsFramedAndTheStatusSaysWhose) {
  // me (seat 1) holds the seven of diamonds and moves first; c is at seat 2.
  const std::vector<std::vector<int>> hands = {Concat({Range(35, 51), {JokerCode}}),
                                               Concat({{19}, Range(0, 12), Range(13, 16)}),
                                               Concat({Range(17, 18), Range(20, 34)})};
  Seat({"a", "me", "c"}, hands);
  const struct {
    const char* line;
    std::vector<int> framed;  // by position: me 0, c 1, a 2
    const char* status;
  } steps[] = {
      {nullptr, {0}, "あなたの番です"},
      {"P", {1}, "c の番です"},
      {"P", {2}, "a の番です"},
      {"P", {0}, "あなたの番です"},
      {"E", {}, ""},
  };
  for (const auto& s : steps) {
    if (s.line) Relay(s.line);
    EXPECT_EQ(Framed(), s.framed) << (s.line ? s.line : "deal");
    EXPECT_EQ(TurnStatus(), U(s.status)) << (s.line ? s.line : "deal");
    for (int p = 0; p < MaxSeats; ++p) {
      const QColor base =
          form->seats.nameFields[static_cast<size_t>(p)]->palette().color(QPalette::Base);
      const bool lime = base == QColor::fromRgb(TurnLime);
      EXPECT_EQ(lime, s.framed.size() == 1 && s.framed[0] == p) << p;
    }
  }
}

// me at seat 0 holds the seven of diamonds (so it moves first) and the joker.
const std::vector<std::vector<int>> kMeFirst = {
    Concat({{19, JokerCode}, Range(0, 12), Range(13, 15)}), Concat({Range(16, 18), Range(20, 34)}),
    Range(35, 51)};

// Answers the next question the window asks, once it is open.
class Answerer {
 public:
  Answerer(bool yes, bool tick, std::function<void()> whileOpen = nullptr)
      : yes_(yes), tick_(tick), whileOpen_(std::move(whileOpen)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  bool shown = false;
  QString text;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || shown) return;
    shown = true;
    text = box->text();
    timer_.stop();
    if (whileOpen_) whileOpen_();
    if (tick_) box->checkBox()->setChecked(true);
    box->button(yes_ ? QMessageBox::Yes : QMessageBox::No)->click();
  }
  bool yes_, tick_;
  std::function<void()> whileOpen_;
  QTimer timer_;
};

enum class Ask { FourthPass, Disconnect, Close, Stop };

struct Question {
  Ask ask;
  bool ConfirmSettings::*field;
  const char* text;  // the start of the question
  bool off;          // turned off in the settings
};

// Printed by what it asks, not by its bytes (a member pointer's differ from
// run to run).
void PrintTo(const Question& q, std::ostream* os) {
  *os << static_cast<int>(q.ask) << (q.off ? " turned off" : " asked");
}

class Questions : public Telling, public ::testing::WithParamInterface<Question> {
 protected:
  // me at seat 0 holds the seven of diamonds; after three rounds of passes
  // the next pass is its fourth.
  void AtTheFourthPass() {
    Seat({"me", "b", "c"}, kMeFirst);
    RelayAll({"P", "P", "P", "P", "P", "P", "P", "P", "P"});
    ASSERT_EQ((*form->game.players)[0].passes, 3);
    ASSERT_TRUE(form->game.IsMyMove());
  }
  // Whether the step was taken: a line sent, the connection shut, the window closed.
  bool Act(Ask a) {
    switch (a) {
      case Ask::FourthPass:
        ClickButton(Ui(*form).Button1);
        return host.ReadLine(300ms) == "P";
      case Ask::Stop:
        form->MENU_STOPClick();
        return host.ReadLine(300ms) == "E";
      case Ask::Disconnect:
        form->MENU_DISCONNECTClick();
        return QTest::qWaitFor([&] { return !form->IsConnected(); }, 1000);
      case Ask::Close:
        form->close();
        return form->isHidden();
    }
    return false;
  }
};

TEST_P(Questions, AreAskedHonouredAndSkippedWhenTurnedOff) {
  const Question& q = GetParam();
  AtTheFourthPass();
  std::vector<ConfirmSettings> saved;
  form->dialogs.confirmSettingsChanged = [&](const ConfirmSettings& s) { saved.push_back(s); };
  form->confirmSettings = {};
  if (q.off) {
    form->confirmSettings.*q.field = false;
    Answerer none(true, false);
    EXPECT_TRUE(Act(q.ask)) << "taken without a question";
    EXPECT_FALSE(none.shown);
    return;
  }
  {
    Answerer no(false, true);
    EXPECT_FALSE(Act(q.ask)) << "answered no";
    ASSERT_TRUE(no.shown);
    // The box breaks its text into lines between phrases.
    EXPECT_TRUE(QString(no.text).remove(QLatin1Char('\n')).startsWith(U(q.text)))
        << no.text.toStdString();
  }
  EXPECT_TRUE(form->confirmSettings.*q.field) << "a tick with no keeps asking";
  EXPECT_TRUE(saved.empty());
  {
    Answerer yes(true, true);
    EXPECT_TRUE(Act(q.ask)) << "answered yes";
    EXPECT_TRUE(yes.shown);
  }
  // Ticked with yes: not asked again, and kept.
  EXPECT_FALSE(form->confirmSettings.*q.field);
  ASSERT_EQ(saved.size(), 1u);
  ConfirmSettings rest = saved[0];
  rest.*q.field = true;
  EXPECT_EQ(rest, ConfirmSettings{}) << "only its own question was turned off";
}

const Question kQuestions[] = {
    {Ask::FourthPass, &ConfirmSettings::fourthPass, "このパスで失格になります", false},
    {Ask::FourthPass, &ConfirmSettings::fourthPass, "", true},
    {Ask::Stop, &ConfirmSettings::stopGame, "ゲームを終了すると", false},
    {Ask::Stop, &ConfirmSettings::stopGame, "", true},
    {Ask::Disconnect, &ConfirmSettings::disconnect, "ゲームの途中です。切断すると、あなたは",
     false},
    {Ask::Disconnect, &ConfirmSettings::disconnect, "", true},
    {Ask::Close, &ConfirmSettings::closeWindow, "ゲームの途中です。ウィンドウを閉じると、あなたは",
     false},
    {Ask::Close, &ConfirmSettings::closeWindow, "", true},
};
// Named by what they ask, so that the test names stay the same from one run
// to the next (the default name prints the member pointer's bytes).
std::string QuestionName(const ::testing::TestParamInfo<Question>& info) {
  static const char* const names[] = {"FourthPass", "Stop", "Disconnect", "Close"};
  const Question& q = info.param;
  const int k = q.ask == Ask::FourthPass   ? 0
                : q.ask == Ask::Stop       ? 1
                : q.ask == Ask::Disconnect ? 2
                                           : 3;
  return std::string(names[k]) + (q.off ? "TurnedOff" : "Asked");
}
INSTANTIATE_TEST_SUITE_P(Telling, Questions, ::testing::ValuesIn(kQuestions), QuestionName);

// A question is a modal loop in a user command: lines go on being applied
// under it. The game ending meanwhile must not let the pass through, nor
// touch the seats it released.
TEST_F(Telling, AGameEndingWhileTheQuestionIsOpenSendsNothing) {
  Seat({"me", "b", "c"}, kMeFirst);
  RelayAll({"P", "P", "P", "P", "P", "P", "P", "P", "P"});
  form->confirmSettings = {};
  Answerer yes(true, false, [&] {
    host.SendLine(line::End());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->game.gameRunning; }, 5000));
  });
  ClickButton(Ui(*form).Button1);
  EXPECT_TRUE(yes.shown);
  EXPECT_FALSE(form->game.players);
  EXPECT_FALSE(host.ReadLine(300ms).has_value());
  // Without a game nothing asks: closing goes at once.
  Answerer none(true, false);
  form->close();
  EXPECT_TRUE(form->isHidden());
  EXPECT_FALSE(none.shown);
}

}  // namespace
}  // namespace karune::testing
