// The replay viewer on a real window: a game the window played live is
// replayed from its record, and each step shows the table the live game
// showed after the same line.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bot/BotThread.h"
#include "dialogs/GameDialogs.h"
#include "support/Bots.h"
#include "support/Window.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

// What the table shows: every picture, handle and score field (with its
// highlight) and rank label (a hidden one shows no text).
struct Table {
  std::map<QString, QImage> images;
  std::map<QString, QString> texts;
  bool operator==(const Table&) const = default;
};

Table Snapshot(const TForm1& form) {
  Table t;
  for (const ImageView* v : form.findChildren<ImageView*>()) {
    if (v->objectName().startsWith(QLatin1String("Image"))) t.images[v->objectName()] = v->canvas();
  }
  for (const QLineEdit* e : form.findChildren<QLineEdit*>()) {
    if (e->objectName() == QLatin1String("Edit6")) continue;  // the chat input
    t.texts[e->objectName()] = e->text() + QLatin1Char('|') + e->palette().base().color().name();
  }
  for (const QLabel* l : form.findChildren<QLabel*>()) {
    if (l->objectName().startsWith(QLatin1String("Label")))
      t.texts[l->objectName()] = l->isHidden() ? QStringLiteral("hidden") : l->text();
  }
  return t;
}

// Where two tables differ, for the failure message.
std::string Difference(const Table& a, const Table& b) {
  std::string out;
  for (const auto& [name, image] : a.images) {
    if (b.images.count(name) == 0 || b.images.at(name) != image) out += name.toStdString() + " ";
  }
  for (const auto& [name, text] : a.texts) {
    if (b.texts.count(name) == 0 || b.texts.at(name) != text)
      out += name.toStdString() + " (" + text.toStdString() + " vs " +
             (b.texts.count(name) ? b.texts.at(name).toStdString() : "") + ") ";
  }
  return out;
}

QAction* Action(const TForm1& form, const char* name) {
  return form.findChild<QAction*>(QString::fromLatin1(name));
}

class ReplayView : public ::testing::Test {
 protected:
  // One live game on the window, hosting two computer players; the table
  // after each game line is kept.
  void SetUp() override {
    form = MakeWindow(33);
    form->SetRecordSettings({true, 200});
    // A line is on screen once its steps have played: at once for a line
    // without pauses, else when the window's queue has run empty.
    form->afterGameLine = [this](char) {
      ++applied;
      if (!form->view.busy()) live[applied] = Snapshot(*form);
    };
    const QMetaObject::Connection shown =
        QObject::connect(&form->mainThread, &QtMainThread::played, form.get(), [this] {
          if (live.count(applied) == 0) live[applied] = Snapshot(*form);
        });
    bool ended = false;
    form->game.onGameEnd = [&](const GameState&) { ended = true; };
    std::string error;
    ASSERT_EQ(form->ConnectAndWait({true, "me", "", "0"}, error), 0) << error;
    const int port = form->connection()->port();
    auto b1 = RandomBot("bot1", port, 3);
    auto b2 = RandomBot("bot2", port, 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->connection()->lobby().users.size() == 3; }));
    Action(*form, "MENU_START")->trigger();
    RandomSource choice(7);
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      if (form->game.IsMyMove()) {
        const std::vector<Move> legal = form->game.LegalMoves();
        MakeMove(*form, legal[static_cast<size_t>(choice.Next()) % legal.size()]);
      }
      QTest::qWait(1);
    }
    ASSERT_TRUE(ended) << "the live game did not end";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->view.busy(); }, 10000));
    if (live.count(applied) == 0) live[applied] = Snapshot(*form);
    QObject::disconnect(shown);
    form->afterGameLine = nullptr;
    form->game.onGameEnd = nullptr;
    recordPath = form->connection()->recorder().lastWritten();
    ASSERT_FALSE(recordPath.empty());
    Action(*form, "MENU_DISCONNECT")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsConnected(); }, 10000));
    b1.reset();
    b2.reset();

    dir = QDir::tempPath().toStdString() + "/karune-replay-view-" +
          std::to_string(QCoreApplication::applicationPid());
    QDir().mkpath(QString::fromStdString(dir));
    dialogs = std::make_unique<GameDialogs>(*form, SettingsFile(dir + "/karune.INI", dir + "/"));
    dialogs->showMessage = [this](const QString& text) { messages.push_back(text); };
  }
  void TearDown() override {
    dialogs.reset();
    form.reset();
    QDir(QString::fromStdString(dir)).removeRecursively();
  }

  // The live table after record line n (1-based); lines before the deal
  // show what came before the game and are not compared.
  void ExpectLiveTable(ReplayViewer& v, int n) {
    ASSERT_EQ(v.position(), n);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->view.busy(); }, 10000));
    const auto at = live.find(n);
    ASSERT_NE(at, live.end()) << "no live table after line " << n;
    const Table shown = Snapshot(*form);
    EXPECT_TRUE(shown == at->second) << "after line " << n << ": " << Difference(shown, at->second);
  }

  std::unique_ptr<TForm1> form;
  std::unique_ptr<GameDialogs> dialogs;
  int applied = 0;
  std::map<int, Table> live;  // the table after line n
  std::string recordPath, dir;
  std::vector<QString> messages;
};

TEST_F(ReplayView, EveryStepShowsTheLiveTable) {
  ASSERT_TRUE(dialogs->OpenReplay(QString::fromStdString(recordPath)));
  ReplayViewer& v = *dialogs->replay;
  ASSERT_EQ(v.lineCount(), applied);
  ASSERT_EQ(static_cast<int>(live.size()), applied) << "every line's table was seen";
  EXPECT_TRUE(form->replaying());
  EXPECT_FALSE(Action(*form, "MENU_CONNECT")->isEnabled()) << "no connection during a replay";
  EXPECT_FALSE(Action(*form, "MENU_REPLAY")->isEnabled());
  EXPECT_TRUE(form->windowTitle().contains(QString::fromUtf8("棋譜再生")));
  EXPECT_EQ(v.position(), 0);

  const int deal = static_cast<int>(v.record().seats.size()) + 1;  // the D line
  const long stepsBefore = form->mainThread.stepsTaken();
  for (int n = 1; n <= v.lineCount(); ++n) {
    v.Forward();
    if (n >= deal) ExpectLiveTable(v, n);
  }
  v.Forward();  // past the end: nothing
  EXPECT_EQ(v.position(), v.lineCount());
  // Back rebuilds from the start, quietly.
  for (int n = v.lineCount() - 1; n >= v.lineCount() - 6; --n) {
    v.Back();
    ExpectLiveTable(v, n);
  }
  v.ToEnd();
  ExpectLiveTable(v, v.lineCount());
  v.ToStart();
  EXPECT_EQ(v.position(), 0);
  for (int n = 0; n < deal + 3; ++n) v.Forward();
  ExpectLiveTable(v, deal + 3);

  EXPECT_EQ(form->mainThread.stepsTaken(), stepsBefore) << "steps and jumps have no pauses";

  // At the game's pace (the window's pauses, sped up), one line a timer step.
  v.pacePercent = 1;
  v.Play();
  EXPECT_TRUE(v.playing());
  EXPECT_EQ(v.position(), deal + 3) << "the first step waits for the event loop";
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.position() == v.lineCount(); }, 20000));
  EXPECT_FALSE(v.playing());
  ExpectLiveTable(v, v.lineCount());
  EXPECT_GT(form->mainThread.stepsTaken(), stepsBefore) << "the game's pauses were played";

  v.close();
  EXPECT_FALSE(form->replaying());
  EXPECT_TRUE(Action(*form, "MENU_CONNECT")->isEnabled());
  EXPECT_TRUE(Action(*form, "MENU_REPLAY")->isEnabled());
}

TEST_F(ReplayView, ARecordThatCannotBeReadSaysSo) {
  const std::string damaged = dir + "/damaged.txt";
  std::ofstream(damaged) << "karune-record 1\twhen=x\n";
  for (const std::string& path : {damaged, dir + "/missing.txt"}) {
    messages.clear();
    EXPECT_FALSE(dialogs->OpenReplay(QString::fromStdString(path)));
    EXPECT_EQ(dialogs->replay, nullptr);
    ASSERT_EQ(messages.size(), 1u) << path;
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8("再生できません"))) << path;
    EXPECT_FALSE(form->replaying());
  }
  // A replay through the menu: the file dialog's pick.
  dialogs->pickRecord = [this] { return QString::fromStdString(recordPath); };
  Action(*form, "MENU_REPLAY")->trigger();
  ASSERT_NE(dialogs->replay, nullptr);
  EXPECT_TRUE(form->replaying());
}

// The recorder's report of a folder it cannot write reaches the chat log.
TEST(RecordsInTheWindow, AFolderThatCannotBeWrittenIsSaidInTheChatLog) {
  auto form = MakeWindow();
  form->SetRecordSettings({true, 200});
  ASSERT_TRUE(form->connection()->recorder().onCannotWrite);
  form->connection()->recorder().onCannotWrite("/nowhere/records");
  const QString log = Ui(*form).RichEdit1->toPlainText();
  EXPECT_TRUE(log.contains(QString::fromUtf8("棋譜を保存できません"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QLatin1String("/nowhere/records"))) << log.toStdString();
}

}  // namespace
}  // namespace karune::testing
