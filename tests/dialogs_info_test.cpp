// The sound settings, rules and about dialogs and the home page command,
// driven through their controls on a test window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/InfoDialogs.h"
#include "support/Window.h"
#include "table/Drawing.h"
#include "table/QtText.h"
#include "table/Sound.h"

namespace karune::testing {
namespace {

// Takes UTF-8 literals, so the Japanese texts and file names below can stand in the source as they
// are read on screen.
QString U(const char* s) {
  return QString::fromUtf8(s);
}

// Reads in binary mode so that the settings file can be compared byte for byte, CR LF line ends
// included. A file that cannot be opened reads as an empty string.
std::string ReadAll(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement and the next line can already read the file. It makes no folders; the one it
// writes into must exist.
void WriteAll(const QString& path, const std::string& text) {
  std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// A window with the three dialogs on a settings file of a temporary folder.
// Every cue names a file that does not exist, so that each cue that sounds
// shows up as the alert, with the file it was asked to play.
class InfoDialogsTest : public ::testing::Test {
 protected:
  // Without an audio output, a cue whose file exists stays silent while one whose file is missing
  // still raises the alert. That makes heard a record of the missing files asked for, in playing
  // order.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    form = MakeWindow();
    form->cues.hasAudioOutput = [] { return false; };
    form->cues.alert = [this] { heard.push_back(form->cues.currentFile()); };
  }
  // The callbacks installed in SetUp and Make write into heard, messages and offered. Those
  // members are declared last and would be destroyed first, so the dialogs and the window are
  // taken down here while the lists still exist. The dialogs go first because they were built on
  // the window.
  void TearDown() override {
    dialogs.reset();
    form.reset();
  }

  QString Path(const char* name) const {
    return dir.path() + QLatin1Char('/') + QLatin1String(name);
  }
  QString Ini() const { return Path("karune.INI"); }
  // Builds the dialogs as a program start would, reading the given settings file or, with no
  // argument, the one in the temporary folder. The assignment constructs the new dialogs before it
  // destroys old ones, so tests that call this twice reset dialogs in between.
  void Make(QString ini = QString(), QStringList manuals = {}) {
    if (ini.isEmpty()) ini = Ini();
    dialogs = std::make_unique<InfoDialogs>(
        *form,
        SettingsFile(QFile::encodeName(ini).toStdString(),
                     QFile::encodeName(dir.path() + QLatin1Char('/')).toStdString()),
        manuals);
    // Messages of the dialogs object and of the sound dialog land in the same list, so a test that
    // counts messages sees both sources.
    dialogs->showMessage = [this](const QString& m) { messages.push_back(m); };
    sound().showMessage = [this](const QString& m) { messages.push_back(m); };
    // Stands in for the file chooser: it notes the file the dialog proposed and answers with
    // nextPick, where an empty optional means that nothing was picked.
    sound().chooseFile = [this](const QString& initial) {
      offered.push_back(initial);
      return nextPick;
    };
  }
  // Four cue files on, as stored.
  void StoreFourFiles() {
    WriteAll(Ini(),
             "[SOUND]\r\nEnable=true\r\nCaution=/none/turn.wav\r\nFire=/none/pass.wav\r\n"
             "Win=/none/win.wav\r\nLose=/none/lose.wav\r\n\r\n");
  }
  // The reference is good only until dialogs is reset, so it is fetched afresh on each use instead
  // of being kept.
  TForm6& sound() { return *dialogs->form6; }
  // Opens the dialog through the menu command, as a user does. A failed ASSERT here leaves only
  // this helper; the calling test goes on.
  void ShowSound() {
    Ui(*form).MENU_SOUND->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sound()));
  }
  // The click goes near the left edge, where the box itself is. The default position is the
  // widget's centre, which may lie beyond the end of the label and then would not toggle it.
  void ClickCheckBox() {
    QTest::mouseClick(sound().CheckBox1, Qt::LeftButton, {},
                      QPoint(8, sound().CheckBox1->height() / 2));
  }
  // Which of the four cues sound now, as the files they played.
  std::vector<QString> HearAll() {
    // Starts from an empty list so that alerts of earlier steps do not count. A silent cue adds
    // nothing, so with one cue off the result has three entries, not four.
    heard.clear();
    for (int cue = 1; cue <= 4; ++cue) form->cues.PlayCue(cue);
    return heard;
  }
  // Sends real key events, so the field reacts as it does to a user. With an empty text only the
  // deletion happens, which leaves the field empty.
  void Type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
  }

  QTemporaryDir dir;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<InfoDialogs> dialogs;
  std::vector<QString> heard, messages, offered;
  std::optional<QString> nextPick;
};

// In the order of cues 1 to 4 and of the dialog's rows 0 to 3, so cue n and row n - 1 share the
// entry at index n - 1. The values must match what StoreFourFiles writes.
const std::vector<QString> kFour = {U("/none/turn.wav"), U("/none/pass.wav"), U("/none/win.wav"),
                                    U("/none/lose.wav")};

// ---------------------------------------------------------------- sound

TEST_F(InfoDialogsTest, SoundDialogStartsFromTheFileOrItsDefaults) {
  // The folder is still empty, so these are the values for a missing settings file: sound on,
  // files in the program's folder for the first two cues and none for the last two.
  Make();
  EXPECT_TRUE(sound().CheckBox1->isChecked());
  EXPECT_EQ(sound().Edit1->text(), dir.path() + U("/CAUTION.WAV"));
  EXPECT_EQ(sound().Edit2->text(), dir.path() + U("/FIRE.WAV"));
  EXPECT_EQ(sound().Edit3->text(), QString());
  EXPECT_EQ(sound().Edit4->text(), QString());
  EXPECT_EQ(sound().windowTitle(), U("カルネ　サウンド設定"));
  dialogs.reset();

  WriteAll(Ini(), "[SOUND]\r\nEnable=false\r\nCaution=\r\nWin=/none/\x89\xb9.wav\r\n\r\n");  // 音
  Make();
  EXPECT_FALSE(sound().CheckBox1->isChecked());
  EXPECT_EQ(sound().Edit1->text(), QString());  // empty, not the default
  // The Fire key is missing from the file, and a missing key takes its default, unlike the Caution
  // key, which is present with an empty value.
  EXPECT_EQ(sound().Edit2->text(), dir.path() + U("/FIRE.WAV"));
  EXPECT_EQ(sound().Edit3->text(), U("/none/音.wav"));
}

TEST_F(InfoDialogsTest, EditsCountAtOnceAndCancelPutsTheStoredValuesBack) {
  StoreFourFiles();
  const std::string stored = ReadAll(Ini());
  Make();
  ShowSound();
  EXPECT_EQ(HearAll(), kFour);

  ClickCheckBox();  // off: every cue is silent before any OK
  EXPECT_FALSE(sound().CheckBox1->isChecked());
  EXPECT_TRUE(HearAll().empty());
  ClickCheckBox();
  Type(sound().Edit2, U("/none/other.wav"));
  EXPECT_EQ(HearAll(), (std::vector<QString>{kFour[0], U("/none/other.wav"), kFour[2], kFour[3]}));
  // Leaves two changes pending, the box off and the second field altered, so that cancel has to
  // undo both.
  ClickCheckBox();

  QTest::mouseClick(sound().Button2, Qt::LeftButton);
  EXPECT_FALSE(sound().isVisible());
  EXPECT_TRUE(sound().CheckBox1->isChecked());
  EXPECT_EQ(sound().Edit2->text(), kFour[1]);
  EXPECT_EQ(HearAll(), kFour);
  // Neither the edits nor the cancel may have written to the file.
  EXPECT_EQ(ReadAll(Ini()), stored);
}

TEST_F(InfoDialogsTest, AnEmptyFieldSilencesThatCueOnly) {
  StoreFourFiles();
  Make();
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    // Puts the stored names back, so that only the current row is empty and the row before it does
    // not stay silent too.
    sound().LoadSoundSettings();
    Type(sound().FileField(row), QString());
    std::vector<QString> expected = kFour;
    // For row 1 this leaves the turn, win and lose files, so the expected list also checks that
    // the other cues keep their order.
    expected.erase(expected.begin() + row);
    EXPECT_EQ(HearAll(), expected);
  }
}

TEST_F(InfoDialogsTest, BrowsePutsThePickInItsRowAndPlaysItOnlyWhenOn) {
  StoreFourFiles();
  Make();
  ShowSound();
  // Indexed by row: the browse button of row 0 is Button3, that of row 3 is Button6.
  QPushButton* buttons[] = {sound().Button3, sound().Button4, sound().Button5, sound().Button6};
  const struct {
    bool on;
    bool pick;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (int row = 0; row < 4; ++row) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "row " << row << " on " << c.on << " pick " << c.pick);
      sound().LoadSoundSettings();
      // Has to follow the load, which sets the box from the file, where it is on.
      sound().CheckBox1->setChecked(c.on);
      // This file is never created, so playing it shows up in heard like the stored ones.
      const QString picked = dir.path() + U("/picked%1.wav").arg(row);
      nextPick = c.pick ? std::optional<QString>(picked) : std::nullopt;
      offered.clear();
      heard.clear();
      QTest::mouseClick(buttons[row], Qt::LeftButton);
      ASSERT_EQ(offered.size(), 1u);
      EXPECT_EQ(offered[0], kFour[static_cast<size_t>(row)]);  // starts from the field's file
      EXPECT_EQ(sound().FileField(row)->text(), c.pick ? picked : kFour[static_cast<size_t>(row)]);
      // One alert if the sound is on and a file was picked. Leaving the chooser without a pick
      // does not replay the old file.
      EXPECT_EQ(heard, c.on && c.pick ? std::vector<QString>{picked} : std::vector<QString>{});
      for (int other = 0; other < 4; ++other) {
        if (other != row) {
          EXPECT_EQ(sound().FileField(other)->text(), kFour[static_cast<size_t>(other)]);
        }
      }
    }
  }
  // A pick undone by cancel.
  sound().LoadSoundSettings();
  nextPick = dir.path() + U("/picked.wav");
  QTest::mouseClick(sound().Button3, Qt::LeftButton);
  QTest::mouseClick(sound().Button2, Qt::LeftButton);
  EXPECT_EQ(sound().Edit1->text(), kFour[0]);
}

TEST_F(InfoDialogsTest, TheCloseBoxKeepsEditsForTheRunButNotTheFile) {
  StoreFourFiles();
  const std::string stored = ReadAll(Ini());
  Make();
  ShowSound();
  nextPick = U("/none/new.wav");
  QTest::mouseClick(sound().Button3, Qt::LeftButton);
  // Closes the window without OK or cancel: the edits are neither stored nor taken back.
  sound().close();
  EXPECT_FALSE(sound().isVisible());
  EXPECT_EQ(HearAll()[0], U("/none/new.wav"));
  EXPECT_EQ(ReadAll(Ini()), stored);

  // The window keeps them once the dialogs have gone; the next start reads the file.
  dialogs.reset();
  // The file names in effect belong to the window's cues, not to the dialog, so they outlive it.
  EXPECT_EQ(HearAll()[0], U("/none/new.wav"));
  Make();
  EXPECT_EQ(sound().Edit1->text(), kFour[0]);
}

TEST_F(InfoDialogsTest, OkStoresTheValuesOrSaysWhyNotAndStaysOpen) {
  StoreFourFiles();
  Make();
  ShowSound();
  // An emptied field must be stored as a key with no value. If the key were left out, the next
  // start could not tell it from one that was never set.
  Type(sound().Edit4, QString());
  QTest::mouseClick(sound().Button1, Qt::LeftButton);
  EXPECT_FALSE(sound().isVisible());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ReadAll(Ini()),
            "[SOUND]\r\nEnable=true\r\nCaution=/none/turn.wav\r\nFire=/none/pass.wav\r\n"
            "Win=/none/win.wav\r\nLose=\r\n\r\n");

  // A folder that is a file: nothing can be written there, not even by root.
  dialogs.reset();
  // Makes a plain file where the next path needs a folder, so creating the settings file below it
  // has to fail.
  WriteAll(Path("plain"), "x");
  const QString unwritable = Path("plain") + U("/karune.INI");
  Make(unwritable);
  ShowSound();
  Type(sound().Edit1, U("/none/kept.wav"));
  QTest::mouseClick(sound().Button1, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], U("ﾌｧｲﾙ %1 を作成できません").arg(unwritable));
  // After a failed save the dialog stays up with the edit, and the edit is in effect although it
  // was not stored.
  EXPECT_TRUE(sound().isVisible());
  EXPECT_EQ(HearAll()[0], U("/none/kept.wav"));
}

// A file picked in a folder whose name Shift-JIS cannot spell plays as
// picked; OK says that its name cannot be stored, and it stays in effect.
TEST_F(InfoDialogsTest, AFileNameShiftJisLacksPlaysAsPickedAndItsSaveSaysSo) {
  StoreFourFiles();
  const QString folder = dir.path() + U("/café 😀");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString picked = folder + U("/turn.wav");
  // The file has to exist. Otherwise the pick would raise the alert, and the test could not tell a
  // mangled name from a missing file.
  WriteAll(picked, "RIFF");
  ASSERT_TRUE(QFileInfo::exists(picked));
  Make();
  ShowSound();
  nextPick = picked;
  heard.clear();
  QTest::mouseClick(sound().Button3, Qt::LeftButton);
  EXPECT_EQ(sound().Edit1->text(), picked);
  // Found where it lies: no alert for a missing file, and the cue had it whole.
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(form->cues.currentFile(), picked);
  EXPECT_EQ(form->cues.PlayCue(CueTurn), CueOutcome::Silent);  // no audio output here
  EXPECT_EQ(form->cues.currentFile(), picked);

  QTest::mouseClick(sound().Button1, Qt::LeftButton);
  // One message for the one name that cannot be spelled. It names the cue concerned, and unlike
  // the failed write above it lets the dialog close.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].contains(U("「手番が回ってきたとき」"))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(U("Shift-JIS"))) << messages[0].toStdString();
  EXPECT_FALSE(sound().isVisible());
  // The file keeps the name it had; the run keeps the one picked.
  EXPECT_EQ(ReadAll(Ini()),
            "[SOUND]\r\nEnable=true\r\nCaution=/none/turn.wav\r\nFire=/none/pass.wav\r\n"
            "Win=/none/win.wav\r\nLose=/none/lose.wav\r\n\r\n");
  form->cues.PlayCue(CueTurn);
  EXPECT_EQ(form->cues.currentFile(), picked);

  // A Japanese folder name is Shift-JIS in the file and the same name again
  // when read back.
  const QString japanese = dir.path() + U("/音/turn.wav");
  ShowSound();
  sound().Edit1->setText(japanese);
  messages.clear();
  QTest::mouseClick(sound().Button1, Qt::LeftButton);
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(ReadAll(Ini()).find("/\x89\xb9/turn.wav"), std::string::npos);
  // Reads the file again, so the comparison below sees the name decoded from Shift-JIS and not the
  // text still standing in the field.
  sound().LoadSoundSettings();
  EXPECT_EQ(sound().Edit1->text(), japanese);
}

// ---------------------------------------------------------------- rules

TEST(RuleExamples, AgreeWithTheMoveTestCardForCard) {
  // A nonzero flag means that the card is already on the table. The flags are 0 or 1, so their sum
  // counts the cards that are out.
  const TableFlags t = ExampleTableFlags();
  int out = 0;
  for (int c = 0; c < CardCount; ++c) out += t[static_cast<size_t>(c)];
  EXPECT_EQ(out, 29);
  std::vector<int> plain, joker, bottom;
  for (const RuleExample& e : RuleExamples()) {
    // An example shows a card about to be played or held back, so it must not be on the table yet.
    ASSERT_EQ(t[static_cast<size_t>(e.card)], 0) << e.card << " is already out";
    if (!e.playable) {
      bottom.push_back(e.card);
      EXPECT_FALSE(e.withJoker);
    } else if (e.withJoker) {
      joker.push_back(e.card);
      // For a card played with the joker, the move test returns the card that the joker forces
      // out, and the example must name that same card.
      EXPECT_EQ(TestPlay(t, e.card, JokerCode), e.forced) << e.card;
    } else {
      plain.push_back(e.card);
    }
  }
  EXPECT_EQ(plain.size(), 5u);
  EXPECT_EQ(joker.size(), 5u);
  EXPECT_EQ(bottom.size(), 3u);
  const auto listed = [](const std::vector<int>& v, int c) {
    return std::find(v.begin(), v.end(), c) != v.end();
  };
  // Checks the lists in both directions: each listed card passes the move test, and no other
  // remaining card does. A change to the example table that opens a further move fails here even
  // if the counts above still hold.
  for (int c = 0; c < CardCount; ++c) {
    if (t[static_cast<size_t>(c)]) continue;
    SCOPED_TRACE(c);
    // The move test answers 0 when the card can go down by itself. With the joker, -1 means that
    // it cannot be played.
    EXPECT_EQ(TestPlay(t, c, c) == 0, listed(plain, c));
    EXPECT_EQ(TestPlay(t, c, JokerCode) != -1, listed(joker, c));
  }
}

class RulesDialogTest : public InfoDialogsTest {
 protected:
  TForm7& rules() { return *dialogs->form7; }
  void ShowRules() {
    Ui(*form).MENU_RULE->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rules()));
  }
  // Each frame as it goes on screen; the frames follow each other quickly.
  void RecordFrames() {
    // Shortens only the real wait. The callback is still told the nominal 180 ms, which is checked
    // for each frame.
    rules().frameLength = std::chrono::milliseconds(1);
    rules().onFrame = [this](int ms) {
      EXPECT_EQ(ms, 180);
      // A deep copy, because the canvas is painted over by the next frame.
      frames.push_back(rules().Image1->canvas().copy());
      // Runs the test's own hook after the frame is stored, with the number of frames so far,
      // counted from 1 and across repeated runs.
      if (onFrame) onFrame(static_cast<int>(frames.size()));
    };
  }
  // Runs the event loop until the animation stops, for at most ten seconds. A false result means
  // that it was still running then.
  bool AnimationEnds() {
    return QTest::qWaitFor([this] { return !rules().animating(); }, 10000);
  }
  // A new QImage has undefined pixels, so it is filled before anything is drawn on it. Otherwise
  // the comparison with a canvas could differ at random.
  static QImage Blank(int w, int h) {
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(Qt::white);
    return i;
  }

  std::vector<QImage> frames;
  std::function<void(int)> onFrame;
};

TEST_F(RulesDialogTest, TheExamplesAreDrawnWithTheWindowsCards) {
  Make();
  ShowRules();
  EXPECT_EQ(rules().pos(), form->pos());
  const CardsDLL& set = *form->cards;
  const TableFlags t = ExampleTableFlags();
  QImage table = Blank(TableWidth, TableHeight);
  table.fill(HandGreen);  // the green of the table in the corners of the cells
  // Builds the expected table with the same drawing routine: a card that is out appears in its
  // cell, and the cell of any other card gets image 52.
  for (int c = 0; c < CardCount; ++c)
    DrawSmallCard(set, table, t[static_cast<size_t>(c)] ? c : 52, TableCellRect(c));
  EXPECT_EQ(rules().Image1->canvas(), table);

  // Left to right, a card and its joker 4 pixels apart, all else 20.
  const std::array<ImageView*, 18> images = rules().ExampleImages();
  // The 13 examples take one image each and 5 of them a second one for the joker, which makes 18.
  // The index moves on by one or two per example.
  size_t i = 0;
  int lastRight = -1, lastTop = -1;
  for (const RuleExample& e : RuleExamples()) {
    SCOPED_TRACE(e.card);
    QImage expected = Blank(SmallWidth, SmallHeight);
    DrawSmallCard(set, expected, e.card, {0, 0, SmallWidth, SmallHeight});
    ImageView* v = images[i++];
    EXPECT_EQ(v->canvas(), expected);
    EXPECT_EQ(v->size(), QSize(SmallWidth, SmallHeight));
    // The gap is checked only within a row. The first card of a row has no left neighbour, and the
    // starting value of -1 makes the very first card count as such.
    if (v->y() == lastTop) {
      EXPECT_EQ(v->x() - lastRight, 20);
    }
    lastTop = v->y();
    lastRight = v->x() + SmallWidth;
    if (e.withJoker) {
      QImage j = Blank(SmallWidth, SmallHeight);
      DrawSmallCard(set, j, JokerCode, {0, 0, SmallWidth, SmallHeight});
      ImageView* w = images[i++];
      EXPECT_EQ(w->canvas(), j);
      EXPECT_EQ(w->y(), v->y());
      EXPECT_EQ(w->x() - lastRight, 4);
      // The next gap starts at the joker, so a pair counts as one block.
      lastRight = w->x() + SmallWidth;
    }
    // The last image lies in the bottom row. Playable examples must lie above it, and the others
    // must not.
    EXPECT_EQ(v->y() < images[17]->y(), e.playable);
  }
  EXPECT_EQ(i, images.size());
}

TEST_F(RulesDialogTest, PicturesWaitForTheFirstShow) {
  // As at program start: the card set comes after the window's first paint.
  TForm1 bare;
  // Declared after the window, so it is destroyed before it.
  InfoDialogs d(bare, SettingsFile(Ini().toStdString(), "/"), {});
  EXPECT_FALSE(d.form7->prepared());
  EXPECT_EQ(bare.cards, nullptr);
  // The first opening both loads the card set into the window and draws the dialog's pictures.
  Ui(bare).MENU_RULE->trigger();
  EXPECT_TRUE(d.form7->prepared());
  ASSERT_NE(bare.cards, nullptr);
  EXPECT_FALSE(d.form7->Image1->canvas().isNull());
}

TEST_F(RulesDialogTest, TheJokersWalkAndTheTableComesBackAsItWas) {
  Make();
  ShowRules();
  const QImage before = rules().Image1->canvas().copy();
  RecordFrames();
  QTest::mouseClick(rules().Button2, Qt::LeftButton);
  EXPECT_TRUE(rules().animating()) << "the animation runs on a timer, not inside the click";
  ASSERT_TRUE(AnimationEnds());
  // Four rounds of six jokers. Frame k raises joker k % 6, so frame 8 raises joker 2, seen at x =
  // 48 * 2 + 30 = 126.
  ASSERT_EQ(frames.size(), 24u);
  for (int k = 0; k < 24; ++k) {
    SCOPED_TRACE(k);
    // Only the raised joker reaches the top edge; x = 48 j + 30 lies on joker j alone.
    for (int j = 0; j < 6; ++j) {
      EXPECT_EQ(frames[static_cast<size_t>(k)].pixel(48 * j + 30, 2) != HandGreen, j == k % 6) << j;
    }
    EXPECT_EQ(frames[static_cast<size_t>(k)].pixel(311, 2), HandGreen);
  }
  EXPECT_EQ(rules().Image1->canvas(), before);
  EXPECT_FALSE(rules().animating());
}

TEST_F(RulesDialogTest, APressDuringTheAnimationRunsItOnceMoreAfterwards) {
  Make();
  ShowRules();
  const QImage before = rules().Image1->canvas().copy();
  RecordFrames();
  onFrame = [this](int n) {
    // Since n goes on counting in the second run, this presses once only; a press in each run
    // would keep the animation going. Frame 25 is the first of the second run, where joker 0 is up
    // again.
    if (n == 3) QTest::mouseClick(rules().Button2, Qt::LeftButton);
    // The second run starts from the first frame again.
    if (n == 25) {
      EXPECT_NE(frames.back().pixel(30, 2), HandGreen);
    }
  };
  QTest::mouseClick(rules().Button2, Qt::LeftButton);
  ASSERT_TRUE(AnimationEnds());
  EXPECT_EQ(frames.size(), 48u);
  EXPECT_EQ(rules().Image1->canvas(), before);
}

TEST_F(RulesDialogTest, TheProgramEndingStopsTheAnimation) {
  Make();
  ShowRules();
  RecordFrames();
  onFrame = [this](int n) {
    // Closes the window from inside the second frame's callback, so a third frame would show that
    // the animation ignored it.
    if (n == 2) form->close();
  };
  rules().Button2Click();
  ASSERT_TRUE(AnimationEnds());
  // At 1 ms a frame this leaves time for about twenty more, so a timer still running would be
  // noticed.
  QTest::qWait(20);
  EXPECT_EQ(frames.size(), 2u);
}

TEST_F(RulesDialogTest, TheDialogGoingDuringTheRealWaitTouchesNothing) {
  Make();
  ShowRules();
  // Used only before the event loop runs again. The timer that destroys the dialog cannot fire
  // until the wait below, so both uses of the pointer come before that.
  TForm7* r = &rules();
  // Gone while the animation waits for its next frame; the sanitizer build
  // catches any use of it after that.
  QTimer::singleShot(50, [this] { dialogs.reset(); });
  r->Button2Click();
  EXPECT_TRUE(r->animating());
  ASSERT_TRUE(QTest::qWaitFor([this] { return dialogs == nullptr; }, 5000));
  // RecordFrames is not called here, so the real frame length applies. The dialog goes after 50
  // ms, and this wait outlasts the 180 ms of a frame.
  QTest::qWait(400);  // past the next frame's time
}

TEST_F(RulesDialogTest, TheTextHasItsNineSectionsAndBothDirections) {
  Make();
  ShowRules();
  EXPECT_TRUE(rules().RichEdit1->isReadOnly());
  const QStringList lines = rules().RichEdit1->toPlainText().split(QLatin1Char('\n'));
  const char* headings[] = {"前書き",   "１．配り方",     "２．開始及びプレイ順序",
                            "３．基本", "４．Ａ及びＫ",   "５．ジョーカーの使用",
                            "６．パス", "７．競技の決着", "８．得点"};
  QStringList found;
  // A heading is the first line of the text or a line that follows an empty one, so a stray blank
  // line inside a section would turn up here as an extra heading.
  for (int i = 0; i < lines.size(); ++i) {
    if (i == 0 || lines[i - 1].isEmpty()) found << lines[i];
  }
  QStringList expected;
  for (const char* h : headings) expected << U(h);
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(lines.contains(U("Ａ←２←３←４←５←６←７")));
  EXPECT_TRUE(lines.contains(U("７→８→９→10→J→Q→K")));
}

// ---------------------------------------------------------------- about

TEST_F(InfoDialogsTest, AboutShowsTheHistoryNewestFirst) {
  Make();
  Ui(*form).About1->trigger();
  TForm3& about = *dialogs->form3;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  EXPECT_EQ(about.pos(), form->pos() + QPoint(100, 100));
  EXPECT_EQ(about.PageControl1->currentWidget(), about.TabSheet1);
  EXPECT_TRUE(about.Label5->isHidden());
  const QStringList lines = about.Memo1->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 8);
  EXPECT_TRUE(lines.first().startsWith(U("1999/10/28 Ver1.00 ")));
  EXPECT_TRUE(lines.last().startsWith(U("1999/10/24 Ver0.90 ")));
  // The first 18 characters are the date and the version, as in "1999/10/28 Ver1.00". Their fixed
  // width makes text order the same as age, and the strict comparison also rules out two equal
  // entries.
  for (int i = 1; i < lines.size(); ++i) EXPECT_GT(lines[i - 1].left(18), lines[i].left(18));
}

// ---------------------------------------------------------------- home page

TEST_F(InfoDialogsTest, TheHomePageIsTheSettingElseTheManualFoundFirst) {
  // The folders are made once for all cases, since WriteAll creates only files.
  QDir(dir.path()).mkpath(U("bin"));
  QDir(dir.path()).mkpath(U("share/doc/karune"));
  const QString beside = Path("bin/README.md");
  const QString installed = Path("share/doc/karune/README.md");
  const QStringList candidates = {beside, installed};
  const struct {
    bool besideExists, installedExists;
    const char* ini;  // nullptr: no file
    QString expected;
  } cases[] = {
      {true, true, nullptr, QUrl::fromLocalFile(beside).toString()},
      {false, true, nullptr, QUrl::fromLocalFile(installed).toString()},
      {false, false, nullptr, QString()},
      {true, true, "[web]\r\nurl=https://example.org/karune/\r\n",
       U("https://example.org/karune/")},
      {true, false, "[WEB]\r\nURL=\r\n", QUrl::fromLocalFile(beside).toString()},
      {false, true, "[SOUND]\r\nEnable=true\r\n", QUrl::fromLocalFile(installed).toString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    // Each case starts without the files of the one before. The window stays the same, so the
    // third case, which expects an empty address, also shows that the previous address is not
    // kept.
    QFile::remove(beside);
    QFile::remove(installed);
    QFile::remove(Ini());
    if (c.besideExists) WriteAll(beside, "#");
    if (c.installedExists) WriteAll(installed, "#");
    if (c.ini) WriteAll(Ini(), c.ini);
    Make(Ini(), candidates);
    EXPECT_EQ(form->homePageAddress, c.expected);
    dialogs.reset();
  }
  // The program's own list: beside the executable first.
  const QStringList own = ManualCandidates(U("/opt/k/bin"));
  // The list may hold more places after these two. The second is found from the folder above the
  // executable's: /opt/k/bin leads to /opt/k/share/doc/karune.
  ASSERT_GE(own.size(), 2);
  EXPECT_EQ(own[0], U("/opt/k/bin/README.md"));
  EXPECT_EQ(own[1], U("/opt/k/share/doc/karune/README.md"));
}

TEST_F(InfoDialogsTest, TheHomePageCommandOpensOnlyWebPagesAndFiles) {
  Make();
  std::vector<QUrl> opened;
  // Takes the place of the real opener, so no browser starts, and reports success.
  dialogs->openUrl = [&](const QUrl& u) {
    opened.push_back(u);
    return true;
  };
  const struct {
    const char* address;
    bool opens;
  } cases[] = {
      {"https://example.org/karune/", true},
      {"http://192.0.2.1:8080/", true},
      {"file:///usr/share/doc/karune/README.md", true},
      {"FILE:///tmp/a.md", true},
      {"ftp://example.org/", false},
      {"javascript:alert(1)", false},
      {"/usr/share/doc/README.md", false},
      {"mailto:someone@example.org", false},
      {"http://", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    opened.clear();
    messages.clear();
    form->homePageAddress = U(c.address);
    Ui(*form).MENU_WEB->trigger();
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
    // Each address leads to exactly one outcome: it is opened without a message, or refused with
    // one.
    EXPECT_EQ(messages.size(), c.opens ? 0u : 1u);
    if (c.opens && !opened.empty()) {
      EXPECT_EQ(opened[0], QUrl(U(c.address)));
    }
  }
  // A browser that fails is reported too.
  dialogs->openUrl = [](const QUrl&) { return false; };
  form->homePageAddress = U("https://example.org/");
  messages.clear();
  Ui(*form).MENU_WEB->trigger();
  EXPECT_EQ(messages.size(), 1u);
}

// ---------------------------------------------------------------- installed program

TEST(InstalledProgram, FindsItsSoundsAndAudioModuleInTheirFolders) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString bin = root.path() + U("/bin");
  QDir(root.path()).mkpath(U("bin"));
  QDir(root.path()).mkpath(U("share/karune"));
  // Nothing anywhere: beside the executable, where a build has them.
  EXPECT_EQ(QFile::decodeName(SoundFileDirectory(bin).c_str()), bin + U("/"));
  // The sound file decides the folder. With it only under share, that folder is chosen; once it
  // also lies beside the executable, that place wins. The answer ends in a slash each time.
  WriteAll(root.path() + U("/share/karune/CAUTION.WAV"), "RIFF");
  EXPECT_EQ(QFile::decodeName(SoundFileDirectory(bin).c_str()), root.path() + U("/share/karune/"));
  WriteAll(bin + U("/CAUTION.WAV"), "RIFF");
  EXPECT_EQ(QFile::decodeName(SoundFileDirectory(bin).c_str()), bin + U("/"));

  const QStringList modules = AudioModuleCandidates(bin);
  ASSERT_EQ(modules.size(), 2);
  EXPECT_EQ(modules[0], bin + U("/karune_audio"));
  // The module folder of the install layout (lib/karune, or lib64/karune...).
  EXPECT_TRUE(modules[1].startsWith(root.path() + U("/lib"))) << modules[1].toStdString();
  EXPECT_TRUE(modules[1].endsWith(U("/karune/karune_audio"))) << modules[1].toStdString();
}

}  // namespace
}  // namespace karune::testing
