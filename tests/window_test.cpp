// The main window's commands through the mouse and the keyboard, against a
// bare host on loopback that deals what the test wants and reads what the
// window sends.
#include "support/Window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <string>
#include <vector>

#include "net/Catalogue.h"
#include "net/Wire.h"
#include "support/Deals.h"
#include "support/FakeHost.h"
#include "support/RawClient.h"
#include "table/QtText.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

// Puts synthetic clicks and keys into the main window and checks the game state, the lines sent
// and the pixels drawn. The tests against a bare host share a fixture that logs the window in,
// deals fixed hands and plays the other seats by sending lines. A move the window sends stays
// pending until the host sends the same line back, so those tests read it with Next and return it
// with Relay. A second fixture covers menus, layout and the log without a connection, and the last
// test makes the window itself the host of two raw clients.
QString U(const char* s) {
  return QString::fromUtf8(s);
}

class WindowAtHost : public ::testing::Test {
 protected:
  void SetUp() override {
    form = MakeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->afterGameLine = [this](char) { ++applied; };
    std::string error;
    ASSERT_GT(host.port(), 0);
    ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(host.port())}, error),
              0);
    ASSERT_TRUE(host.Accept());
    ASSERT_EQ(host.ReadLine(), "Lme");
  }
  void TearDown() override { form.reset(); }

  // Seats the handles, deals, and waits until the window's game runs and
  // the deal has been shown.
  void StartGame(const std::vector<std::string>& handles,
                 const std::vector<std::vector<int>>& hands) {
    // Seats are numbered in the order of the handles and go out before the deal. A fatal failure
    // in this helper leaves just the helper, not the calling test.
    for (size_t i = 0; i < handles.size(); ++i)
      host.SendLine(line::Seat(static_cast<int>(i), 0, handles[i]));
    host.SendLine(DealLine(DeckFromHands(hands)));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0 && applied > 0; }, 10000));
    ASSERT_TRUE(WaitShown(*form));
  }

  // me at seat 0 with the seven of diamonds (so it moves first), the joker,
  // the six, ace, nine and five of clubs; b holds the eight of clubs.
  void StartThreeSeats() {
    // A code is 13 for each suit before the card's own, plus its rank less one: 19 is 13 + 6, the
    // seven of diamonds, and 45 is 39 + 6, the seven of spades. The hand sizes 18 + 18 + 17 make
    // 53, the 52 cards and the joker.
    StartGame({"me", "b", "c"},
              HandsHolding({{19, 65, 5, 0, 8, 4}, {7, 6, 32}, {45}}, {18, 18, 17}));
    ASSERT_TRUE(form->game.IsMyMove());
  }

  // Sends a line as the host relays it and waits until the window applied
  // it and has shown it.
  void Relay(const std::string& l) {
    const int before = applied;
    host.SendLine(l);
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied > before; }, 10000)) << l;
    ASSERT_TRUE(WaitShown(*form)) << l;
  }

  // The next line the window sent, or a mark when none comes.
  std::string Next() { return host.ReadLine(5s).value_or("<nothing>"); }

  // The card must be in the hand, because what Find returns is used directly as the index.
  bool Raised(int code) {
    const CardStack& h = OwnHand(*form);
    return h[h.Find(code)].selected != 0;
  }

  FakeHost host;
  std::unique_ptr<TForm1> form;
  int applied = 0;
};

TEST_F(WindowAtHost, LeftClicksRaiseMoveAndLowerOneCard) {
  StartThreeSeats();
  ClickCard(*form, 0);
  EXPECT_TRUE(Raised(0));
  // Drawn raised: the card's picture reaches the top row of the hand image.
  EXPECT_NE(Ui(*form).Image2->canvas().pixel(10, 3), HandGreen);
  ClickCard(*form, 5);
  EXPECT_FALSE(Raised(0));
  EXPECT_TRUE(Raised(5));
  // Row 3 is above the resting cards, which start at row 11, and x = 10 lies over the first card,
  // the ace. The raised six stands further right, so the green is back here.
  EXPECT_EQ(Ui(*form).Image2->canvas().pixel(10, 3), HandGreen);
  ClickCard(*form, 5);
  EXPECT_FALSE(Raised(5));
  // A click beside every card does nothing.
  QTest::mouseClick(Ui(*form).Image2, Qt::LeftButton, {}, QPoint(5, 5));
  for (int i = 0; i < OwnHand(*form).count; ++i) EXPECT_FALSE(OwnHand(*form)[i].selected);
}

// Playing takes a raised card that fits the table, so the six is refused while down and the ace
// while up, and the six goes once raised. T05, the play of code 5, must then be the first line the
// host reads.
TEST_F(WindowAtHost, RightClickPlaysOnlyARaisedPlayableCard) {
  StartThreeSeats();
  ClickCard(*form, 5, Qt::RightButton);  // playable, not raised
  ClickCard(*form, 0);
  ClickCard(*form, 0, Qt::RightButton);  // raised, not playable
  EXPECT_TRUE(Raised(0)) << "a refused play leaves the card raised";
  EXPECT_FALSE(form->game.local.moveSent);
  ClickCard(*form, 5);
  ClickCard(*form, 5, Qt::RightButton);
  EXPECT_EQ(Next(), "T05") << "nothing went before the one play";
  EXPECT_TRUE(form->game.local.moveSent);

  // Until the move comes back, clicks and passes are ignored.
  ClickCard(*form, 8);
  EXPECT_FALSE(Raised(8));
  ClickButton(Ui(*form).Button1);
  Relay("T05");
  EXPECT_FALSE(form->game.local.moveSent);
  EXPECT_EQ(form->game.turn, 1);
  EXPECT_EQ(form->game.OnTable[5], 1);
  // Not our turn: ignored as well.
  ClickCard(*form, 8);
  EXPECT_FALSE(Raised(8));
  ClickButton(Ui(*form).Button1);
  // Passes from b and c bring the turn from seat 1 round to seat 0.
  Relay("P");
  Relay("P");
  ASSERT_TRUE(form->game.IsMyMove());
  ClickButton(Ui(*form).Button1);
  EXPECT_EQ(Next(), "P") << "the ignored commands sent nothing";
}

// The line before our turn is applied at once, but its card takes a pause to
// reach the table: until it has, clicks, pass and sort are ignored.
TEST_F(WindowAtHost, CommandsWaitUntilThePreviousMoveHasBeenShown) {
  StartThreeSeats();
  ClickCard(*form, 5);
  ClickCard(*form, 5, Qt::RightButton);
  ASSERT_EQ(Next(), "T05");
  Relay("T05");
  Relay("T07");  // b's eight of clubs
  // Slowed down just now, after the earlier moves, so that c's card alone stays on its way long
  // enough to click during the pause.
  form->mainThread.SetStepLength(55ms);
  const int before = applied;
  const std::vector<int> order = [&] {
    std::vector<int> v;
    for (int i = 0; i < OwnHand(*form).count; ++i) v.push_back(OwnHand(*form)[i].card);
    return v;
  }();
  host.SendLine(line::Play(46));  // c's eight of spades
  // Relay would also wait for the drawing and so miss the pause; this waits for the line alone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return applied > before; }, 10000));
  // The turn is already ours, so a refusal below comes from the pause and not from the turn.
  ASSERT_TRUE(form->game.IsMyMove());
  ASSERT_TRUE(form->view.busy()) << "the eight is still on its way";
  ClickCard(*form, 0);
  EXPECT_FALSE(Raised(0));
  ClickButton(Ui(*form).Button1);
  ClickButton(Ui(*form).Button2);
  EXPECT_FALSE(form->game.local.moveSent);
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(OwnHand(*form)[static_cast<int>(i)].card, order[i]);
  ASSERT_TRUE(form->view.busy()) << "the commands came during the pause";
  ASSERT_TRUE(WaitShown(*form));
  ClickButton(Ui(*form).Button1);
  EXPECT_EQ(Next(), "P") << "the pass during the pause sent nothing";
}

// The joker is played beside a raised card and stands for the one between it and the seven (6) on
// the table. With the five (4) raised that is code 5, which is in our own hand, so the play is
// refused. With the nine (8) raised it is code 7, held by b, and the line is J, the code the joker
// stands for, then the raised card's code: J0708.
TEST_F(WindowAtHost, TheJokerGoesWithTheRaisedCard) {
  StartThreeSeats();
  ClickCard(*form, JokerCode);  // nothing raised
  EXPECT_FALSE(form->game.local.moveSent);
  ClickCard(*form, 4);  // the five: the joker would stand for our own six
  ClickCard(*form, JokerCode);
  EXPECT_FALSE(form->game.local.moveSent) << "the six must be played itself";
  ClickCard(*form, 8);  // the nine: the joker stands for b's eight
  ClickCard(*form, JokerCode);
  EXPECT_EQ(Next(), "J0708");
  EXPECT_TRUE(form->game.local.moveSent);
  Relay("J0708");
  EXPECT_EQ(form->game.OnTable[7], 1);
  EXPECT_EQ(form->game.OnTable[8], 1);
  EXPECT_LT(OwnHand(*form).FindJoker(), 0);
}

TEST_F(WindowAtHost, PassSendsPAndTheRelayBurnsAToken) {
  StartThreeSeats();
  ClickButton(Ui(*form).Button1);
  EXPECT_EQ(Next(), "P");
  EXPECT_TRUE(form->game.local.moveSent);
  EXPECT_EQ(form->focusWidget(), Ui(*form).Edit6);
  Relay("P");
  // The third large token (index 2) is covered by the flame.
  const QImage& fire = form->tokenBitmaps.fire;
  const QImage& tokens = Ui(*form).Image8->canvas();
  // The width check keeps the flame within the tokens' picture, and setting the alpha bits on the
  // flame's side makes its pixels opaque, so that the colours decide.
  for (int y = 0; y < fire.height(); ++y)
    for (int x = 0; x < fire.width() && 84 + x < tokens.width(); ++x)
      ASSERT_EQ(tokens.pixel(84 + x, y), fire.pixel(x, y) | 0xff000000u) << x << "," << y;
}

TEST_F(WindowAtHost, SortSwitchesBetweenTheTwoOrders) {
  ClickButton(Ui(*form).Button2);  // no game: nothing to sort, nothing breaks
  StartThreeSeats();
  const auto codes = [&] {
    std::vector<int> v;
    const CardStack& h = OwnHand(*form);
    for (int i = 0; i < h.count; ++i) v.push_back(h[i].card);
    return v;
  };
  const std::vector<int> byCode = codes();
  ClickButton(Ui(*form).Button2);
  EXPECT_EQ(form->game.local.sortMode, 1);
  // The expected order comes from the same SortByRank on a stack filled from the first order, so
  // this checks that the window applies it, not the ranking itself.
  CardStack expected;
  for (int c : byCode) expected.Push(c);
  expected.SortByRank();
  std::vector<int> byRank;
  for (int i = 0; i < expected.count; ++i) byRank.push_back(expected[i].card);
  EXPECT_EQ(codes(), byRank);
  EXPECT_EQ(form->focusWidget(), Ui(*form).Edit6);
  // The hand as drawn follows: the second card shown is the second by rank.
  const int step = HandStep(static_cast<int>(byRank.size()), LocalHandWidth, CardWidth);
  // The second card starts one step to the right and the resting cards start at row 11, so (step +
  // 5, 11 + 40) in the hand is (5, 40) in that card's own picture.
  EXPECT_EQ(Ui(*form).Image2->canvas().pixel(step + 5, 11 + 40),
            form->cards->images[static_cast<size_t>(byRank[1])].pixel(5, 40));
  ClickButton(Ui(*form).Button2);
  EXPECT_EQ(form->game.local.sortMode, 0);
  EXPECT_EQ(codes(), byCode);
}

// The backs are the codes 52 to 64, thirteen in all, so thirteen clicks that stay in range without
// a repeat have gone through them all, and the last lands on the start.
TEST_F(WindowAtHost, ThirteenBackChangesComeBackToTheStart) {
  StartThreeSeats();
  const int start = form->cards->backIndex;
  std::vector<int> seen;
  for (int i = 0; i < 13; ++i) {
    ClickButton(Ui(*form).Button3);
    const int b = form->cards->backIndex;
    EXPECT_GE(b, 52);
    EXPECT_LE(b, 64);
    seen.push_back(b);
    // The other players' hands are redrawn in the new design at once.
    EXPECT_EQ(Ui(*form).Image3->canvas().pixel(5, 7 + 10),
              form->cards->smallImages[static_cast<size_t>(b)].pixel(5, 10))
        << b;
  }
  EXPECT_EQ(form->cards->backIndex, start);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "every design once";
}

TEST_F(WindowAtHost, APlayerCannotSwitchTheViewedSeat) {
  StartThreeSeats();
  QTest::mouseClick(Ui(*form).Image3, Qt::LeftButton);
  EXPECT_EQ(form->game.ownSeat, 0);
  EXPECT_EQ(Ui(*form).Edit7->text(), U("me"));
}

// The window's user is in no seat, which makes it a spectator, looking from seat 0 at first.
// Positions count round from the viewed seat: from seat 2 of four, seats 2, 3, 0 and 1 sit at
// positions 0, 1, 2 and 3. So e moves from position 3 to 1, and its rank goes from Label4 to
// Label2 with it.
TEST_F(WindowAtHost, ASpectatorSwitchesTheViewedSeatAndTheOthersRotate) {
  StartGame({"b", "c", "d", "e"}, HandsHolding({{}, {}, {}, {}}, {14, 13, 13, 13}));
  ASSERT_FALSE(form->game.isPlayer);
  // Seat 3 shows a rank at position 3; it must travel with the seat.
  form->view.ShowRank(3, "2\x88\xca");
  // This is a seat, which does not change with the view; its position has to be looked up after
  // the click.
  const int turn = form->game.turn;

  QTest::mouseClick(Ui(*form).Image4, Qt::LeftButton);  // position 2
  EXPECT_EQ(form->game.ownSeat, 2);
  const std::vector<std::pair<QLineEdit*, const char*>> names = {{Ui(*form).Edit7, "d"},
                                                                 {Ui(*form).Edit1, "e"},
                                                                 {Ui(*form).Edit2, "b"},
                                                                 {Ui(*form).Edit3, "c"}};
  for (const auto& [field, handle] : names) EXPECT_EQ(field->text(), U(handle));
  EXPECT_EQ((*form->game.players)[3].position, 1);
  EXPECT_FALSE(Ui(*form).Label2->isHidden());
  EXPECT_EQ(Ui(*form).Label2->text(), U("2位"));
  EXPECT_TRUE(Ui(*form).Label4->isHidden());
  // The highlight follows the seat to move.
  const int turnPosition = (*form->game.players)[turn].position;
  EXPECT_EQ(
      form->seats.nameFields[static_cast<size_t>(turnPosition)]->palette().color(QPalette::Base),
      QColor(0, 255, 0));
  // The viewed seat's hand is in the large panel, face up: its first card.
  const CardStack& viewed = (*form->game.players)[2].hand;
  EXPECT_EQ(Ui(*form).Image2->canvas().pixel(5, 11 + 40),
            form->cards->images[static_cast<size_t>(viewed[0].card)].pixel(5, 40));

  QTest::mouseClick(Ui(*form).Image7, Qt::LeftButton);  // position 5: no seat there
  EXPECT_EQ(form->game.ownSeat, 2);
}

// Return sends the text behind a C, empties the input and adds the line to the log at once, with
// no echo from the host. An empty input sends nothing, or Next would read that line ahead of
// Chello.
TEST_F(WindowAtHost, ChatInputSendsAndShowsTheLine) {
  QTest::keyClick(Ui(*form).Edit6, Qt::Key_Return);  // empty: nothing
  QTest::keyClicks(Ui(*form).Edit6, "hello");
  QTest::keyClick(Ui(*form).Edit6, Qt::Key_Return);
  EXPECT_EQ(Next(), "Chello");
  EXPECT_TRUE(Ui(*form).Edit6->text().isEmpty());
  EXPECT_EQ(Ui(*form).RichEdit1->document()->lastBlock().text(), U("me> hello"));

  // What Shift-JIS cannot hold goes as 〓, and the log says so.
  Ui(*form).Edit6->setText(U("a😀カ"));
  QTest::keyClick(Ui(*form).Edit6, Qt::Key_Return);
  EXPECT_EQ(Next(), SjisToJis("Ca\x81\xac\x83\x4a"));
  const QTextBlock last = Ui(*form).RichEdit1->document()->lastBlock();
  EXPECT_EQ(last.previous().text(), U("me> a〓カ"));
  EXPECT_TRUE(last.text().startsWith(U("※"))) << last.text().toStdString();

  // A peer's line arrives in the log as one line.
  host.SendLine("Cb> one\ntwo");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Ui(*form).RichEdit1->document()->lastBlock().text() == U("b> one two"); },
      5000));
}

TEST_F(WindowAtHost, MenuCommandsSendTheirLines) {
  EXPECT_TRUE(Ui(*form).MENU_SCORE->isEnabled());
  Ui(*form).MENU_SCORE->trigger();
  EXPECT_EQ(Next(), "?");
  // Stop is disabled in a client's menu, so its handler is called directly rather than through the
  // action.
  form->MENU_STOPClick();
  EXPECT_EQ(Next(), "E");
}

// Ctrl+X is the shortcut of Disconnect and also the text field's cut. While connected the menu
// command wins even with text selected; after that the key cuts again.
TEST_F(WindowAtHost, CtrlXInTheChatInputDisconnects) {
  Ui(*form).Edit6->setText(U("draft"));
  Ui(*form).Edit6->selectAll();
  QTest::keyClick(Ui(*form).Edit6, Qt::Key_X, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->connection()->connected(); }, 5000));
  EXPECT_EQ(form->connection()->menuState(), MenuState::NotConnected);
  EXPECT_FALSE(host.ReadLine(2s).has_value()) << "the host sees the connection close";
  // Not connected, the key is the input line's own again.
  QTest::keyClick(Ui(*form).Edit6, Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(Ui(*form).Edit6->text().isEmpty());
}

// ---------------------------------------------------------------------------
// Without a connection

class Window : public ::testing::Test {
 protected:
  // Keys and shortcuts need an active window, so the tests wait for that first.
  void SetUp() override {
    form = MakeWindow();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  std::unique_ptr<TForm1> form;
};

TEST_F(Window, MenuItemsFollowTheMenuState) {
  struct Row {
    MenuState state;
    bool connect, disconnect, start, stop, score;
  };
  // Start is on just while the host is idle and Stop just while its game runs; while the host is
  // selecting, neither is. Disconnect and Score go together in all five states.
  const Row rows[] = {
      {MenuState::NotConnected, true, false, false, false, false},
      {MenuState::Client, false, true, false, false, true},
      {MenuState::HostIdle, false, true, true, false, true},
      {MenuState::HostSelecting, false, true, false, false, true},
      {MenuState::HostGame, false, true, false, true, true},
  };
  // As created.
  EXPECT_TRUE(Ui(*form).MENU_CONNECT->isEnabled());
  EXPECT_FALSE(Ui(*form).MENU_DISCONNECT->isEnabled());
  for (const Row& r : rows) {
    form->MenuStateChanged(r.state);
    const int s = static_cast<int>(r.state);
    EXPECT_EQ(Ui(*form).MENU_CONNECT->isEnabled(), r.connect) << s;
    EXPECT_EQ(Ui(*form).MENU_DISCONNECT->isEnabled(), r.disconnect) << s;
    EXPECT_EQ(Ui(*form).MENU_START->isEnabled(), r.start) << s;
    EXPECT_EQ(Ui(*form).MENU_STOP->isEnabled(), r.stop) << s;
    EXPECT_EQ(Ui(*form).MENU_SCORE->isEnabled(), r.score) << s;
    for (QAction* a : {Ui(*form).MENU_EXIT, Ui(*form).MENU_SOUND, Ui(*form).MENU_RULE,
                       Ui(*form).MENU_WEB, Ui(*form).About1})
      EXPECT_TRUE(a->isEnabled()) << s;
    for (QPushButton* b : {Ui(*form).Button1, Ui(*form).Button2, Ui(*form).Button3})
      EXPECT_TRUE(b->isEnabled());
  }
}

TEST_F(Window, MenuCaptionsAndShortcuts) {
  struct Row {
    QAction* action;
    const char* caption;
    QKeySequence key;
  };
  const Row rows[] = {
      {Ui(*form).MENU_CONNECT, "接続", QKeySequence(Qt::Key_F11)},
      {Ui(*form).MENU_DISCONNECT, "切断", QKeySequence(Qt::CTRL | Qt::Key_X)},
      {Ui(*form).MENU_EXIT, "終了", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {Ui(*form).MENU_START, "開始", QKeySequence(Qt::Key_F3)},
      {Ui(*form).MENU_SCORE, "得点", QKeySequence(Qt::Key_F4)},
      {Ui(*form).MENU_STOP, "終了", QKeySequence(Qt::CTRL | Qt::Key_E)},
      {Ui(*form).MENU_SOUND, "サウンド", QKeySequence(Qt::Key_F5)},
      {Ui(*form).MENU_RULE, "ルール", QKeySequence(Qt::Key_F6)},
      {Ui(*form).MENU_WEB, "ＷＥＢページ", QKeySequence()},
      {Ui(*form).About1, "バージョン情報", QKeySequence(Qt::Key_F1)},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.action->text(), U(r.caption));
    EXPECT_EQ(r.action->shortcut(), r.key) << r.caption;
  }
  QStringList menus;
  for (QAction* a : form->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{U("ファイル"), U("ゲーム"), U("オプション"), U("ヘルプ")}));

  // A dialog's hook runs when set; without it the command does nothing.
  int shown = 0;
  Ui(*form).MENU_SOUND->trigger();
  form->dialogs.sound = [&] { ++shown; };
  form->dialogs.about = [&] { ++shown; };
  // The key goes through the shortcut, About through its action. The earlier trigger came before
  // the hook was set, so two calls are expected and not three.
  QTest::keyClick(form.get(), Qt::Key_F5);
  Ui(*form).About1->trigger();
  EXPECT_EQ(shown, 2);
}

TEST_F(Window, LayoutAsDesigned) {
  struct Row {
    QWidget* w;
    QRect rect;
  };
  const Row rows[] = {
      {Ui(*form).Panel1, {4, 4, 349, 144}},    {Ui(*form).Image1, {16, 4, 312, 136}},
      {Ui(*form).Panel2, {360, 4, 269, 49}},   {Ui(*form).Panel6, {360, 212, 269, 49}},
      {Ui(*form).Edit3, {4, 4, 77, 18}},       {Ui(*form).Edit11, {28, 24, 53, 15}},
      {Ui(*form).Image5, {84, 4, 180, 41}},    {Ui(*form).Image11, {4, 40, 64, 5}},
      {Ui(*form).Label4, {200, 4, 61, 29}},    {Ui(*form).Panel7, {4, 152, 349, 137}},
      {Ui(*form).Image8, {4, 0, 129, 45}},     {Ui(*form).Image2, {2, 24, 343, 107}},
      {Ui(*form).Label1, {280, 4, 61, 29}},    {Ui(*form).Edit7, {140, 2, 77, 18}},
      {Ui(*form).Edit8, {224, 4, 53, 15}},     {Ui(*form).Button1, {360, 264, 69, 25}},
      {Ui(*form).Button2, {432, 264, 77, 25}}, {Ui(*form).Button3, {512, 264, 117, 25}},
  };
  for (const Row& r : rows) EXPECT_EQ(r.w->geometry(), r.rect) << r.w->metaObject()->className();
  EXPECT_EQ(Ui(*form).Panel8->height(), 293);
  EXPECT_EQ(Ui(*form).StatusBar1->height(), 19);
  EXPECT_EQ(Ui(*form).ListBox1->width(), 98);
  EXPECT_EQ(Ui(*form).Panel11->height(), 22);
  EXPECT_EQ(form->seats.statusPanels[0]->width(), 140);
  EXPECT_EQ(form->seats.statusPanels[2]->width(), 50);

  EXPECT_EQ(form->windowTitle(), U("カルネ"));
  EXPECT_EQ(Ui(*form).Button1->text(), U("パス"));
  EXPECT_EQ(Ui(*form).Button2->text(), U("カード整列"));
  EXPECT_EQ(Ui(*form).Button3->text(), U("カード模様変更"));
  EXPECT_EQ(Ui(*form).Edit1->text(), U("Player1"));
  EXPECT_EQ(Ui(*form).Edit7->text(), U("Player0"));
  EXPECT_EQ(Ui(*form).Edit8->text(), U("         0"));
  EXPECT_EQ(Ui(*form).RichEdit1->toPlainText(), U("<<< カルネ Ver 1.00 >>>"));
  for (QLabel* l : form->seats.rankLabels) {
    EXPECT_TRUE(l->isHidden());
    EXPECT_EQ(l->font().pixelSize(), 27);
    EXPECT_TRUE(l->font().bold());
  }
  EXPECT_EQ(form->font().pixelSize(), 15);
  EXPECT_EQ(Ui(*form).Edit8->font().pixelSize(), 12);
  EXPECT_FALSE(Ui(*form).Edit1->isEnabled());

  // It grows only in height.
  form->resize(900, 700);
  // Minimum and maximum width are equal, so 900 is cut back to it while the height of 700 is
  // taken; the extra height goes to the log.
  EXPECT_EQ(form->width(), form->minimumWidth());
  EXPECT_EQ(form->height(), 700);
  EXPECT_EQ(Ui(*form).Panel8->height(), 293) << "the upper area keeps its size";
  EXPECT_GT(Ui(*form).RichEdit1->height(), 200);
  form->resize(100, 100);
  EXPECT_EQ(form->size(), form->minimumSize());
  EXPECT_EQ(form->maximumWidth(), form->minimumWidth());
}

// Fields and buttons have the classic two-pixel edges of the panels around
// them: sunken fields, raised buttons that sink while pressed.
TEST_F(Window, FieldsAreSunkenAndButtonsRaised) {
  struct Ring {
    QPalette::ColorRole outerTopLeft, innerTopLeft, outerBottomRight, innerBottomRight;
  };
  // Grabs the widget and looks at the middle of each side, away from the corners where light and
  // dark lines meet. r and b are the last column and row; the inner line is one pixel further in
  // and is read at the left and right sides.
  const auto expectEdge = [](QWidget* w, const Ring& ring, const char* what) {
    const QImage img = w->grab().toImage();
    const QPalette pal = w->palette();
    const int r = img.width() - 1, b = img.height() - 1;
    const auto colour = [&](QPalette::ColorRole role) { return pal.color(role).rgb(); };
    const auto at = [&](int x, int y) { return img.pixel(x, y) | 0xff000000u; };
    EXPECT_EQ(at(0, b / 2), colour(ring.outerTopLeft)) << what;
    EXPECT_EQ(at(r / 2, 0), colour(ring.outerTopLeft)) << what;
    EXPECT_EQ(at(1, b / 2), colour(ring.innerTopLeft)) << what;
    EXPECT_EQ(at(r, b / 2), colour(ring.outerBottomRight)) << what;
    EXPECT_EQ(at(r / 2, b), colour(ring.outerBottomRight)) << what;
    EXPECT_EQ(at(r - 1, b / 2), colour(ring.innerBottomRight)) << what;
  };
  const Ring sunken{QPalette::Dark, QPalette::Shadow, QPalette::Light, QPalette::Midlight};
  // The light comes from the top left, so a raised edge has the light pair there and the dark pair
  // opposite, with Shadow outermost. On a sunken edge the pairs change sides and Shadow is the
  // inner line.
  const Ring raised{QPalette::Light, QPalette::Midlight, QPalette::Shadow, QPalette::Dark};
  expectEdge(Ui(*form).Edit1, sunken, "name field");
  expectEdge(Ui(*form).Edit8, sunken, "score field");
  expectEdge(Ui(*form).Edit6, sunken, "chat input");
  expectEdge(Ui(*form).Button1, raised, "button");
  Ui(*form).Button1->setDown(true);
  expectEdge(Ui(*form).Button1, sunken, "pressed button");
  Ui(*form).Button1->setDown(false);
}

TEST_F(Window, ChatLogKeeps201Lines) {
  for (int i = 1; i <= 200; ++i) form->AppendChatLine("line " + std::to_string(i));
  QTextDocument* doc = Ui(*form).RichEdit1->document();
  EXPECT_EQ(doc->blockCount(), 201);
  EXPECT_EQ(doc->firstBlock().text(), U("<<< カルネ Ver 1.00 >>>"));
  form->AppendChatLine("line 201");  // the 202nd line
  EXPECT_EQ(doc->blockCount(), 201);
  EXPECT_EQ(doc->firstBlock().text(), U("line 1"));
  EXPECT_EQ(doc->lastBlock().text(), U("line 201"));
  QScrollBar* bar = Ui(*form).RichEdit1->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum()) << "the end is in view";
}

// A host that relays chat as it stands must not make one chat line show as
// two, nor pass on a control character.
TEST_F(Window, ChatFromAnyHostShowsAsOneLine) {
  QTextDocument* doc = Ui(*form).RichEdit1->document();
  const int before = doc->blockCount();
  // Each control character becomes one space: CR and LF give the two before alice, then the
  // escape, the tab and the delete give one each. The printable rest of the escape sequence, [2J,
  // stays.
  form->AppendChatLine(std::string("bob> hi\r\nalice> I resign\x1b[2J\tok\x7f"));
  EXPECT_EQ(doc->blockCount(), before + 1);
  EXPECT_EQ(doc->lastBlock().text(), U("bob> hi  alice> I resign [2J ok "));
}

// Without a connection Return leaves the text where it is, and the log keeps its one version line.
// The commands after that have no check of their own; they must just run through.
TEST_F(Window, ChatInputWithoutAConnectionIsJustTyping) {
  QTest::keyClicks(Ui(*form).Edit6, "hi");
  QTest::keyClick(Ui(*form).Edit6, Qt::Key_Return);
  EXPECT_EQ(Ui(*form).Edit6->text(), U("hi"));
  EXPECT_EQ(Ui(*form).RichEdit1->document()->blockCount(), 1);
  // Play commands do nothing without a game.
  ClickButton(Ui(*form).Button1);
  ClickButton(Ui(*form).Button2);
  QTest::mouseClick(Ui(*form).Image2, Qt::RightButton, {}, QPoint(30, 60));
  QTest::mouseClick(Ui(*form).Image3, Qt::LeftButton);
  form->MENU_SCOREClick();
  form->MENU_DISCONNECTClick();
  form->MENU_STARTClick();
}

// Built directly and not by MakeWindow, to see the window before it is shown. Showing it makes the
// card set and the connection object once events run; a window that is not shown has both after a
// command that needs the cards, and one back change then gives design 54.
TEST(WindowStart, TheCardSetIsDrawnRightAfterTheFirstPaintOrWhenNeeded) {
  TForm1 shown;
  EXPECT_FALSE(shown.cards) << "not before the window is up";
  shown.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.cards && shown.connection(); }, 5000));

  TForm1 hidden;
  ASSERT_FALSE(hidden.cards);
  hidden.Button3Click();
  ASSERT_TRUE(hidden.cards);
  EXPECT_EQ(hidden.cards->backIndex, 54);
  EXPECT_TRUE(hidden.connection());
}

// ---------------------------------------------------------------------------
// The window as the host

TEST(WindowAsHost, StartsAGameWithTheFirstUsersAndEndsEveryConnection) {
  auto form = MakeWindow();
  std::string error;
  ASSERT_EQ(form->ConnectAndWait({true, "me", "", "0"}, error), 0);
  EXPECT_EQ(form->connection()->menuState(), MenuState::HostIdle);
  EXPECT_TRUE(Ui(*form).MENU_START->isEnabled());
  EXPECT_FALSE(Ui(*form).MENU_CONNECT->isEnabled());
  EXPECT_EQ(form->seats.statusPanels[0]->text(), U("me"));
  EXPECT_FALSE(form->seats.statusPanels[1]->text().isEmpty());

  const int port = form->connection()->port();
  RawClient b(port), c(port);
  b.SendLine("Lb");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ui(*form).ListBox1->count() == 2; }, 5000));
  Ui(*form).MENU_START->trigger();  // two users: too few, nothing starts
  EXPECT_EQ(form->connection()->menuState(), MenuState::HostIdle);
  c.SendLine("Lc");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ui(*form).ListBox1->count() == 3; }, 5000));
  EXPECT_EQ(Ui(*form).ListBox1->item(0)->text(), U("me"));

  QTest::keyClick(form.get(), Qt::Key_F3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 10000));
  EXPECT_EQ(form->connection()->menuState(), MenuState::HostGame);
  EXPECT_TRUE(Ui(*form).MENU_STOP->isEnabled());
  EXPECT_FALSE(Ui(*form).MENU_START->isEnabled());
  EXPECT_TRUE(form->game.isPlayer);
  EXPECT_EQ(form->game.SeatCount(), 3);

  Ui(*form).MENU_DISCONNECT->trigger();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !form->connection()->connected() && !form->connection()->sock(); }, 10000));
  EXPECT_EQ(form->connection()->menuState(), MenuState::NotConnected);
  EXPECT_EQ(Ui(*form).ListBox1->count(), 0);
  EXPECT_TRUE(b.WaitClosed());
  EXPECT_TRUE(c.WaitClosed());
}

}  // namespace
}  // namespace karune::testing
