// The window in English: every text it shows is translated (no Japanese
// left but the user's own data and the name of the Japanese language), and
// in Japanese it stays as it was. The texts of the layers below keep their
// Japanese word for word.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/Game.h"
#include "net/Catalogue.h"
#include "settings/Confunit.h"
#include "settings/ConnectError.h"
#include "support/Deals.h"
#include "support/FakeHost.h"
#include "support/Japanese.h"
#include "support/WidgetTexts.h"
#include "support/Window.h"
#include "table/HandText.h"
#include "table/Messages.h"
#include "table/QtText.h"
#include "table/Translations.h"
#include "text/Texts.h"

namespace karune::testing {
namespace {

// Decodes the literal as UTF-8. The expected texts hold characters such as →, ♣ and ※ besides
// Japanese, which a Latin-1 conversion would garble.
QString U(const char* s) {
  return QString::fromUtf8(s);
}

QAction* Action(const QObject& form, const char* name) {
  return MainControls::Find<QAction>(form, name);
}

// The Japanese language's item names it in Japanese, whatever the window speaks.
bool OwnName(const Shown& s) {
  // Both the place and the text must match, so 日本語 shown anywhere else still counts as
  // untranslated. The space after the name ends it, which keeps out items whose names merely begin
  // the same way.
  return s.where.startsWith(U("MENU_LANGUAGE_JA ")) && s.text == U("日本語");
}

// Checks the texts that TextsOf collects under top. The lower bound atLeast keeps the check from
// passing when the walk finds nothing. Message boxes hold fewer texts than the window, so their
// callers pass 3 or 2 instead of the default 20. The language's own name is counted before it is
// skipped.
void ExpectNoJapanese(QWidget& top, const char* state, int atLeast = 20) {
  SCOPED_TRACE(state);
  int seen = 0;
  for (const Shown& s : TextsOf(top)) {
    ++seen;
    if (OwnName(s)) continue;
    EXPECT_FALSE(HasJapanese(s.text)) << s.where.toStdString() << ": " << s.text.toStdString();
  }
  EXPECT_GE(seen, atLeast) << "the walk found the texts";
}

// Finds a visible top-level box by its object name, and returns null when there is none or when
// the widget of that name is not a message box. A box that was closed but not yet deleted is
// passed over because it is no longer visible.
QMessageBox* TopBox(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String(name) && w->isVisible())
      return qobject_cast<QMessageBox*>(w);
  }
  return nullptr;
}

void CloseBoxes() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMessageBox*>(w)) w->close();
  }
  // Running the event loop for a moment lets what the closing has posted, deferred deletions
  // included, be handled before the caller looks for boxes again.
  QTest::qWait(1);
}

// Three seats; "me" holds the seven of diamonds, so it moves first, and the joker.
void SendGame(FakeHost& host) {
  host.SendLine(line::Seat(0, 0, "me"));
  host.SendLine(line::Seat(1, 0, "b"));
  host.SendLine(line::Seat(2, 0, "c"));
  // With both ends of each Range included, the hands hold 18, 18 and 17 cards: codes 0 to 51 once
  // each, plus the joker. Code 19 is the seven of diamonds (13 + 6), which is why the second
  // seat's cards skip from 18 to 20. Moving a card between hands means keeping the total at 53
  // without duplicates.
  host.SendLine(DealLine(DeckFromHands({Concat({{19, JokerCode}, Range(0, 12), Range(13, 15)}),
                                        Concat({Range(16, 18), Range(20, 34)}), Range(35, 51)})));
}

// A window made while the translation is installed, as the program does.
class English : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(language.complete()) << "the built-in translations did not load";
    form = MakeWindow();
    form->SetLanguage(Language::English);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  // Boxes left open by a test are closed here, so that the next test's TopBox cannot find them.
  // The window goes next, while the translation is still installed.
  void TearDown() override {
    CloseBoxes();
    form.reset();
  }
  QString LastLine() const { return Ui(*form).RichEdit1->document()->lastBlock().text(); }
  QString TurnStatus() const {
    return form->findChild<QLabel*>(QStringLiteral("TurnStatus"))->text();
  }

  // Declared before form, so the translation is installed before SetUp makes the window and is
  // removed only after the window is gone. Swapping the two members would reverse the order of
  // destruction.
  InstalledLanguage language{Language::English};
  std::unique_ptr<TForm1> form;
};

TEST_F(English, TheWindowAndItsMenusInEveryStateShowNoJapanese) {
  const MainControls ui(*form);
  EXPECT_EQ(form->windowTitle(), U("Karune"));
  EXPECT_EQ(ui.Button1->text(), U("Pass"));
  EXPECT_EQ(Action(*form, "MENU_EXIT")->text(), U("Exit"));
  EXPECT_EQ(Action(*form, "MENU_STOP")->text(), U("End Game"));
  EXPECT_EQ(ui.RichEdit1->toPlainText(), U("<<< Karune Ver 1.00 >>>"));
  EXPECT_TRUE(Action(*form, "MENU_LANGUAGE_EN")->isChecked());
  ExpectNoJapanese(*form, "not connected");
  form->SetReplaying(true);
  EXPECT_EQ(form->windowTitle(), U("Karune - Game record replay"));
  ExpectNoJapanese(*form, "replaying");
  form->SetReplaying(false);
  form->SetAutoPlay(true);
  ExpectNoJapanese(*form, "autoplay on");
  form->SetAutoPlay(false);
}

TEST_F(English, AGameItsQuestionAndItsEndAreToldInEnglish) {
  FakeHost host;
  std::string error;
  // This returns before the test calls Accept, because the system completes a loopback connection
  // as soon as the port is listening. The login line therefore waits to be read until the test has
  // accepted the peer.
  ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(host.port())}, error),
            0);
  ASSERT_TRUE(host.Accept());
  ASSERT_EQ(host.ReadLine(), "Lme");
  // The order decides the log. Names up to and including the user's own are those already there,
  // hence "2 here: b, me" below; c, coming after it, is reported as a new arrival.
  host.SendLine(line::Login("b"));
  host.SendLine(line::Login("me"));
  host.SendLine(line::Login("c"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ui(*form).ListBox1->count() == 3; }, 5000));
  SendGame(host);
  // Two waits for two things: the game state first, then the window's showing of it. The log and
  // the turn label are read only after the second.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 5000));
  ASSERT_TRUE(WaitShown(*form));
  const QString log = Ui(*form).RichEdit1->toPlainText();
  EXPECT_TRUE(log.contains(U("You came in (2 here: b, me)"))) << log.toStdString();
  EXPECT_TRUE(log.contains(U("c came in"))) << log.toStdString();
  EXPECT_TRUE(LastLine().contains(U("Game started. Seats: me → b → c (me plays first)")))
      << LastLine().toStdString();
  EXPECT_EQ(TurnStatus(), U("Your turn"));
  // Why each card of the hand may not go, alone or with the joker.
  const CardStack& hand = OwnHand(*form);
  // An empty answer means that the card may go, so only non-empty ones count as refusals. A hand
  // of 18 cards, each asked about twice, gives 36 answers; requiring more than 10 refusals keeps
  // the language check from passing on empty strings alone.
  int refused = 0;
  for (int i = 0; i < hand.count; ++i) {
    for (bool withJoker : {false, true}) {
      const QString why = WhyNotPlayable(form->game, hand[i].card, withJoker);
      refused += !why.isEmpty();
      EXPECT_FALSE(HasJapanese(why)) << why.toStdString();
    }
  }
  EXPECT_GT(refused, 10);
  ClickCard(*form, 0);  // the ace of clubs, which cannot go yet
  EXPECT_TRUE(Ui(*form).StatusBar1->currentMessage().startsWith(U("A♣ cannot be played: ")))
      << Ui(*form).StatusBar1->currentMessage().toStdString();
  ExpectNoJapanese(*form, "in a game");
  // Setting KARUNE_SHOT to a file path saves a picture of the window at this point. The outcome of
  // the saving is not checked, so it cannot fail the test.
  if (!qEnvironmentVariableIsEmpty("KARUNE_SHOT"))
    form->grab().save(qEnvironmentVariable("KARUNE_SHOT"));

  // Closing the window asks first; the answer is no.
  form->confirmSettings.closeWindow = true;
  QString question, dontAsk;
  // The question is modal, so close() does not return until it is answered; the timer must already
  // be running by then. Every 5 ms it looks for the box, and once found it stops itself, copies
  // the texts out while the box is open, and clicks No. If no box came, question would stay empty
  // and the expectation after close() would fail.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll.stop();
    ExpectNoJapanese(*box, "the question", 3);
    // The box breaks its text into lines.
    question = box->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
    dontAsk = box->checkBox()->text();
    box->button(QMessageBox::No)->click();
  });
  poll.start();
  form->close();
  EXPECT_TRUE(question.contains(U("Closing the window takes you out of the game")))
      << question.toStdString();
  EXPECT_EQ(dontAsk, U("Don't ask again"));

  // The answer No has left the window connected, so the end that follows comes from the host's
  // side.
  host.ClosePeer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsConnected(); }, 5000));
  ASSERT_TRUE(WaitShown(*form));
  EXPECT_EQ(LastLine(), U("※ The host closed the connection (the host left, or finished playing). "
                          "This game ends here."));
  QMessageBox* box = TopBox("EndMessage");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), U("Karune"));
  ExpectNoJapanese(*box, "the end's message", 2);
  ExpectNoJapanese(*form, "after the end");
}

TEST_F(English, EveryEventLineAndTheTurnCue) {
  // Gives each event the same people: bob in seat 1 acting, cat as the other one. A case then sets
  // just the fields its kind needs, and its expected line shows which of them are used.
  const auto event = [](GameEvent::Kind kind) {
    GameEvent e;
    e.kind = kind;
    e.seat = 1;
    e.name = "bob";
    e.otherName = "cat";
    return e;
  };
  GameResult result;
  // The two numbers are the totals before and after the game: amy goes from 10 to 30, shown as
  // "+20 (total 30)", and cat stays at 5, shown as "+0". The last number is the rank. It orders
  // the final line, so cat (2) comes before bob (3) although bob sits before cat.
  result.seats = {{"amy", 10, 30, 1}, {"bob", 0, -10, 3}, {"cat", 5, 5, 2}};
  struct Case {
    GameEvent event;
    const char* says;
  };
  std::vector<Case> cases;
  {
    GameEvent e = event(GameEvent::GameStarted);
    e.result = result;
    cases.push_back({e, "Game started. Seats: amy → bob → cat (bob plays first)"});
  }
  {
    GameEvent e = event(GameEvent::Pass);
    e.tokensLeft = 2;
    cases.push_back({e, "bob passes (2 left)"});
    e.tokensLeft = 0;
    cases.push_back({e, "bob passes (0 left, the next pass is out)"});
  }
  {
    GameEvent e = event(GameEvent::Joker);
    e.card = 5;     // ♣6
    e.forced = 19;  // ♦7
    cases.push_back({e, "bob plays ♣6 with the joker and makes cat play ♦7"});
  }
  {
    GameEvent e = event(GameEvent::Finished);
    e.rank = 1;
    e.points = 20;
    cases.push_back({e, "bob has finished: Winner (+20 points)"});
    e.rank = 3;
    e.points = -10;
    // This flag alone changes the wording from "has finished" to "is left last"; the rank and the
    // points are told the same way.
    e.lastLeft = true;
    cases.push_back({e, "bob is left last: 3rd (-10 points)"});
  }
  {
    GameEvent e = event(GameEvent::Eliminated);
    e.rank = 2;
    e.points = 0;
    cases.push_back({e, "bob is out on a fourth pass: 2nd (+0 points)"});
  }
  {
    GameEvent e = event(GameEvent::GameEnded);
    e.result = result;
    cases.push_back(
        {e, "Game over: Winner amy +20 (total 30), 2nd cat +0 (total 5), 3rd bob -10 (total -10)"});
    e.result.stopped = true;
    // Rank 0 stands for no rank: bob's entry loses its "3rd" but keeps its points, and still comes
    // after the ranked seats.
    e.result.seats[1].rank = 0;
    cases.push_back({e,
                     "The game was stopped: Winner amy +20 (total 30), 2nd cat +0 (total 5), "
                     "bob -10 (total -10)"});
  }
  {
    GameEvent e = event(GameEvent::StandIn);
    cases.push_back({e, "bob took cat's seat"});
  }
  for (const Case& c : cases) {
    form->OnGameEvent(c.event);
    ASSERT_TRUE(WaitShown(*form));
    EXPECT_EQ(LastLine(), TForm1::EventMark() + U(c.says));
  }
  // Turn is tested apart from the cases because its text is read from the TurnStatus label, not
  // from the log. The second event still carries bob's name, which shows that own takes precedence
  // over it.
  GameEvent turn = event(GameEvent::Turn);
  form->OnGameEvent(turn);
  ASSERT_TRUE(WaitShown(*form));
  EXPECT_EQ(TurnStatus(), U("bob's turn"));
  turn.own = true;
  form->OnGameEvent(turn);
  ASSERT_TRUE(WaitShown(*form));
  EXPECT_EQ(TurnStatus(), U("Your turn"));
  ExpectNoJapanese(*form, "after every event");
}

TEST_F(English, ARankLabelGrowsToItsTranslationLeftward) {
  const MainControls ui(*form);
  // Taken before the first ShowRank, as the reference for all that follows. It also serves for
  // Label2's width below, so the two labels must be designed equally wide.
  const QRect designed = ui.Label1->geometry();
  form->view.ShowRank(0, WinnerText);
  form->view.ShowRank(1, RankText(2));
  ASSERT_TRUE(WaitShown(*form));
  EXPECT_EQ(ui.Label1->text(), U("Winner"));
  EXPECT_EQ(ui.Label2->text(), U("2nd"));
  const QRect grown = ui.Label1->geometry();
  // The right edge stays put while the width grows, so the extra room is taken on the left.
  EXPECT_EQ(grown.right(), designed.right());
  EXPECT_GE(grown.width(), ui.Label1->fontMetrics().horizontalAdvance(U("Winner")));
  EXPECT_EQ(ui.Label2->width(), designed.width()) << "a short text keeps the designed size";
  // The next game's text in the same label goes back to the designed size.
  form->view.ShowRank(0, RankText(3));
  ASSERT_TRUE(WaitShown(*form));
  EXPECT_EQ(ui.Label1->geometry(), designed);
}

TEST_F(English, TheHandsCardsAndRefusals) {
  EXPECT_EQ(CardName(51), U("King of Spades"));
  // Codes run thirteen to a suit in the order clubs, diamonds, hearts, spades, with the ace first.
  // So 26 + 6 is the seventh heart, and 51 = 39 + 12 is the king of spades.
  EXPECT_EQ(CardName(26 + 6), U("7 of Hearts"));
  EXPECT_EQ(CardName(13), U("Ace of Diamonds"));
  EXPECT_EQ(CardName(JokerCode), U("Joker"));
  EXPECT_EQ(CardLabel(JokerCode), U("Joker"));
  for (int code = 0; code <= JokerCode; ++code)
    EXPECT_FALSE(HasJapanese(CardName(code))) << CardName(code).toStdString();
  EXPECT_EQ(WhyNotPlayable(form->game, 5), U("No game is in progress"));
}

TEST_F(English, TheMessagesOfTheLayersBelow) {
  // The codes are walked as integers, so they must be contiguous and LastCode must stay the
  // highest; a code added beyond it would go untested.
  for (int code = ConnectError::HandleEmpty; code <= ConnectError::LastCode; ++code) {
    ConnectError e{static_cast<ConnectError::Code>(code), "game.example", "8123"};
    // The digit 9 occurs in none of the other words searched for below, so finding it in a text
    // means that the seconds were put in.
    e.seconds = 9;
    const QString text = ConnectErrorText(e);
    EXPECT_FALSE(text.isEmpty()) << code;
    EXPECT_FALSE(HasJapanese(text)) << text.toStdString();
    // Word for word what the terminal says in English.
    EXPECT_EQ(text, QString::fromStdString(ConnectMessage(e, Language::English))) << code;
    // What the Japanese names, the English names too.
    const QString japanese = QString::fromStdString(ConnectMessage(e, Language::Japanese));
    for (const char* word : {"game.example", "8123", "31", "15", "127", "9"})
      EXPECT_EQ(text.contains(U(word)), japanese.contains(U(word))) << text.toStdString();
  }
  // Every text of the catalogue: the window's translator and the table built
  // into the programs without Qt read the same translation.
  for (const text::Text* t : text::All()) {
    EXPECT_EQ(QCoreApplication::translate(t->context, t->source),
              QString::fromUtf8(text::Translate(*t, Language::English).data()))
        << t->context << " | " << t->source;
  }
  EXPECT_EQ(HandleTakenText("taken"),
            QString::fromStdString(HandleTakenMessage("taken", Language::English)));
  EXPECT_EQ(ConnectErrorText({ConnectError::HostUnreachable, "game.example", "8123"}),
            U("Could not connect to port 8123 of game.example. Check the address and the port, "
              "and that the server is running."));
  EXPECT_EQ(HandleTakenText("taken"),
            U("The handle \"taken\" is used by somebody else. Connect with another handle."));
  const char* const ranks[] = {"Winner", "2nd", "3rd", "4th", "5th", "6th"};
  // The table has six entries, read at r - 1, so raising MaxSeats above 6 needs more of them here.
  for (int r = 1; r <= MaxSeats; ++r) EXPECT_EQ(RankName(r), U(ranks[r - 1]));

  // A failed reconnection says why in the window's language: the host has
  // gone, and its port with it.
  int port = 0;
  {
    FakeHost host;
    port = host.port();
    std::string error;
    ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(port)}, error), 0);
    ASSERT_TRUE(host.Accept());
    host.ClosePeer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->CanReconnect(); }, 5000));
  }
  // The failed reconnection reports itself in a box named EndMessage. Any box left by the lost
  // connection must go first, or TopBox could return that one instead.
  CloseBoxes();
  Action(*form, "MENU_RECONNECT")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsConnecting(); }, 15000));
  const QMessageBox* box = TopBox("EndMessage");
  ASSERT_NE(box, nullptr);
  const QString why =
      ConnectErrorText({ConnectError::HostRefused, "127.0.0.1", std::to_string(port)});
  EXPECT_FALSE(HasJapanese(why)) << why.toStdString();
  EXPECT_EQ(box->text(), U("Could not reconnect.\n") + why);
  EXPECT_EQ(LastLine(), U("※ Could not reconnect: ") + why);
}

// Choosing a language keeps it and says, in that language, when it comes.
TEST(LanguageMenu, KeepsTheChoiceAndSaysItComesAtTheNextStart) {
  auto form = MakeWindow();
  std::vector<Language> saved;
  std::string failing;
  // Stands in for writing the settings file. An empty result means success, and anything else is
  // the path that could not be written. Because failing is captured by reference, setting it later
  // in the test turns the next save into a failure.
  form->saveLanguage = [&](Language l) {
    saved.push_back(l);
    return failing;
  };
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QAction* ja = Action(*form, "MENU_LANGUAGE_JA");
  QAction* en = Action(*form, "MENU_LANGUAGE_EN");
  EXPECT_EQ(ja->text(), U("日本語"));
  EXPECT_EQ(en->text(), U("English"));
  EXPECT_TRUE(ja->isChecked());
  en->trigger();
  EXPECT_EQ(saved, std::vector<Language>{Language::English});
  EXPECT_TRUE(en->isChecked());
  QMessageBox* box = TopBox("LanguageMessage");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), U("Karune will be in English from its next start."));
  // Back to the language in effect: kept, and nothing more to say.
  CloseBoxes();
  ja->trigger();
  EXPECT_EQ(saved, (std::vector<Language>{Language::English, Language::Japanese}));
  EXPECT_EQ(TopBox("LanguageMessage"), nullptr);
  // A file that cannot be written says so, with its path.
  failing = "/nowhere/karune.INI";
  // The choice is again English, but no translation is installed in this test, so the failure is
  // told in Japanese. It comes in the box named EndMessage, not in the LanguageMessage box that
  // announces a successful change.
  en->trigger();
  box = TopBox("EndMessage");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), U("ﾌｧｲﾙ /nowhere/karune.INI を作成できません"));
  CloseBoxes();
}

TEST(Japanese, TheWindowKeepsItsTextsAndTheMappedMessagesTheirWording) {
  auto form = MakeWindow();
  const MainControls ui(*form);
  EXPECT_EQ(form->windowTitle(), U("カルネ"));
  EXPECT_EQ(ui.Button1->text(), U("パス"));
  EXPECT_EQ(ui.Button3->text(), U("カード模様変更"));
  EXPECT_EQ(Action(*form, "MENU_EXIT")->text(), U("終了"));
  EXPECT_EQ(Action(*form, "MENU_STOP")->text(), U("終了"));
  EXPECT_EQ(Action(*form, "MENU_CONFIRM_PASS")->text(), U("失格になるパスの前"));
  EXPECT_EQ(form->findChild<QMenu*>(QStringLiteral("MENU_LANGUAGE"))->title(),
            U("言語 (Language)"));
  EXPECT_EQ(ui.RichEdit1->toPlainText(), U("<<< カルネ Ver 1.00 >>>"));
  EXPECT_EQ(ui.Image1->accessibleName(), U("場"));
  EXPECT_EQ(CardName(26 + 6), U("ハートの7"));
  EXPECT_EQ(CardName(39), U("スペードのA"));

  // Word for word what the layers below say in Japanese, a Shift-JIS address
  // and handle included.
  const std::string sjisName = "\x83T\x81[\x83o";  // サーバ
  // The address is handed over in Shift-JIS while ConnectMessage's result is read as UTF-8, so
  // equality also shows that the name was converted and not passed through as raw bytes.
  for (int code = ConnectError::None; code <= ConnectError::LastCode; ++code) {
    ConnectError e{static_cast<ConnectError::Code>(code), sjisName, "8123"};
    e.seconds = 9;
    EXPECT_EQ(ConnectErrorText(e), QString::fromStdString(ConnectMessage(e, Language::Japanese)))
        << code;
  }
  EXPECT_EQ(HandleTakenText(sjisName),
            QString::fromStdString(HandleTakenMessage(sjisName, Language::Japanese)));
  // With no translator installed, translate() gives back its source text. The catalogue's sources
  // are therefore the Japanese wording itself, and editing one changes what the window shows.
  for (const text::Text* t : text::All())
    EXPECT_EQ(QCoreApplication::translate(t->context, t->source), QString::fromUtf8(t->source));
  for (int r = 1; r <= MaxSeats; ++r) EXPECT_EQ(RankName(r), FromSjis(RankText(r))) << r;
  std::string cannot = CannotCreateFileText;
  // The path is put in before the text is converted from Shift-JIS. The search cannot hit the
  // middle of a character, since % is never the second byte of one, and the path here is plain
  // ASCII.
  cannot.replace(cannot.find("%s"), 2, "/x/karune.INI");
  EXPECT_EQ(CannotCreateFileMessage("/x/karune.INI"), FromSjis(cannot));

  // The rank label keeps its designed place.
  const QRect designed = ui.Label2->geometry();
  form->view.ShowRank(1, WinnerText);
  ASSERT_TRUE(WaitShown(*form));
  EXPECT_EQ(ui.Label2->text(), U("優勝"));
  EXPECT_EQ(ui.Label2->geometry(), designed);
}

TEST(Japanese, TheTranslationComesAndGoesWithItsInstaller) {
  {
    // The inner scope ends the installer's life. RankName has to look its text up at each call: a
    // result kept from the first would still be English after the brace.
    InstalledLanguage english(Language::English);
    ASSERT_TRUE(english.complete());
    EXPECT_EQ(RankName(1), U("Winner"));
  }
  EXPECT_EQ(RankName(1), U("優勝"));
}

TEST(ChooseLanguage, TheFileFirstThenTheLocale) {
  // No setting means that the locale decides: English of either country gives English, while
  // German and the C locale fall back to Japanese just as a Japanese locale does. In the last two
  // rows the setting contradicts the locale and wins, once in each direction.
  const struct {
    std::optional<Language> setting;
    QLocale locale;
    Language want;
  } cases[] = {
      {std::nullopt, QLocale(QLocale::English, QLocale::UnitedStates), Language::English},
      {std::nullopt, QLocale(QLocale::English, QLocale::UnitedKingdom), Language::English},
      {std::nullopt, QLocale(QLocale::Japanese, QLocale::Japan), Language::Japanese},
      {std::nullopt, QLocale(QLocale::German, QLocale::Germany), Language::Japanese},
      {std::nullopt, QLocale::c(), Language::Japanese},
      {Language::Japanese, QLocale(QLocale::English, QLocale::UnitedStates), Language::Japanese},
      {Language::English, QLocale(QLocale::Japanese, QLocale::Japan), Language::English},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseLanguage(c.setting, c.locale), c.want) << c.locale.name().toStdString();
}

}  // namespace
}  // namespace karune::testing
