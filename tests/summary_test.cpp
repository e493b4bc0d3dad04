// The game summary: its numbers against the game's own standing, the
// chart's data over the games of a session, the host's next game, and the
// questions kept in the settings file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/GameDialogs.h"
#include "net/Catalogue.h"
#include "support/Deals.h"
#include "support/FakeHost.h"
#include "support/RawClient.h"
#include "support/Window.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

// Decodes the literal as UTF-8, so the Japanese cell texts compare equal to what the widgets hold.
QString U(const char* s) {
  return QString::fromUtf8(s);
}

// Each result row is a handle, the score carried in, the score afterwards and the rank. A point's
// x is the number of games finished, so game i runs from x = i to x = i + 1.
TEST(ChartLines, OneLinePerPlayerFromWhereItsFirstGameBegan) {
  using Points = std::vector<std::pair<int, int>>;
  const std::vector<GameResult> games = {
      {{{"a", 0, -50, 3}, {"b", 0, 0, 2}, {"c", 0, 50, 1}}, false},
      // d takes a's seat; a sits out.
      {{{"d", 20, 70, 1}, {"b", 0, -50, 3}, {"c", 50, 50, 2}}, false},
      // a is back; b's score was cleared between the games.
      {{{"a", -50, -50, 0}, {"b", 0, 0, 0}, {"c", 50, 50, 0}}, true},
  };
  // a sits out the second game but has a point at x = 2, where it comes back with -50. b has two
  // points at x = 2 because it ended at -50 and was carried in at 0; c's unchanged 50 gives just
  // one. d starts at x = 1 with its carried 20 and stops at x = 2, as it plays no later game. The
  // stopped third game still adds a point at x = 3.
  const std::vector<ChartLine> want = {
      {"a", Points{{0, 0}, {1, -50}, {2, -50}, {3, -50}}},
      {"b", Points{{0, 0}, {1, 0}, {2, -50}, {2, 0}, {3, 0}}},
      {"c", Points{{0, 0}, {1, 50}, {2, 50}, {3, 50}}},
      {"d", Points{{1, 20}, {2, 70}}},
  };
  EXPECT_EQ(ChartLines(games), want);
  EXPECT_TRUE(ChartLines({}).empty());
}

// A client window with the game dialogs, at a bare host.
class Summary : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/karune-summary-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/karune.INI";
    form = MakeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Building the dialogs loads the questions from the settings file into the form, so the form's
    // confirmSettings can only be overridden after this.
    dialogs = std::make_unique<GameDialogs>(*form, SettingsFile(path, dir + "/"));
    // The file asks every question; nobody here would answer one.
    form->confirmSettings = {false, false, false, false};
    // Counts the game lines the window has applied; Play waits on this count after each move.
    form->afterGameLine = [this](char) { ++applied; };
  }
  // The dialogs were built on the form, so they go first. The file has to go before its directory,
  // since rmdir removes only an empty one.
  void TearDown() override {
    dialogs.reset();
    form.reset();
    std::remove(path.c_str());
    rmdir(dir.c_str());
  }
  void Connect() {
    std::string error;
    ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(host.port())}, error),
              0);
    ASSERT_TRUE(host.Accept());
    ASSERT_EQ(host.ReadLine(), "Lme");
  }
  // Plays one whole game from the host's side: a seat line per player, the deal, then the moves.
  // It needs three handles with a score for each, and moves that end the game. The first hand goes
  // to whichever handle is listed first.
  void Play(const std::vector<std::string>& handles, const std::vector<int>& scores,
            const std::vector<std::string>& moves) {
    // a starts (seven of diamonds) and holds the joker.
    const std::vector<std::vector<int>> hands = {
        Concat({{19, JokerCode}, Range(0, 12), Range(13, 15)}),
        Concat({Range(16, 18), Range(20, 34)}), Range(35, 51)};
    for (size_t i = 0; i < handles.size(); ++i)
      host.SendLine(line::Seat(static_cast<int>(i), scores[i], handles[i]));
    // The hands hold 18, 18 and 17 cards, 53 in all. Position k of the deck goes to seat k % 3, so
    // the last seat must be the one with a card less.
    host.SendLine(DealLine(DeckFromHands(hands)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 10000));
    ASSERT_TRUE(WaitShown(*form));
    // One at a time, each shown on the window's own loop: waiting in steps
    // of qWaitFor's would stretch every pause.
    for (const std::string& m : moves) {
      // Read before the line is sent, so that the wait below can only be met by this move.
      const int before = applied;
      host.SendLine(m);
      ASSERT_TRUE(QTest::qWaitFor([&] { return applied > before; }, 10000)) << m;
      ASSERT_TRUE(WaitShown(*form)) << m;
    }
    ASSERT_FALSE(form->game.gameRunning);
  }
  // The table's texts row by row: place, handle, change in this game, total. Each cell must have
  // an item, because item() returns null for an unset one.
  std::vector<std::vector<QString>> Rows() const {
    std::vector<std::vector<QString>> rows;
    QTableWidget* t = dialogs->summary->Ranks;
    for (int r = 0; r < t->rowCount(); ++r) {
      std::vector<QString> row;
      for (int c = 0; c < t->columnCount(); ++c) row.push_back(t->item(r, c)->text());
      rows.push_back(row);
    }
    return rows;
  }
  // Read as binary so that the CR LF line ends can be compared; a missing file gives an empty
  // string.
  std::string ReadFile() const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir, path;
  FakeHost host;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<GameDialogs> dialogs;
  int applied = 0;
};

// Everybody passes; the first to pass a fourth time is out first.
const std::vector<std::string> kAllPass(11, "P");

TEST_F(Summary, ShowsEachGamesStandingAndTheTotalsOverTheSession) {
  Connect();
  // Nine passes use up three for each seat. The tenth puts a out and the eleventh b, which leaves
  // c as the winner.
  Play({"a", "b", "c"}, {0, 0, 0}, kAllPass);
  TGameSummary& s = *dialogs->summary;
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.isVisible(); }, 5000)) << "shown at the game end";
  using Rows = std::vector<std::vector<QString>>;
  EXPECT_EQ(this->Rows(), (Rows{{U("優勝"), U("c"), U("+50"), U("50")},
                                {U("2位"), U("b"), U("+0"), U("0")},
                                {U("3位"), U("a"), U("-50"), U("-50")}}));
  ASSERT_EQ(form->SessionGames().size(), 1u);
  EXPECT_FALSE(s.NextGame->isVisible()) << "only the host starts games";
  // Closed so that the next wait for visibility proves the second game opened it again.
  s.close();

  // The next game seats them anew, carrying the totals in.
  Play({"c", "a", "b"}, {50, -50, 0}, kAllPass);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.isVisible(); }, 5000));
  // The order follows this game's places, not the totals: a is second with -50, above c, whose 50
  // - 50 leaves 0.
  EXPECT_EQ(this->Rows(), (Rows{{U("優勝"), U("b"), U("+50"), U("50")},
                                {U("2位"), U("a"), U("+0"), U("-50")},
                                {U("3位"), U("c"), U("-50"), U("0")}}));
  // The rows agree with what the seats show.
  EXPECT_EQ(Ui(*form).Edit8->text().trimmed(), U("0")) << "c's total at the own position";
  using Points = std::vector<std::pair<int, int>>;
  // The second game's seating of c, a, b does not reorder the lines. The carried scores match the
  // earlier ends, so x = 1 has a single point per line.
  EXPECT_EQ(s.Chart->lines(), (std::vector<ChartLine>{{"a", Points{{0, 0}, {1, -50}, {2, -50}}},
                                                      {"b", Points{{0, 0}, {1, 0}, {2, 50}}},
                                                      {"c", Points{{0, 0}, {1, 50}, {2, 0}}}}));
  // The chart draws something of each player's colour.
  const QImage chart = s.Chart->grab().toImage();
  for (size_t i = 0; i < 3; ++i) {
    bool found = false;
    // rgb() is fully opaque, so a pixel matches only if it has exactly this colour unblended.
    const QRgb want = ScoreChart::LineColour(i).rgb();
    for (int y = 0; y < chart.height() && !found; ++y)
      for (int x = 0; x < chart.width() && !found; ++x) found = chart.pixel(x, y) == want;
    EXPECT_TRUE(found) << "line " << i;
  }
}

TEST_F(Summary, AStoppedGameKeepsTheCarriedScores) {
  Connect();
  Play({"a", "b", "c"}, {10, -50, 0}, {"P", "T46", "E"});
  TGameSummary& s = *dialogs->summary;
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.isVisible(); }, 5000));
  using Rows = std::vector<std::vector<QString>>;
  // Without places the rows stay in seat order, and each total is the score carried in: 10, -50
  // and 0.
  EXPECT_EQ(this->Rows(), (Rows{{U("－"), U("a"), U("+0"), U("10")},
                                {U("－"), U("b"), U("+0"), U("-50")},
                                {U("－"), U("c"), U("+0"), U("0")}}));
  EXPECT_TRUE(s.windowTitle().contains(U("中止")));
}

TEST_F(Summary, TheHostsCopyOffersTheNextGame) {
  std::string error;
  // Port 0 lets the system pick a free port, which the raw users then read from the connection.
  ASSERT_EQ(form->ConnectAndWait({true, "host", "", "0"}, error), 0) << error;
  std::vector<std::unique_ptr<RawClient>> users;
  for (const char* h : {"b", "c"}) {
    users.push_back(std::make_unique<RawClient>(form->connection()->port()));
    users.back()->SendLine(line::Login(h));
  }
  // Three entries: the host itself and the two raw logins.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ui(*form).ListBox1->count() == 3; }, 5000));
  Ui(*form).MENU_START->trigger();
  ASSERT_TRUE(dialogs->form4->isVisible());
  QTest::mouseClick(dialogs->form4->Button4, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 10000));
  ASSERT_TRUE(WaitShown(*form));
  form->MENU_STOPClick();
  TGameSummary& s = *dialogs->summary;
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.isVisible(); }, 10000));
  // Shown here because this window is the host; in the first test, where it is a client, the
  // button stays hidden.
  EXPECT_TRUE(s.NextGame->isVisible());
  EXPECT_TRUE(s.NextGame->isEnabled());
  QTest::mouseClick(s.NextGame, Qt::LeftButton);
  EXPECT_FALSE(s.isVisible());
  EXPECT_TRUE(dialogs->form4->isVisible()) << "the player selection, as Game > 開始 opens it";
  EXPECT_EQ(form->menuState(), MenuState::HostSelecting);
  dialogs->form4->close();
  users.clear();
}

TEST_F(Summary, AQuestionTurnedOffIsKeptInTheSettingsFile) {
  // Reset first, as the assignment alone would build the new dialogs while the old ones were still
  // attached to the form.
  dialogs.reset();
  dialogs = std::make_unique<GameDialogs>(*form, SettingsFile(path, dir + "/"));
  EXPECT_EQ(form->confirmSettings, ConfirmSettings{}) << "no file: every question is asked";
  form->dialogs.confirmSettingsChanged({true, false, true, true});
  // The text check covers the first two answers; reading the file back below covers all four.
  EXPECT_NE(ReadFile().find("[CONFIRM]\r\nFourthPass=true\r\nClose=false\r\n"), std::string::npos)
      << ReadFile();
  // The next run reads it back.
  dialogs.reset();
  // Back to asking everything, so that the false expected for the second question can only have
  // come from the file.
  form->confirmSettings = {};
  dialogs = std::make_unique<GameDialogs>(*form, SettingsFile(path, dir + "/"));
  EXPECT_EQ(form->confirmSettings, (ConfirmSettings{true, false, true, true}));
}

}  // namespace
}  // namespace karune::testing
