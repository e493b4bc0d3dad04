// The Qt layer under the window: the hand-over to the GUI thread and the
// pauses, the Shift-JIS edge, the fonts and the sound cues.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "table/QtMainThread.h"
#include "table/QtText.h"
#include "table/Sound.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Hand-over and pauses

TEST(QtMainThreadTest, RunAndWaitRunsOnTheGuiThreadAndWaitsForIt) {
  QtMainThread main;
  EXPECT_TRUE(main.IsMainThread());
  std::atomic<bool> ranOnMain{false};
  int value = 0;  // written on the GUI thread, read by the caller after the wait
  int seen = -1;
  std::atomic<bool> finished{false};
  // The caller blocks in RunAndWait until the test thread drains the queue, so the loop below has
  // to run before the join; joining first would leave both threads waiting for each other.
  std::thread caller([&] {
    EXPECT_FALSE(main.IsMainThread());
    main.RunAndWait([&] {
      ranOnMain = main.IsMainThread();
      value = 42;
    });
    // RunAndWait returns only after the work has run, so this reads 42 and not the initial 0.
    seen = value;
    finished = true;
  });
  while (!finished) main.ProcessPending(10ms);
  caller.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(seen, 42);

  // On the GUI thread itself it runs at once.
  bool inline_ = false;
  // Nothing drains the queue here, so a call that queued its work from the GUI thread would wait
  // for itself for ever.
  main.RunAndWait([&] { inline_ = true; });
  EXPECT_TRUE(inline_);
}

// Four threads post 50 items each, tagged t * 1000 + i: thread 2's item 7 is 2007, so division
// gives the thread and the remainder gives its place in that thread.
TEST(QtMainThreadTest, PostedWorkRunsInOrderFromManyThreads) {
  QtMainThread main;
  std::vector<int> order;  // GUI thread only
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // The posted work runs after this loop has ended, so t and i go in by value; order is held
      // by reference and outlives the drain.
      for (int i = 0; i < 50; ++i) main.Post([&order, t, i] { order.push_back(t * 1000 + i); });
    });
  }
  // Joining first puts all 200 items in the queue before the single drain, so the exact count can
  // be checked.
  for (auto& t : threads) t.join();
  main.ProcessPending(0ms);
  ASSERT_EQ(order.size(), 200u);
  // Each thread's own posts keep their order.
  std::array<int, 4> last{-1, -1, -1, -1};
  // The marks start at -1 so that item 0 passes, and the strict comparison also catches an item
  // run twice. How the threads interleave is left open.
  for (int v : order) {
    EXPECT_GT(v % 1000, last[static_cast<size_t>(v / 1000)]);
    last[static_cast<size_t>(v / 1000)] = v % 1000;
  }
}

// A pause is rounded up to whole steps of 55 ms: 56 ms takes 2, 500 ms takes 10 (9.09 rounded up)
// and 1000 ms takes 19 (18.18 rounded up). Zero and negative times take none.
TEST(QtMainThreadTest, PauseStepsCoverTheTimeIn55MsSteps) {
  struct Case {
    int ms, steps;
  };
  for (const Case c : {Case{-10, 0}, Case{0, 0}, Case{1, 1}, Case{55, 1}, Case{56, 2}, Case{110, 2},
                       Case{111, 3}, Case{500, 10}, Case{1000, 19}}) {
    EXPECT_EQ(QtMainThread::PauseSteps(c.ms), c.steps) << c.ms;
  }
  QtMainThread main;
  // This shortens the real length of a step but not the number of steps, which still comes from 55
  // ms; the 21 steps below need some 21 ms instead of more than a second.
  main.SetStepLength(1ms);
  main.Pause(56);
  main.Pause(1000);
  EXPECT_TRUE(main.playing());
  // The steps advance from the event loop, which qWaitFor keeps running; a plain sleep here would
  // leave the pauses standing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !main.playing(); }, 5000));
  EXPECT_EQ(main.stepsTaken(), 2 + 19);
}

// Steps before a pause show at once, those after it only once it is over;
// meanwhile the event loop, and the other threads' work, run freely.
TEST(QtMainThreadTest, StepsAfterAPauseWaitForItAndAZeroPauseWaitsForNothing) {
  QtMainThread main;
  main.SetStepLength(20ms);
  std::vector<char> shown;
  main.Show([&] { shown.push_back('a'); });
  // A zero pause adds no step, so 'b' is shown inside its own call just as 'a' was.
  main.Pause(0);
  main.Show([&] { shown.push_back('b'); });
  EXPECT_EQ(shown, (std::vector<char>{'a', 'b'}));
  EXPECT_FALSE(main.playing());
  EXPECT_EQ(main.stepsTaken(), 0);

  // From here the steps queue up: 55 ms is one step and 56 ms is two, which makes the three
  // counted at the end.
  main.Pause(55);
  main.Show([&] { shown.push_back('c'); });
  main.Pause(56);
  main.Show([&] { shown.push_back('d'); });
  EXPECT_EQ(shown.size(), 2u) << "nothing after the pause shows inside the call";
  bool ranDuringPause = false;
  // Posted work does not line up behind the pauses. It records playing() at the moment it runs,
  // which is true only if it got in before the show ended.
  main.Post([&] { ranDuringPause = main.playing(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !main.playing(); }, 5000));
  EXPECT_TRUE(ranDuringPause);
  EXPECT_EQ(shown, (std::vector<char>{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(main.stepsTaken(), 3);
}

// The reader of the lines goes on only once the line has been shown to the
// end: its next line must not be applied under a running animation.
TEST(QtMainThreadTest, AHandOverReturnsOnlyOnceItsStepsHaveBeenShown) {
  QtMainThread main;
  main.SetStepLength(5ms);
  std::atomic<bool> returned{false};
  std::atomic<bool> lastShown{false};
  // This starts as true so that the test also fails when the last step never runs.
  bool returnedBeforeLast = true;
  long stepsAtLast = -1;
  std::thread reader([&] {
    // The work itself ends at once, having only queued its steps; RunAndWait must go on blocking
    // until the last of them has been shown, 19 steps later.
    main.RunAndWait([&] {
      main.Show([] {});
      main.Pause(1000);
      main.Show([&] {
        // This is read from inside the last step, while the reader should still be blocked and
        // unable to set the flag.
        returnedBeforeLast = returned.load();
        stepsAtLast = main.stepsTaken();
        lastShown = true;
      });
    });
    returned = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 10000));
  reader.join();
  EXPECT_TRUE(lastShown);
  EXPECT_FALSE(returnedBeforeLast);
  EXPECT_EQ(stepsAtLast, 19);
}

TEST(QtMainThreadTest, StoppingTheShowDropsTheStepsAndLetsTheReaderGo) {
  QtMainThread main;
  // At full length the 19 steps take about 1045 ms, so the stop after 100 ms falls well inside the
  // pause.
  main.SetStepLength(55ms);
  bool shownAfter = false;
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    main.RunAndWait([&] {
      main.Pause(1000);
      main.Show([&] { shownAfter = true; });
    });
    returned = true;
  });
  // The timer fires from the event loop that qWaitFor runs, so StopShowing is called on the GUI
  // thread while the reader is still blocked.
  QTimer::singleShot(100, [&] { main.StopShowing(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
  reader.join();
  // Fewer than 19 steps shows that the pause was cut off and not played to its end.
  EXPECT_LT(main.stepsTaken(), 19);
  EXPECT_FALSE(main.playing());
  EXPECT_FALSE(main.showing());
  // After a stop, new steps are dropped and new pauses do not start; the short wait below gives
  // the event loop a chance to run a step that was queued by mistake.
  main.Show([&] { shownAfter = true; });
  main.Pause(1000);
  EXPECT_FALSE(main.playing());
  QTest::qWait(50);
  EXPECT_FALSE(shownAfter);
}

// Closed, a hand-over no longer runs its work, waiting or new; posted work
// (the threads' ends) still runs when drained, with no Qt event handled.
TEST(QtMainThreadTest, AClosedMainThreadLetsTheReaderGoWithoutItsWork) {
  QtMainThread main;
  std::atomic<int> ran{0};
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    // Nothing drains the queue yet, so the reader stays here until Close releases it without
    // running the work.
    main.RunAndWait([&] { ++ran; });
    main.Post([&] { ++ran; });  // the only one that runs
    main.RunAndWait([&] { ++ran; });
    returned = true;
  });
  std::this_thread::sleep_for(20ms);  // the first hand-over waits, queued
  // Close has to come before the join, because the reader is blocked in its first hand-over. If
  // the reader were late and came after Close, the count would be the same, since a closed
  // hand-over drops its work too.
  main.Close();
  reader.join();
  EXPECT_TRUE(returned);
  bool timerFired = false;
  // A zero timer fires on the first turn of the event loop, so it stays silent only if
  // ProcessPending runs posted work and nothing else.
  QTimer::singleShot(0, [&] { timerFired = true; });
  main.ProcessPending(20ms);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_FALSE(timerFired) << "draining runs no Qt event";
}

// ---------------------------------------------------------------------------
// Shift-JIS at the edge

TEST(SjisEdge, ConvertsBothWays) {
  struct Case {
    const char* unicode;
    const char* sjis;
  };
  const Case cases[] = {
      {"", ""},
      {"player1", "player1"},
      {"カルネ", "\x83\x4a\x83\x8b\x83\x6c"},
      {"七並べ", "\x8e\xb5\x95\xc0\x82\xd7"},
      {"ｶﾙﾈ", "\xb6\xd9\xc8"},  // half-width kana are single bytes
      {"優勝", "\x97\x44\x8f\x9f"},
      {"①", "\x87\x40"},  // a code page 932 extension
      {"〓", "\x81\xac"},
      {"a\\b", "a\\b"},
  };
  // Each pair is checked in both directions, so this table takes only characters that come back
  // unchanged.
  for (const Case& c : cases) {
    const SjisText out = ToSjis(QString::fromUtf8(c.unicode));
    EXPECT_EQ(out.bytes, c.sjis) << c.unicode;
    EXPECT_EQ(out.replaced, 0) << c.unicode;
    EXPECT_EQ(FromSjis(c.sjis), QString::fromUtf8(c.unicode)) << c.unicode;
  }
}

TEST(SjisEdge, CharactersWithoutShiftJisAreReplacedVisiblyAndCounted) {
  struct Case {
    const char* unicode;
    const char* sjis;
    int replaced;
  };
  // The replacement is the bytes 81 AC, the mark 〓, counted once per character: the emoji counts 1
  // although it takes two QChars, and the two Hangul syllables count 2. A literal is split after
  // an escape when a hex digit such as b follows, which would otherwise join the escape.
  const Case cases[] = {
      {"😀", "\x81\xac", 1},
      {"a😀b",
       "a\x81\xac"
       "b",
       1},
      {"é", "\x81\xac", 1},
      {"한국", "\x81\xac\x81\xac", 2},
      // The JIS forms of two characters code page 932 lacks.
      {"〜", "\x81\x60", 0},
      {"−", "\x81\x7c", 0},
  };
  for (const Case& c : cases) {
    const SjisText out = ToSjis(QString::fromUtf8(c.unicode));
    EXPECT_EQ(out.bytes, c.sjis) << c.unicode;
    EXPECT_EQ(out.replaced, c.replaced) << c.unicode;
    EXPECT_FALSE(FromSjis(out.bytes).contains(QChar(0xfffd))) << "always valid Shift-JIS";
  }
}

TEST(SjisEdge, BrokenShiftJisShowsOneMarkPerBadByte) {
  struct Case {
    std::string sjis;
    const char* unicode;
  };
  // The bad byte becomes U+FFFD, which is EF BF BD in UTF-8, and reading resumes at the next byte.
  // In 81 20 the space cannot be a trail byte, so it survives as a character of its own.
  const Case cases[] = {
      {"\x82", "\xef\xbf\xbd"},  // a lead byte cut off
      {"A\x82", "A\xef\xbf\xbd"},
      {std::string("\x82\xa0"
                   "B",
                   3),
       "\xe3\x81\x82"
       "B"},
      {std::string("x\xff"
                   "y"),
       "x\xef\xbf\xbdy"},
      {std::string("\x81\x20", 2), "\xef\xbf\xbd "},  // bad trail byte: only the lead is lost
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromSjis(c.sjis), QString::fromUtf8(c.unicode));
  }
}

TEST(Fonts, MsGothicOrItsIpaSubstitute) {
  const QFont p = ProportionalFont(15);
  EXPECT_EQ(p.pixelSize(), 15);
  const QFont f = FixedFont(12);
  EXPECT_EQ(f.pixelSize(), 12);
  // The same font may be known by its Japanese or its English name, so both are accepted next to
  // the IPA one. The test needs one of these fonts installed.
  const QStringList wanted{QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                           QStringLiteral("IPAPGothic")};
  EXPECT_TRUE(wanted.contains(p.family())) << p.family().toStdString();
  // The font really found, not a fallback of the font system.
  EXPECT_TRUE(wanted.contains(QFontInfo(p).family())) << QFontInfo(p).family().toStdString();
  const QStringList fixed{QString::fromUtf8("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                          QStringLiteral("IPAGothic")};
  EXPECT_TRUE(fixed.contains(QFontInfo(f).family())) << QFontInfo(f).family().toStdString();
}

// ---------------------------------------------------------------------------
// Sound cues

// A short, valid wave file.
void WriteWave(const QString& path) {
  // ASSERT_TRUE returns from this helper only; the calling test goes on even if the file could not
  // be opened.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  const int samples = 800, rate = 8000;
  // The bytes are copied in the machine's own order, which matches the format on a little-endian
  // machine.
  const auto le32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
  const auto le16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
  QByteArray data(samples * 2, '\0');
  // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for the
  // data header and 1600 of samples, 1636 in all. The sound is 0.1 s of 16-bit mono silence, so a
  // second takes 16000 bytes.
  f.write("RIFF" + le32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + le32(16) + le16(1) +
          le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" +
          le32(static_cast<uint32_t>(data.size())) + data);
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

class Cues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    wave = dir.filePath(QStringLiteral("CUE.WAV")).toStdString();
    WriteWave(QString::fromStdString(wave));
    missing = dir.filePath(QStringLiteral("MISSING.WAV")).toStdString();
    settings.enabled = true;
    // Cue n uses entry n - 1: cues 1 and 2 have a real file, cue 3 has none, and cue 4 names a
    // file that does not exist.
    settings.files = {wave, wave, "", missing};
    // The callbacks read the fixture's members at each call, so a test can change settings or
    // audio after SetUp and the next cue sees it.
    player.settings = [this] { return settings; };
    player.alert = [this] { ++alerts; };
    player.hasAudioOutput = [this] { return audio; };
  }
  QTemporaryDir dir;
  std::string wave, missing;
  SoundSettings settings;
  CuePlayer player;
  int alerts = 0;
  bool audio = true;
};

TEST_F(Cues, DefaultsAreTheTwoProgramFiles) {
  // The cue numbers run from 1 to 4; 0 and 5 lie outside and give an empty name, the same as a cue
  // without a file.
  const SoundSettings d = DefaultSoundSettings("/opt/k/");
  EXPECT_TRUE(d.enabled);
  EXPECT_EQ(CueFile(d, 1), "/opt/k/CAUTION.WAV");
  EXPECT_EQ(CueFile(d, 2), "/opt/k/FIRE.WAV");
  EXPECT_EQ(CueFile(d, 3), "");
  EXPECT_EQ(CueFile(d, 4), "");
  EXPECT_EQ(CueFile(d, 0), "");
  EXPECT_EQ(CueFile(d, 5), "");
}

// Qt's audio runs threads of its own, which ThreadSanitizer cannot see into.
#define SKIP_WHERE_AUDIO_IS_OPAQUE() \
  if (kThreadSanitizer) GTEST_SKIP() << "Qt's audio threads are not instrumented"

TEST_F(Cues, EachCueFollowsTheSettingsInEffectAtItsCall) {
  SKIP_WHERE_AUDIO_IS_OPAQUE();
  struct Case {
    const char* what;
    std::function<void(SoundSettings&)> change;
    int cue;
    CueOutcome want;
    int alerts;
  };
  const Case cases[] = {
      {"cue 0", {}, 0, CueOutcome::Silent, 0},
      {"cue 5", {}, 5, CueOutcome::Silent, 0},
      {"turn", {}, 1, CueOutcome::Played, 0},
      {"winner has no file", {}, 3, CueOutcome::Silent, 0},
      {"defeat names a missing file", {}, 4, CueOutcome::Alert, 1},
      {"turn file emptied", [](SoundSettings& s) { s.files[0].clear(); }, 1, CueOutcome::Silent, 0},
      {"...the pass still sounds", [](SoundSettings& s) { s.files[0].clear(); }, 2,
       CueOutcome::Played, 0},
      {"all off", [](SoundSettings& s) { s.enabled = false; }, 2, CueOutcome::Silent, 0},
      {"all off, even a missing file", [](SoundSettings& s) { s.enabled = false; }, 4,
       CueOutcome::Silent, 0},
  };
  // The settings and the count are reset for each case, so a change made by one does not reach the
  // next.
  for (const Case& c : cases) {
    settings.enabled = true;
    settings.files = {wave, wave, "", missing};
    alerts = 0;
    // The cases without a change hold an empty std::function, and calling that would throw.
    if (c.change) c.change(settings);
    EXPECT_EQ(player.PlayCue(c.cue), c.want) << c.what;
    EXPECT_EQ(alerts, c.alerts) << c.what;
  }
}

TEST_F(Cues, ANewCueTakesThePlaceOfTheLast) {
  SKIP_WHERE_AUDIO_IS_OPAQUE();
  const std::string other = dir.filePath(QStringLiteral("OTHER.WAV")).toStdString();
  WriteWave(QString::fromStdString(other));
  // Cue 2 gets a file of its own, because with the shared one currentFile could not tell which cue
  // came last.
  settings.files[1] = other;
  EXPECT_EQ(player.PlayCue(1), CueOutcome::Played);
  EXPECT_EQ(player.PlayCue(2), CueOutcome::Played);
  EXPECT_EQ(player.currentFile().toStdString(), other);
  // Events go on while the sounds load or fail; nothing may break.
  QCoreApplication::processEvents();
}

TEST_F(Cues, TheAudioModuleLoadsWhenTheFirstCueIsDue) {
  SKIP_WHERE_AUDIO_IS_OPAQUE();
  CuePlayer real;  // its own answer on audio output: the module's
  real.settings = [this] { return settings; };
  real.alert = [this] { ++alerts; };
  // The outcome depends on whether the machine has audio output, so only Alert is ruled out here;
  // the missing file below must alert either way.
  const CueOutcome first = real.PlayCue(1);
  EXPECT_NE(first, CueOutcome::Alert) << "a readable wave file never alerts at once";
  EXPECT_EQ(real.PlayCue(4), CueOutcome::Alert);
  EXPECT_EQ(alerts, 1);
  QCoreApplication::processEvents();
}

TEST_F(Cues, WithNoAudioOutputTheGameRunsOnSilentlyAndSaysSoOnce) {
  audio = false;
  int told = 0;
  player.onNoAudio = [&] { ++told; };
  // A cue without a file goes first, to show that it does not use up the single notice that cue 1
  // then triggers.
  EXPECT_EQ(player.PlayCue(3), CueOutcome::Silent);
  EXPECT_EQ(told, 0) << "a cue without a file says nothing";
  EXPECT_EQ(player.PlayCue(1), CueOutcome::Silent);
  EXPECT_EQ(player.PlayCue(2), CueOutcome::Silent);
  EXPECT_EQ(alerts, 0);
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace karune::testing
