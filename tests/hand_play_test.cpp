// The local hand by keyboard and double click, the marks on the cards that
// may be played, why a card is refused, and what a screen reader is told.
#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Catalogue.h"
#include "support/Deals.h"
#include "support/FakeHost.h"
#include "support/GameFixture.h"
#include "support/Window.h"
#include "table/HandText.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

QString U(const char* s) {
  return QString::fromUtf8(s);
}

// A window connected to a bare host, seated first of three with the seven
// of diamonds, so that it moves first.
struct Table {
  FakeHost host;
  std::unique_ptr<TForm1> form = MakeWindow();
  int applied = 0;

  explicit Table(const std::vector<std::vector<int>>& hands) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->afterGameLine = [this](char) { ++applied; };
    std::string error;
    EXPECT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(host.port())}, error),
              0);
    EXPECT_TRUE(host.Accept());
    EXPECT_EQ(host.ReadLine(), "Lme");
    const char* handles[] = {"me", "b", "c"};
    for (int i = 0; i < 3; ++i) host.SendLine(line::Seat(i, 0, handles[i]));
    host.SendLine(DealLine(DeckFromHands(hands)));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0 && applied > 0; }, 10000));
    EXPECT_TRUE(WaitShown(*form));
    EXPECT_TRUE(form->game.IsMyMove());
  }
  // me: the joker, the six, ace, nine and five of clubs; b holds the eight.
  static std::vector<std::vector<int>> Usual() {
    return HandsHolding({{19, 65, 5, 0, 8, 4}, {7, 6, 32}, {45}}, {18, 18, 17});
  }

  std::string Next(std::chrono::milliseconds wait = 2s) {
    return host.ReadLine(wait).value_or("<nothing>");
  }
  ImageView* hand() { return Ui(*form).Image2; }
  int IndexOf(int code) { return OwnHand(*form).Find(code); }
  bool Raised(int code) { return OwnHand(*form)[IndexOf(code)].selected != 0; }
  QString Status() { return Ui(*form).StatusBar1->currentMessage(); }
  // Gives the hand the keys and chooses the card by Home and Right.
  void Choose(int code) {
    hand()->setFocus();
    QTest::keyClick(hand(), Qt::Key_Home);
    for (int i = 0; i < IndexOf(code); ++i) QTest::keyClick(hand(), Qt::Key_Right);
  }
};

TEST(HandKeys, ChooseAndPlayByKey) {
  struct Case {
    const char* what;
    std::function<void(Table&)> keys;
    std::string sent;  // "<nothing>" when nothing goes
    const char* status;
  };
  const Case cases[] = {
      {"Enter plays the chosen card",
       [](Table& t) {
         t.Choose(5);
         QTest::keyClick(t.hand(), Qt::Key_Return);
       },
       "T05", ""},
      {"Space too",
       [](Table& t) {
         t.Choose(5);
         QTest::keyClick(t.hand(), Qt::Key_Space);
       },
       "T05", ""},
      {"End, then Left steps back",
       [](Table& t) {
         t.Choose(8);
         QTest::keyClick(t.hand(), Qt::Key_End);
         for (int i = t.IndexOf(65); i > t.IndexOf(5); --i) QTest::keyClick(t.hand(), Qt::Key_Left);
         QTest::keyClick(t.hand(), Qt::Key_Enter);
       },
       "T05", ""},
      {"a card that cannot go says why",
       [](Table& t) {
         t.Choose(0);
         QTest::keyClick(t.hand(), Qt::Key_Return);
       },
       "<nothing>", "A♣ は出せません: いま ♣ で出せるのは 6♣ と 8♣ です"},
      {"J plays the chosen card with the joker",
       [](Table& t) {
         t.Choose(8);
         QTest::keyClick(t.hand(), Qt::Key_J);
       },
       "J0708", ""},
      {"the joker never stands for one's own card",
       [](Table& t) {
         t.Choose(4);
         QTest::keyClick(t.hand(), Qt::Key_J);
       },
       "<nothing>", "5♣ はジョーカーでは出せません: 6♣ は自分で持っています"},
      {"Enter on the joker plays it with the raised card",
       [](Table& t) {
         t.Choose(8);
         QTest::keyClick(t.hand(), Qt::Key_End);
         QTest::keyClick(t.hand(), Qt::Key_Return);
       },
       "J0708", ""},
      {"P passes", [](Table& t) { QTest::keyClick(t.hand(), Qt::Key_P); }, "P", ""},
      {"P typed into the chat is just a letter",
       [](Table& t) {
         Ui(*t.form).Edit6->setFocus();
         QTest::keyClick(Ui(*t.form).Edit6, Qt::Key_P);
       },
       "<nothing>", ""},
      {"Esc in the chat gives the hand the keys",
       [](Table& t) {
         Ui(*t.form).Edit6->setFocus();
         QTest::keyClick(Ui(*t.form).Edit6, Qt::Key_Escape);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_P);
       },
       "P", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table t(Table::Usual());
    c.keys(t);
    EXPECT_EQ(t.Next(c.sent == "<nothing>" ? 300ms : 2s), c.sent);
    EXPECT_EQ(t.Status(), U(c.status));
  }
}

TEST(HandKeys, TheChosenCardRisesAndIsFramedAndNamed) {
  Table t(Table::Usual());
  t.Choose(8);
  EXPECT_TRUE(t.Raised(8));
  EXPECT_EQ(t.hand()->accessibleName(), U("クラブの9"));
  EXPECT_TRUE(t.hand()->accessibleDescription().startsWith(U("あなたの番です")));
  EXPECT_EQ(t.form->seats.seatPanels[0]->accessibleName(), U("自分の席: me"));
  EXPECT_EQ(t.form->seats.seatPanels[0]->accessibleDescription(), U("あなたの番です"));
  EXPECT_EQ(t.form->seats.seatPanels[2]->accessibleName(), U("席 2: c"));
  const int x = t.IndexOf(8) * HandStep(OwnHand(*t.form).count, LocalHandWidth, CardWidth);
  EXPECT_EQ(t.hand()->Composed().pixel(x, 40), FocusGold)
      << "the frame shows while the hand has the keys";
  QTest::keyClick(t.hand(), Qt::Key_Right);
  EXPECT_FALSE(t.Raised(8)) << "one card raised at a time";
  // Without the keys the frame goes; the raise stays, as a click leaves it.
  Ui(*t.form).Edit6->setFocus();
  const int step = HandStep(OwnHand(*t.form).count, LocalHandWidth, CardWidth);
  EXPECT_NE(t.hand()->Composed().pixel((t.IndexOf(8) + 1) * step, 40), FocusGold);
  // The menus keep their keys while the hand has them.
  int rules = 0;
  t.form->dialogs.rules = [&] { ++rules; };
  t.hand()->setFocus();
  QTest::keyClick(t.hand(), Qt::Key_F6);
  EXPECT_EQ(rules, 1);
  // Once the move is on its way, the turn is no longer ours.
  t.Choose(5);
  QTest::keyClick(t.hand(), Qt::Key_Return);
  EXPECT_EQ(t.Next(), "T05");
  EXPECT_FALSE(t.hand()->accessibleDescription().startsWith(U("あなたの番です")));
  EXPECT_EQ(t.form->seats.seatPanels[0]->accessibleDescription(), QString());
}

TEST(HandMouse, DoubleClickPlaysAndSaysWhyNot) {
  struct Case {
    int card;
    std::string sent;
    const char* status;
  };
  for (const Case& c : {Case{5, "T05", ""}, Case{8, "<nothing>", "9♣ は出せません"}}) {
    SCOPED_TRACE(c.card);
    Table t(Table::Usual());
    const int step = HandStep(OwnHand(*t.form).count, LocalHandWidth, CardWidth);
    QTest::mouseDClick(t.hand(), Qt::LeftButton, {}, QPoint(t.IndexOf(c.card) * step + 5, 60));
    EXPECT_EQ(t.Next(c.sent == "<nothing>" ? 300ms : 2s), c.sent);
    EXPECT_EQ(t.Status().left(QString::fromUtf8(c.status).size()).toStdString(), c.status);
  }
}

// The misclick seen in a five-card hand: a quick left then right click
// near the left edge of a card, low on it, played nothing.
TEST(HandMouse, RaiseThenPlayAtOnePointOfAFiveCardHand) {
  for (const QPoint at : {QPoint(1, 100), QPoint(3, 100), QPoint(4, 106), QPoint(2, 12),
                          QPoint(30, 60), QPoint(60, 100)}) {
    SCOPED_TRACE(::testing::Message() << at.x() << "," << at.y());
    Table t(Table::Usual());
    // Down to five cards: the ace, two, five, six and nine of clubs.
    CardStack& hand = (*t.form->game.players)[0].hand;
    hand.Clear();
    for (int c : {0, 1, 4, 5, 8}) hand.Push(c);
    t.form->view.DrawSeatHand(t.form->game.HandShown(0));
    const QPoint p = at + QPoint(t.IndexOf(5) * 68, 0);
    QTest::mouseClick(t.hand(), Qt::LeftButton, {}, p);
    QTest::mouseClick(t.hand(), Qt::RightButton, {}, p);
    EXPECT_EQ(t.Next(), "T05");
  }
}

TEST(HandMarks, OnTheTurnTheCardsThatCannotGoAreDimmed) {
  Table t(Table::Usual());
  const CardStack& h = OwnHand(*t.form);
  const int step = HandStep(h.count, LocalHandWidth, CardWidth);
  const auto face = [&](int code) {
    return t.form->cards->images[static_cast<size_t>(code)].pixel(5, 40);
  };
  const auto shown = [&](int code) {
    return t.hand()->Composed().pixel(t.IndexOf(code) * step + 5, 11 + 40);
  };
  const auto line = [&](int code) {
    return t.hand()->Composed().pixel(t.IndexOf(code) * step + 5, 11 + 2);
  };
  struct Case {
    int code;
    bool dimmed, jokerLine;
  };
  for (const Case c : {Case{5, false, false}, Case{0, true, false}, Case{8, false, true},
                       Case{4, true, false}, Case{JokerCode, true, false}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(shown(c.code), c.dimmed ? Dimmed(face(c.code)) : face(c.code));
    EXPECT_EQ(line(c.code) == JokerLineBlue, c.jokerLine);
  }
  // With the nine raised, the joker lights up: it can go with it.
  QTest::mouseClick(t.hand(), Qt::LeftButton, {}, QPoint(t.IndexOf(8) * step + 5, 60));
  EXPECT_EQ(shown(JokerCode), face(JokerCode));
  // KARUNE_SHOT=file.png keeps a picture of the window as it is now.
  if (!qEnvironmentVariableIsEmpty("KARUNE_SHOT")) {
    t.hand()->setFocus();
    t.form->grab().save(qEnvironmentVariable("KARUNE_SHOT"));
  }
  // Not our turn any more: no marks.
  QTest::mouseClick(t.hand(), Qt::LeftButton, {}, QPoint(t.IndexOf(5) * step + 5, 60));
  QTest::mouseClick(t.hand(), Qt::RightButton, {}, QPoint(t.IndexOf(5) * step + 5, 60));
  EXPECT_EQ(t.Next(), "T05");
  EXPECT_EQ(shown(0), face(0));
}

// The reasons, from the game's own legality test, on tables that need the
// turn-around of a suit at its ace or king.
class Refusals : public GameFixture {};

TEST_F(Refusals, SayWhatTheTableAllows) {
  struct Case {
    const char* what;
    std::vector<int> out;  // played besides the sevens
    int card;
    bool withJoker;
    const char* want;
  };
  const Case cases[] = {
      {"fresh table: the six and the eight",
       {},
       17,
       false,
       "5♦ は出せません: いま ♦ で出せるのは 6♦ と 8♦ です"
       "（ジョーカーと一緒なら 6♦ の代わりに出せます: J キー）"},
      {"eight to king out: the suit goes on from the ace", Range(20, 25), 17, false,
       "5♦ は出せません: いま ♦ で出せるのは A♦ です"},
      {"and the two goes with the joker", Range(20, 25), 14, false,
       "2♦ は出せません: いま ♦ で出せるのは A♦ です"
       "（ジョーカーと一緒なら A♦ の代わりに出せます: J キー）"},
      {"a playable card says nothing", Concat({Range(20, 25), {13}}), 14, false, ""},
      {"with the joker, a card two away",
       {},
       14,
       true,
       "2♦ はジョーカーと一緒でも出せません: いま ♦ で出せるのは 6♦ と 8♦ です"},
      {"the joker fits", {}, 17, true, ""},
      {"the joker alone",
       {},
       JokerCode,
       false,
       "ジョーカーは、一緒に出すカードを選んでから使います"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // me holds the seven of diamonds (so moves first), the joker, the two
    // and five of diamonds; b holds the ace of diamonds.
    Start({"me", "b", "c"}, HandsHolding({{19, 65, 14, 17}, {13}, {}}, {18, 18, 17}));
    game.ownHandle = "me";
    game.isPlayer = 1;
    game.ownSeat = 0;
    ASSERT_TRUE(game.IsMyMove());
    for (int code : c.out) {
      if (!(*game.players)[0].hand.Holds(code)) game.OnTable[static_cast<size_t>(code)] = 1;
    }
    EXPECT_EQ(WhyNotPlayable(game, c.card, c.withJoker).toStdString(), c.want);
    game.EndGame();
  }
}

TEST(NoAudio, TheWindowSaysSoOnceInTheChatLog) {
  auto form = MakeWindow();
  QTemporaryFile wave;
  ASSERT_TRUE(wave.open());
  wave.write("RIFF");
  wave.flush();
  form->SetSoundSource([&] {
    SoundSettings s;
    s.enabled = true;
    s.files[0] = QFile::encodeName(wave.fileName()).toStdString();
    return s;
  });
  form->cues.hasAudioOutput = [] { return false; };
  form->PlayCue(1);
  form->PlayCue(1);
  const QString all = Ui(*form).RichEdit1->toPlainText();
  EXPECT_EQ(all.count(U("※ 音を鳴らせません")), 1) << all.toStdString();
}

// At its designed place where that fits, else pulled back onto the screen
// (run with QT_SCALE_FACTOR=2 to see the scaled case).
TEST(Placement, TheMainWindowOpensOnTheScreen) {
  auto form = MakeWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QRect available = form->screen()->availableGeometry();
  const QRect frame = form->frameGeometry();
  EXPECT_TRUE(available.contains(frame.topLeft()));
  if (frame.width() <= available.width() && frame.height() <= available.height()) {
    EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y();
  }
  if (available.contains(QRect(QPoint(271, 101), frame.size()))) {
    EXPECT_EQ(form->pos(), QPoint(271, 101));
  }
}

TEST(HandText, CardNamesAndLabels) {
  struct Case {
    int code;
    const char *name, *label;
  };
  for (const Case c :
       {Case{0, "クラブのA", "A♣"}, Case{32, "ハートの7", "7♥"}, Case{22, "ダイヤの10", "10♦"},
        Case{51, "スペードのK", "K♠"}, Case{JokerCode, "ジョーカー", "ジョーカー"}}) {
    EXPECT_EQ(CardName(c.code), U(c.name));
    EXPECT_EQ(CardLabel(c.code), U(c.label));
  }
}

}  // namespace
}  // namespace karune::testing
