// The dialogs in English: every text they show, open them as the user
// does, is translated and none is cut; the rules keep their layout. Without
// the translation they show the designed Japanese.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/GameDialogs.h"
#include "dialogs/InfoDialogs.h"
#include "game/Game.h"
#include "settings/Confunit.h"
#include "support/Japanese.h"
#include "support/WidgetTexts.h"
#include "support/Window.h"
#include "table/QtText.h"
#include "table/Translations.h"

namespace karune::testing {
namespace {

QString U(const char* s) {
  return QString::fromUtf8(s);
}

// A text that needs more room than its control gives it, on the dialogs of
// fixed size: the control's name, else empty.
QString CutText(QWidget& top) {
  // The search goes through all levels below the window, so controls inside group boxes are
  // measured too.
  QList<QWidget*> all = top.findChildren<QWidget*>();
  for (QWidget* w : all) {
    const QFontMetrics fm = w->fontMetrics();
    // A control of a kind not handled below keeps 0 for both and therefore never counts as cut.
    // The same goes for labels that wrap or show a picture.
    int need = 0, room = 0;
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && l->pixmap().isNull()) {
      // A text of several lines needs its widest one.
      for (const QString& line : l->text().split(QLatin1Char('\n')))
        need = std::max(need, fm.horizontalAdvance(line));
      room = l->contentsRect().width();
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      // The size hint also counts the box or circle and the gap beside it, which the width of the
      // text alone would miss.
      need = w->sizeHint().width();
      room = w->width();
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
      // A text 60 pixels wide therefore needs 68, and a button of 67 is reported.
      need = fm.horizontalAdvance(b->text()) + 8;  // the frame and a little air
      room = b->width();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      need = fm.horizontalAdvance(g->title()) + 16;
      room = g->width();
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w);
               m && m->lineWrapMode() == QPlainTextEdit::NoWrap) {
      // Lines that do not wrap fit without scrolling sideways.
      for (const QString& line : m->toPlainText().split(QLatin1Char('\n')))
        need = std::max(need, fm.horizontalAdvance(line));
      // The viewport leaves out the frame and any scroll bar, and the document keeps its margin on
      // both the left and the right.
      room = m->viewport()->width() - 2 * static_cast<int>(m->document()->documentMargin());
    }
    // The first control that is too small ends the search, so further ones show up after it has
    // been put right.
    if (need > room) {
      return QStringLiteral("%1 (%2) needs %3 pixels, has %4")
          .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
          .arg(need)
          .arg(room);
    }
  }
  return {};
}

// Runs what opens a modal window and reads that window, then closes it.
struct ModalSeen {
  // The text is filled for message boxes alone and the filters below for file dialogs alone. Both
  // stay empty for other windows.
  QString title, text;
  QStringList filters;
};
// The call to open does not return while the modal window is up. The reading is therefore done by
// a timer that fires inside the window's own event loop.
ModalSeen SeeModal(const std::function<void()>& open) {
  ModalSeen seen;
  bool found = false;
  // Needs its type spelled out because it hands itself to the timer again, every 5 milliseconds,
  // until a modal window is there.
  std::function<void()> look = [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      QTimer::singleShot(5, look);
      return;
    }
    found = true;
    seen.title = w->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(w)) seen.text = box->text();
    if (auto* files = qobject_cast<QFileDialog*>(w)) seen.filters = files->nameFilters();
    // Rejecting the window ends its event loop, which lets the call to open return.
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  };
  // Has to be set before the call to open, since the next line blocks until the window is closed.
  QTimer::singleShot(0, look);
  open();
  EXPECT_TRUE(found) << "no modal window opened";
  return seen;
}

std::string ShiftJis(const char* utf8) {
  return ToSjis(U(utf8)).bytes;
}

// A window with every dialog on a settings file of its own, in English or
// in Japanese (no translation installed).
class DialogsInLanguage : public ::testing::Test {
 protected:
  // The translation is installed before the window and the dialogs are made, so texts set while
  // they are built are translated as well. Without English, language stays empty and the designed
  // texts appear.
  void SetUpIn(bool english) {
    ASSERT_TRUE(dir.isValid());
    if (english) {
      language.emplace(Language::English);
      // An incomplete translation would show up later as many separate failures, so the setup
      // stops here instead.
      ASSERT_TRUE(language->complete());
    }
    form = MakeWindow();
    // The second argument is put directly in front of wave file names and so needs its closing
    // slash.
    const SettingsFile settings(
        QFile::encodeName(dir.filePath(QStringLiteral("karune.INI"))).toStdString(),
        QFile::encodeName(dir.path() + QLatin1Char('/')).toStdString());
    game = std::make_unique<GameDialogs>(*form, settings);
    info = std::make_unique<InfoDialogs>(*form, settings, QStringList());
    // The real message boxes are kept before they are replaced below. One test opens them to read
    // their titles.
    gameBox = game->showMessage;
    infoBox = info->showMessage;
    soundBox = info->form6->showMessage;
    // From here on messages are collected and not shown, because a real box would wait for a user
    // and hang the test.
    game->showMessage = [this](const QString& m) { messages.push_back(m); };
    info->showMessage = [this](const QString& m) { messages.push_back(m); };
    info->form6->showMessage = [this](const QString& m) { messages.push_back(m); };
    // Acts as a browser that refuses the address, which brings out that message without starting a
    // browser.
    info->openUrl = [](const QUrl&) { return false; };
  }
  // The dialogs and the viewer were built on the main window, so they go before it. The language
  // goes last, after the widgets that show its texts.
  void TearDown() override {
    replay.reset();
    game.reset();
    info.reset();
    form.reset();
    language.reset();
  }

  // A session of two games: the second stopped before every place was
  // given, with a handle in Japanese, which stays as it is.
  std::vector<GameResult> Session() const {
    // The last number of a seat is its place, and 0 means that none was given. The flag after the
    // seats marks a stopped game. The table of places shows the last game of the list, so the
    // Japanese handle ends up in its third and last row.
    return {
        {{{"alice", 0, 50, 1},
          {"bob", 0, 30, 2},
          {"carol", 0, 10, 3},
          {"dave", 0, -10, 4},
          {"erin", 0, -30, 5},
          {"frank", 0, -50, 6}},
         false},
        {{{"alice", 50, 100, 1}, {"bob", 30, 30, 0}, {japaneseHandle, 0, 0, 0}}, true},
    };
  }
  void ShowSummary() {
    game->summary->ShowGames(Session());
    game->summary->show();
  }
  // Builds the viewer directly and not through OpenReplay, which refuses a record without game
  // lines such as this one.
  void ShowReplay() {
    GameRecord r;
    r.when = "2026-01-02T03:04:05+09:00";
    r.ownHandle = "alice";
    r.seats = {"alice", "bob", "carol"};
    r.finished = false;
    replay = std::make_unique<ReplayViewer>(*form, r);
    replay->show();
  }
  // The list of hosts is filled by hand, so the test does not depend on what the local network
  // answers.
  void ShowConnection() {
    game->form2->ShowFromMainWindow();
    game->form2->ShowLanHosts({{"karune host", "alice", "192.0.2.1", 7974}});
  }
  // Game records the replay refuses, one for each reason the reader gives.
  std::vector<std::pair<const char*, QString>> RefusedRecords() const {
    // Writes one file into the test's folder and returns its path, so that a case can be made in a
    // single expression. The stream is a temporary and is closed before the path is returned.
    const auto write = [&](const char* name, const std::string& text) {
      const QString path = dir.filePath(QLatin1String(name));
      std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << text;
      return path;
    };
    GameRecord r;
    r.when = "2026-01-02T03:04:05+09:00";
    r.ownHandle = "alice";
    r.seats = {"alice", "bob", "carol"};
    // A copy of the good record with one line that cannot be read as a game line, so the header is
    // not what gets it refused.
    GameRecord damaged = r;
    damaged.lines = {"not a game line"};
    return {
        {"no such file", dir.filePath(QStringLiteral("none.txt"))},
        {"not a record", write("plain.txt", "hello\n")},
        {"a damaged record", write("damaged.txt", FormatRecord(damaged))},
        {"a record without game lines", write("empty.txt", FormatRecord(r))},
    };
  }
  // OK on two sound files whose names Shift-JIS cannot write.
  void StoreUnwritableSoundFiles() {
    // The folder name holds a character outside Shift-JIS, so both paths fail whatever folder the
    // test runs in. Two files are used so that the message has to name two cues.
    info->form6->Edit1->setText(dir.filePath(U("😀/turn.wav")));
    info->form6->Edit2->setText(dir.filePath(U("😀/pass.wav")));
    info->form6->Button1Click();
  }
  void ShowScores() {
    game->form5->ShowFromMainWindow();
    game->form5->Fill({{"alice", 100}, {"bob", -50}});
  }

  // Each dialog, opened the way the user opens it.
  struct Dialog {
    const char* name;
    // Takes the test object as a parameter and captures nothing, because the list below is shared
    // by all tests of the program while each test has its own dialogs.
    std::function<QWidget&(DialogsInLanguage&)> open;
    bool fixedSize;  // laid out by hand, as designed
  };
  // In each entry the comma operator first shows the dialog and then yields it as the reference to
  // return.
  static const std::vector<Dialog>& Dialogs() {
    using D = DialogsInLanguage;
    static const std::vector<Dialog> dialogs = {
        {"connection", [](D& t) -> QWidget& { return t.ShowConnection(), *t.game->form2; }, true},
        {"player selection", [](D& t) -> QWidget& { return t.game->form4->Open(), *t.game->form4; },
         true},
        {"scores", [](D& t) -> QWidget& { return t.ShowScores(), *t.game->form5; }, true},
        {"sound",
         [](D& t) -> QWidget& { return t.info->form6->ShowFromMainWindow(), *t.info->form6; },
         true},
        {"rules",
         [](D& t) -> QWidget& { return t.info->form7->ShowFromMainWindow(), *t.info->form7; },
         true},
        {"about",
         [](D& t) -> QWidget& { return t.info->form3->ShowFromMainWindow(), *t.info->form3; },
         true},
        {"summary", [](D& t) -> QWidget& { return t.ShowSummary(), *t.game->summary; }, false},
        {"replay", [](D& t) -> QWidget& { return t.ShowReplay(), *t.replay; }, false},
    };
    return dialogs;
  }

  QTemporaryDir dir;
  // Filled in English runs alone. Destroying it in TearDown keeps the translation from reaching
  // the next test.
  std::optional<InstalledLanguage> language;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<GameDialogs> game;
  std::unique_ptr<InfoDialogs> info;
  std::unique_ptr<ReplayViewer> replay;
  // The messages from the three replaced boxes, in the order they were given. Tests that run
  // several cases clear it in between.
  std::vector<QString> messages;
  std::function<void(const QString&)> gameBox, infoBox, soundBox;  // the message boxes
  const std::string japaneseHandle = ShiftJis("たろう");
};

class InEnglish : public DialogsInLanguage {
 protected:
  void SetUp() override { SetUpIn(true); }
};

class InJapanese : public DialogsInLanguage {
 protected:
  void SetUp() override { SetUpIn(false); }
};

TEST_F(InEnglish, EveryTextOfEveryDialogIsTranslated) {
  // The handle is user data and may stay Japanese. A text is excused just when it equals the
  // handle as a whole, so a longer text that contains it would still be reported.
  const QString userData = FromSjis(japaneseHandle);
  for (const Dialog& d : Dialogs()) {
    SCOPED_TRACE(d.name);
    QWidget& w = d.open(*this);
    // Texts set or changed while a window is being shown are in place once it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const std::vector<Shown> texts = TextsOf(w);
    // Guards against a pass without any check, which would happen if the collector found nothing
    // in the window.
    EXPECT_GT(texts.size(), 2u);
    for (const Shown& s : texts) {
      if (s.text == userData) continue;
      EXPECT_FALSE(HasJapanese(s.text)) << s.where.toStdString() << ": " << s.text.toStdString();
    }
  }
  // The handle was shown, as it is.
  const QTableWidget* ranks = game->summary->Ranks;
  // Proves that the exception above was really used: the last row of the stopped game has to show
  // the handle unchanged.
  EXPECT_EQ(ranks->item(ranks->rowCount() - 1, 1)->text(), userData);
}

TEST_F(InEnglish, TheTextsThatChangeAsTheDialogsAreUsedAreTranslatedToo) {
  // The replay viewer's play button while it plays.
  ShowReplay();
  // Changes the button's text to the one for stopping, which a freshly opened viewer does not
  // show.
  replay->Play();
  const QPushButton* play = replay->findChild<QPushButton*>(QStringLiteral("ReplayPlay"));
  ASSERT_NE(play, nullptr);
  EXPECT_FALSE(HasJapanese(play->text())) << play->text().toStdString();
  EXPECT_NE(play->text(), U("停止"));
  // The summary of a game played to its end.
  game->summary->ShowGames({Session()[0]});
  // The first game of the session ran to its end, so the title differs from the one for the
  // stopped game that the test of all dialogs sees.
  EXPECT_FALSE(HasJapanese(game->summary->windowTitle()));
  for (const Shown& s : TextsOf(*game->summary))
    EXPECT_FALSE(HasJapanese(s.text)) << s.where.toStdString() << ": " << s.text.toStdString();
}

TEST_F(InEnglish, NoTextIsCutOnTheDialogsOfFixedSize) {
  for (const Dialog& d : Dialogs()) {
    // The summary and the replay viewer are not laid out by hand, so their controls are not
    // measured here.
    if (!d.fixedSize) continue;
    SCOPED_TRACE(d.name);
    QWidget& w = d.open(*this);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QString cut = CutText(w);
    EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
  }
}

TEST_F(InEnglish, TheRulesKeepTheirLinesAndHeadingsAndEveryLineIsTranslated) {
  TForm7& rules = *info->form7;
  rules.Prepare();
  const std::vector<const char*>& lines = RulesTextLines();
  const QTextDocument& doc = *rules.RichEdit1->document();
  // One text block must stand for each source line. The loop below uses the same index for both,
  // so a different count has to stop the test here.
  ASSERT_EQ(doc.blockCount(), static_cast<int>(lines.size()));
  // A heading is the first line or a line that follows an empty one. For the lines A, B, empty, C
  // the values are true, false, false, true, so A and C must be bold and B must not.
  bool heading = true;
  int i = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++i) {
    const QString source = U(lines[static_cast<size_t>(i)]);
    SCOPED_TRACE(source.toStdString());
    // Empty lines have to stay empty in the translation, because they decide where the next
    // heading is.
    EXPECT_EQ(b.text().isEmpty(), source.isEmpty());
    if (!source.isEmpty()) {
      // A text equal to its source was not translated at all. The next check also finds one that
      // was translated in part.
      EXPECT_NE(b.text(), source);
      EXPECT_FALSE(HasJapanese(b.text())) << b.text().toStdString();
      // Looks at the format at the start of the block and at that of its first piece of text. Bold
      // in either one counts.
      const bool bold = QTextCursor(b).charFormat().fontWeight() == QFont::Bold ||
                        b.begin().fragment().charFormat().fontWeight() == QFont::Bold;
      EXPECT_EQ(bold, heading);
    }
    heading = source.isEmpty();
  }
}

// Every message the dialogs give, in English; the reasons a game record
// is refused come from the record reader in Japanese and are translated.
TEST_F(InEnglish, EveryMessageIsTranslated) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  std::vector<Case> cases = {
      {"no home page", [&] { info->OpenHomePage(); }},
      {"a home page of another scheme",
       [&] {
         form->homePageAddress = QStringLiteral("ftp://example.org/");
         info->OpenHomePage();
       }},
      {"a home page the browser refuses",
       [&] {
         form->homePageAddress = QStringLiteral("https://example.org/");
         info->OpenHomePage();
       }},
      {"sound files whose names cannot be stored", [&] { StoreUnwritableSoundFiles(); }},
  };
  // The path is copied into the function because the loop variable is gone when the case runs. It
  // is given a name in the capture since a structured binding cannot be captured plainly in C++17.
  for (const auto& [what, path] : RefusedRecords())
    cases.push_back({what, [this, path = path] { game->OpenReplay(path); }});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the count of one below proves that this action gave a single
    // message and did not profit from an earlier one.
    messages.clear();
    c.run();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(HasJapanese(messages[0])) << messages[0].toStdString();
  }
  // A file that opens but cannot be read is hard to come by.
  const QString unreadable = RecordErrorText("棋譜 /records/a.txt を読めません");
  EXPECT_FALSE(HasJapanese(unreadable)) << unreadable.toStdString();
  // The path is the changing part of the reason. It has to come through the translation as it was.
  EXPECT_TRUE(unreadable.contains(QLatin1String("/records/a.txt")));
}

TEST_F(InEnglish, TheMessageBoxesAndFileDialogsHaveEnglishTitles) {
  const struct {
    const char* what;
    std::function<void()> open;
  } cases[] = {
      {"connection", [&] { game->form2->showMessage(QStringLiteral("x")); }},
      {"player selection", [&] { game->form4->showMessage(QStringLiteral("x")); }},
      {"sound", [&] { soundBox(QStringLiteral("x")); }},
      {"game dialogs", [&] { gameBox(QStringLiteral("x")); }},
      {"info dialogs", [&] { infoBox(QStringLiteral("x")); }},
      {"sound file", [&] { info->form6->chooseFile(QString()); }},
      {"game record", [&] { game->pickRecord(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The sound, game and info cases use the real boxes saved in the setup, as their replacements
    // open no window. The connection and player selection dialogs were never given a replacement.
    const ModalSeen seen = SeeModal(c.open);
    // An empty title holds no Japanese either, so it has to be ruled out separately.
    EXPECT_FALSE(seen.title.isEmpty());
    EXPECT_FALSE(HasJapanese(seen.title)) << seen.title.toStdString();
    for (const QString& f : seen.filters) EXPECT_FALSE(HasJapanese(f)) << f.toStdString();
  }
}

TEST_F(InJapanese, TheDialogsShowTheDesignedTexts) {
  ShowConnection();
  ShowSummary();
  ShowReplay();
  game->form4->Open();
  info->form7->ShowFromMainWindow();
  info->form3->ShowFromMainWindow();
  info->form6->ShowFromMainWindow();
  QStringList rules;
  for (const char* l : RulesTextLines()) rules << U(l);
  const QTableWidget& ranks = *game->summary->Ranks;
  // The texts are read when this table is built, while the summary still shows the stopped game.
  // That is why its title has the mark for a stopped game and the third row has no place.
  const struct {
    const char* what;
    QString shown;
    QString designed;
  } cases[] = {
      {"connection title", game->form2->windowTitle(), U("カルネ　接続設定")},
      {"client mode", game->form2->RadioButton2->text(), U("クライアントとしてサーバーに接続")},
      {"start button", game->form2->Button1->text(), U("接続/起動")},
      {"start hint", game->form4->Button4->toolTip(), U("ゲームの参加者は最低３人です")},
      {"watchers", game->form4->Panel2->text(), U("接続者一覧")},
      {"pass cue", info->form6->Label2->text(), U("パスしたきたとき")},
      {"sound files", info->form6->GroupBox1->title(),
       U("サウンドファイルの指定　（空欄の場合は鳴らさない設定として扱います）")},
      {"not satisfied", info->form7->Button2->text(), U("不満だ")},
      {"rules text", info->form7->RichEdit1->toPlainText(), rules.join(QLatin1Char('\n'))},
      {"version", info->form3->Label1->text(), U("カルネ Ver.1.00")},
      {"history", info->form3->Memo1->toPlainText().section(QLatin1Char('\n'), 0, 0),
       U("1999/10/28 Ver1.00 正式版として公開")},
      {"summary title", game->summary->windowTitle(), U("カルネ　ゲーム結果（中止）")},
      {"place header", ranks.horizontalHeaderItem(0)->text(), U("順位")},
      {"no place", ranks.item(2, 0)->text(), U("－")},
      {"replay play", replay->findChild<QPushButton*>(QStringLiteral("ReplayPlay"))->text(),
       U("再生")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown.toStdString(), c.designed.toStdString()) << c.what;

  // The places read as the game's own texts.
  game->summary->ShowGames({Session()[0]});
  // The finished game lists its seats in the order of their places, so row 0 must read as place 1
  // and so on to the last seat.
  for (int row = 0; row < MaxSeats; ++row)
    EXPECT_EQ(ranks.item(row, 0)->text(), FromSjis(RankText(row + 1))) << "row " << row;
  EXPECT_EQ(game->summary->windowTitle(), U("カルネ　ゲーム結果"));
}

// The settings' own message, with the cues as the dialog names them.
TEST_F(InJapanese, SoundFilesThatCannotBeStoredAreToldInTheSettingsOwnWords) {
  StoreUnwritableSoundFiles();
  ASSERT_EQ(messages.size(), 1u);
  // The message is put together in Shift-JIS as the settings code makes it and converted just for
  // the comparison. The two cues belong to the first two edit fields, in that order.
  const std::string cues =
      ShiftJis("手番が回ってきたとき") + "\x81\x41" + ShiftJis("パスしたきたとき");
  EXPECT_EQ(messages[0].toStdString(), FromSjis(SoundNotStoredMessage(cues)).toStdString());
}

// The record reader's reasons are shown as the reader gives them.
TEST_F(InJapanese, TheRecordReadersReasonsAreShownUnchanged) {
  QStringList reasons;
  for (const auto& [what, path] : RefusedRecords()) {
    SCOPED_TRACE(what);
    std::string error;
    // The reader is asked directly first. Its own reason is then what the dialog must show behind
    // the fixed first line.
    ASSERT_FALSE(ReadRecordFile(path.toLocal8Bit().toStdString(), error));
    messages.clear();
    game->OpenReplay(path);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], U("この棋譜は再生できません。\n") + QString::fromUtf8(error));
    // The path is taken out so that two reasons which differ in their file name alone count as the
    // same one.
    reasons.push_back(QString::fromUtf8(error).replace(path, QStringLiteral("%1")));
  }
  // Each case is a reason of its own.
  reasons.sort();
  // std::unique compares neighbours, so the list has to be sorted first. It returns the end just
  // when no two reasons are equal.
  EXPECT_EQ(std::unique(reasons.begin(), reasons.end()), reasons.end())
      << reasons.join(QLatin1Char('|')).toStdString();
  // A reason that is not known is passed on as it is and not dropped or replaced by an empty text.
  EXPECT_EQ(RecordErrorText("something else"), QStringLiteral("something else"));
}

}  // namespace
}  // namespace karune::testing
