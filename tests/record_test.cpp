// Game records: written by the copies of a real game over loopback and
// replayed to the same state, kept within their cap, switched off, refused
// when damaged, and replayed by the karune-bot program.
#include "client/Record.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bot/Bot.h"
#include "bot/BotThread.h"
#include "net/Catalogue.h"
#include "support/Copy.h"
#include "support/Deals.h"

namespace karune {
namespace {

using namespace std::chrono_literals;

// A folder of its own for one test, removed with its contents when the test ends. Copying is
// deleted because each copy's destructor would remove the same folder.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/karune-records-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

// The entries of a folder, subfolders included. A folder that cannot be opened gives the same
// empty list as an empty one. readdir promises no order, so the names are sorted; the tests below
// take sorted order as the order in which the games were written.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The bytes of a file unchanged; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The permission bits alone, with the file type masked off. If stat fails, the zeroed struct gives
// 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// A whole game fed line by line to a recorder, as a connection would: the
// seats, a shuffled deal, then the first fitting move each turn.
struct Fed {
  // Declared before the game, whose initializer uses it; members are built in the order they are
  // declared.
  NullPresentation view;
  GameState game{view};
  std::vector<uint64_t> endDigests;
  Fed() {
    game.onGameEnd = [this](const GameState& g) { endDigests.push_back(g.Digest()); };
  }
  // Plays one game in the state left by the one before, so a second call seats new players over
  // the old game. The count of moves starts at 0 and so does not meet the default of -1: the game
  // runs to its end. With 5, the loop stops after five moves and the game is left running. A
  // failed ASSERT leaves this function but not the test that called it.
  void Play(GameRecorder& r, const std::vector<std::string>& handles, uint32_t seed,
            int movesBeforeStop = -1) {
    for (size_t i = 0; i < handles.size(); ++i)
      ASSERT_TRUE(r.Apply(game, line::Seat(static_cast<int>(i), 0, handles[i])));
    std::array<int, DeckSize> deck{};
    // The codes 0 to DeckSize - 2 and the joker, which takes the place of the last code. The order
    // std::shuffle gives for a seed may differ between standard libraries, so the tests compare
    // digests taken in the same run and hold no fixed ones.
    std::iota(deck.begin(), deck.end(), 0);
    deck.back() = JokerCode;
    std::shuffle(deck.begin(), deck.end(), std::mt19937(seed));
    ASSERT_TRUE(r.Apply(game, testing::DealLine(deck)));
    // The moves have a generator of their own, apart from the deal's. Each turn takes one of the
    // legal moves by remainder, so the list must not be empty while the game runs.
    std::mt19937 pick(seed + 1);
    for (int moves = 0; game.gameRunning.load() && moves != movesBeforeStop; ++moves) {
      const std::vector<Move> legal = game.LegalMoves();
      ASSERT_TRUE(r.Apply(game, line::ForMove(legal[pick() % legal.size()])));
    }
  }
};

// A recorder that is switched on. The default cap is far above the two games at most that tests
// using it play, so nothing is removed unless a test passes a smaller one.
GameRecorder On(const std::string& folder, int max = 200) {
  GameRecorder r;
  r.Configure({true, max}, folder);
  return r;
}

TEST(RecordText, EveryByteOfAHandleReadsBack) {
  const std::vector<std::string> handles = {
      "plain",
      "\x91\xbe\x98\x59",          // 太郎
      "back\\slash\tand\x01",      // escapes of their own
      "\x83\x5c\x95\x5c",          // ソ表: a backslash byte inside a character
      "\xed\x40\x87\x90",          // characters code page 932 has twice
      "\xf0\xfc\xa0\x80",          // bytes with no character
      "\xb6\xd9\xc8",              // half-width kana
      "\x81",                      // a lead byte at the end
      "tab=\tcomma, space and =",  // the header's separators
  };
  // Each handle goes through the text twice, as a seat in the header and inside a seat line, since
  // the two places have different separators to keep clear of.
  GameRecord r;
  r.when = "2026-01-02T03:04:05+09:00";
  r.ownHandle = handles[1];
  r.seats = handles;
  r.number = 7;
  r.digest = 0x0123456789abcdefULL;
  r.finished = false;
  // Nine handles share six seat numbers: handles 6, 7 and 8 come round to seats 0, 1 and 2. That
  // does no harm here, as the lines are formatted and parsed but not played.
  for (size_t i = 0; i < handles.size(); ++i)
    r.lines.push_back(line::Seat(static_cast<int>(i % 6), 0, handles[i]));
  r.lines.push_back("P");
  // Nine seat lines, the "P" and the header make eleven line ends. A line end left raw by a
  // handle's bytes would raise the count.
  const std::string text = FormatRecord(r);
  // The whole file is UTF-8 text: one line per game line and the header.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(r.lines.size()) + 1);
  EXPECT_NE(text.find("\xe5\xa4\xaa\xe9\x83\x8e"), std::string::npos) << "太郎 in UTF-8";
  std::string error;
  const auto back = ParseRecord(text, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->when, r.when);
  EXPECT_EQ(back->ownHandle, r.ownHandle);
  EXPECT_EQ(back->seats, r.seats);
  EXPECT_EQ(back->number, 7);
  EXPECT_EQ(back->digest, r.digest);
  EXPECT_FALSE(back->finished);
  EXPECT_EQ(back->lines, r.lines);
}

TEST(RecordText, DamagedRecordsAreRefusedWithAReason) {
  // A header with every field in place. The cases either break one part of it or keep it and break
  // the lines that follow, so each refusal has a single cause.
  const std::string header =
      "karune-record 1\twhen=x\town=a\tseat=a\tgame=1\tdigest=0000000000000001\tfinished\n";
  const std::string seat = "S0         0a\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another file", "hello\nworld\n"},
      {"no digest", "karune-record 1\twhen=x\town=a\tgame=1\tfinished\n" + seat},
      {"short digest", "karune-record 1\twhen=x\town=a\tgame=1\tdigest=12\tfinished\n" + seat},
      {"no end word", "karune-record 1\twhen=x\town=a\tgame=1\tdigest=0000000000000001\n" + seat},
      {"no lines", header},
      {"not a game line", header + seat + "Chello\n"},
      {"a bad escape", header + seat + "T\\q1\n"},
      {"an escape cut off", header + seat + "T\\x4\n"},
      {"invalid UTF-8", header + "S0         0\xff\xfe\n"},
      {"not starting at seat 0", header + "S1         0a\n"},
  };
  for (const auto& c : cases) {
    // A fresh string for each case, so that a reason left by the case before cannot pass for this
    // one's.
    std::string error;
    EXPECT_FALSE(ParseRecord(c.text, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  std::string error;
  EXPECT_FALSE(ReadRecordFile("/nonexistent/karune/record.txt", error));
  // The reason has to name the file that could not be read.
  EXPECT_NE(error.find("/nonexistent/karune/record.txt"), std::string::npos) << error;
}

TEST(Recorder, KeepsEachGameAndReplaysItToTheSameDigest) {
  TempDir dir;
  // None of the three folders exists yet, so the recorder has to make the parents too. The modes
  // are checked on the outermost and the innermost.
  const std::string folder = dir.path + "/data/karune/records";
  GameRecorder r = On(folder);
  Fed fed;
  // Set before the first line is applied, as the record takes the own handle from the game.
  fed.game.ownHandle = "b";
  fed.Play(r, {"a", "b", "c", "d"}, 1);
  fed.Play(r, {"d", "c", "b", "a"}, 2);
  ASSERT_EQ(fed.endDigests.size(), 2u) << "the game's own end callback still runs";
  const std::vector<std::string> names = Names(folder);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(ModeOf(dir.path + "/data"), 0700u);
  EXPECT_EQ(ModeOf(folder), 0700u);
  for (size_t g = 0; g < names.size(); ++g) {
    const std::string path = folder + "/" + names[g];
    EXPECT_EQ(ModeOf(path), 0600u);
    std::string error;
    const auto record = ReadRecordFile(path, error);
    ASSERT_TRUE(record) << error;
    EXPECT_TRUE(record->finished);
    EXPECT_EQ(record->number, static_cast<int>(g + 1));
    EXPECT_EQ(record->ownHandle, "b");
    // The digest in the record is compared with one taken independently, by the end callback at
    // the moment the game ended. The replay into a new state must then reach it a third time.
    EXPECT_EQ(record->digest, fed.endDigests[g]);
    NullPresentation view;
    GameState replay(view);
    const ReplayOutcome out = ReplayRecord(*record, replay);
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.digest, record->digest);
  }
  EXPECT_EQ(r.lastWritten(), folder + "/" + names.back());
}

// Five games under a cap of three leave the last three records. With notes.txt the folder holds
// four entries, so a cap that counted every file would show here.
TEST(Recorder, TheCapRemovesTheOldestAndLeavesOtherFilesAlone) {
  TempDir dir;
  GameRecorder r = On(dir.path, 3);
  std::ofstream(dir.path + "/notes.txt") << "mine";
  Fed fed;
  std::vector<std::string> kept;
  for (uint32_t g = 0; g < 5; ++g) {
    fed.Play(r, {"a", "b", "c"}, g);
    // Cuts off the folder and the slash after it, leaving the bare name. The games can end within
    // the same second, so this also needs names that differ: two equal ones would appear twice in
    // the expected list but once in the folder.
    kept.push_back(r.lastWritten().substr(dir.path.size() + 1));
  }
  std::vector<std::string> expected(kept.end() - 3, kept.end());
  expected.push_back("notes.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path), expected);
}

// One recorder is configured as off, the other not configured at all. Both must still pass every
// line on to the game, as Play asserts each Apply.
TEST(Recorder, OffOrUnconfiguredKeepsNothingAndThePlayGoesOn) {
  TempDir dir;
  GameRecorder off;
  off.Configure({false, 200}, dir.path + "/records");
  GameRecorder unset;
  for (GameRecorder* r : {&off, &unset}) {
    Fed fed;
    fed.Play(*r, {"a", "b", "c"}, 3);
    EXPECT_EQ(fed.endDigests.size(), 1u);
  }
  // Not even the records folder may be made.
  EXPECT_TRUE(Names(dir.path).empty());
}

TEST(Recorder, AnUnwritableFolderIsReportedOnceAndThePlayGoesOn) {
  TempDir dir;
  // A path that runs through a plain file cannot be created by any user, root included, whereas a
  // folder without write permission would not stop root.
  std::ofstream(dir.path + "/file") << "a file where the folder should be";
  GameRecorder r = On(dir.path + "/file/records");
  std::vector<std::string> reports;
  r.onCannotWrite = [&](const std::string& folder) { reports.push_back(folder); };
  Fed fed;
  fed.Play(r, {"a", "b", "c"}, 4);
  fed.Play(r, {"a", "b", "c"}, 5);
  EXPECT_EQ(fed.endDigests.size(), 2u);
  // Two games were played, but the folder is reported for the first failure alone.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], dir.path + "/file/records");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"file"});
}

TEST(Recorder, HandlesNeverMakeAPath) {
  TempDir dir;
  const std::string folder = dir.path + "/records";
  GameRecorder r = On(folder);
  Fed fed;
  fed.game.ownHandle = "../../own";
  fed.Play(r, {"../../own", "/etc/passwd", "a/b", ".."}, 6);
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"records"});
  const std::vector<std::string> names = Names(folder);
  ASSERT_EQ(names.size(), 1u);
  // The name may hold digits, dashes, dots and the letters of "txt" and nothing else, so no slash
  // or letter of a handle can get in. The handles are still kept whole inside the record, as
  // checked below.
  EXPECT_EQ(names[0].find_first_not_of("0123456789-.txt"), std::string::npos) << names[0];
  std::string error;
  const auto record = ReadRecordFile(folder + "/" + names[0], error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ(record->seats, (std::vector<std::string>{"../../own", "/etc/passwd", "a/b", ".."}));
}

TEST(Recorder, AGameOverAnUnfinishedOneKeepsTheFirstAsItStood) {
  TempDir dir;
  GameRecorder r = On(dir.path);
  Fed fed;
  fed.Play(r, {"a", "b", "c"}, 7, 5);
  // Taken before the second Play, which goes on in the same state and overwrites it. This is the
  // digest the first record must carry, though no end callback ran for that game.
  const uint64_t cut = fed.game.Digest();
  fed.Play(r, {"a", "b", "c"}, 8);
  const std::vector<std::string> names = Names(dir.path);
  ASSERT_EQ(names.size(), 2u);
  std::string error;
  const auto first = ReadRecordFile(dir.path + "/" + names[0], error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(first->finished);
  EXPECT_EQ(first->digest, cut);
  EXPECT_EQ(first->number, 1);
  const auto second = ReadRecordFile(dir.path + "/" + names[1], error);
  ASSERT_TRUE(second) << error;
  EXPECT_TRUE(second->finished);
  EXPECT_EQ(second->number, 1) << "the first game never finished";
}

// ---- through a real host ----

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// The status stays -1 if the program could not be started or did not exit normally.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs the program through the shell, so callers must quote paths in args. popen pipes standard
// output alone; standard error goes to a file, which is read after pclose has waited for the
// program to end.
ProgramRun KaruneBot(const std::string& args) {
  TempDir dir;
  const std::string err = dir.path + "/err";
  ProgramRun r;
  FILE* p = popen((std::string(KARUNE_BOT_PATH) + " " + args + " 2>" + err).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = ReadText(err);
  return r;
}

// Starts a bot on its own thread. A host passes port 0 and is asked afterwards which port it got.
// An empty folder leaves the recorder unconfigured.
std::unique_ptr<bot::BotThread> Player(const std::string& handle, int port, bool host,
                                       const std::string& folder, int games = 0) {
  bot::BotSettings s;
  s.connect = {host, handle, "127.0.0.1", std::to_string(port)};
  s.strategy = bot::Strategy::Random;
  // Fixed by the handle, so a player gets the same seed in each run: "host" gives 4 * 31 + 104 =
  // 228, while p1, p2 and p3 each give 2 * 31 + 112 = 174.
  s.seed = static_cast<uint32_t>(handle.size() * 31 + handle[0]);
  s.games = games;
  if (host) s.start = {"host", "p1", "p2", "p3"};
  auto b = std::make_unique<bot::BotThread>(std::move(s));
  // Done before StartAndWait, so that no game line can arrive ahead of the recorder's settings.
  b->On([&] {
    if (!folder.empty()) b->player().connection().recorder().Configure({true, 200}, folder);
  });
  std::string error;
  EXPECT_EQ(b->StartAndWait(error), 0) << error;
  return b;
}

// Every copy of a real game keeps its own record; each replays to the
// digest it names, and karune-bot --replay prints the line the copy printed.
TEST(RecordedGames, EveryCopysRecordReplaysToItsResultLine) {
  // Declared before the bots and so destroyed after them: the folder is still there while they
  // shut down.
  TempDir dir;
  const int games = 3;
  auto host = Player("host", 0, true, dir.path + "/host", games);
  const int port = host->On([&] { return host->player().connection().port(); });
  ASSERT_TRUE(WaitFor([&] { return host->On([&] { return host->player().synced(); }); }));
  std::vector<std::unique_ptr<bot::BotThread>> players;
  for (const char* h : {"p1", "p2", "p3"})
    players.push_back(Player(h, port, false, dir.path + "/" + h));
  ASSERT_TRUE(WaitFor([&] { return host->On([&] { return host->player().done(); }); }, 60s));
  // The host being done does not mean that the others are. Each is waited for, or its last record
  // might not be in its folder yet.
  for (auto& p : players)
    ASSERT_TRUE(WaitFor([&] { return p->On([&] { return p->player().done(); }); }));

  const auto results = host->On([&] { return host->player().results(); });
  ASSERT_EQ(results.size(), static_cast<size_t>(games));
  for (const char* who : {"host", "p1", "p2", "p3"}) {
    const std::string folder = dir.path + "/" + who;
    const std::vector<std::string> names = Names(folder);
    ASSERT_EQ(names.size(), static_cast<size_t>(games)) << who;
    for (size_t g = 0; g < names.size(); ++g) {
      std::string error;
      const auto record = ReadRecordFile(folder + "/" + names[g], error);
      ASSERT_TRUE(record) << error;
      EXPECT_EQ(record->ownHandle, who);
      EXPECT_EQ(record->seats.size(), 4u);
      NullPresentation view;
      GameState replay(view);
      std::string line;
      // Set before the replay, which calls it when the last line ends the game. The line is built
      // from the replayed state and the record's number, then compared with what the host reported
      // for the same game; across four copies of three games that makes twelve replays.
      replay.onGameEnd = [&](const GameState& s) { line = bot::ResultLine(record->number, s); };
      const ReplayOutcome out = ReplayRecord(*record, replay);
      EXPECT_EQ(out.digest, record->digest) << who << " game " << g + 1;
      EXPECT_EQ(line, results[g]) << who;
    }
  }
  // The program itself, on the host's last record.
  const std::vector<std::string> names = Names(dir.path + "/host");
  const ProgramRun run = KaruneBot("--replay '" + dir.path + "/host/" + names.back() + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, results.back() + "\n");
}

// A connection that ends mid-game leaves an unfinished record whose replay
// ends in the state the copy was left in.
TEST(RecordedGames, AGameCutShortIsKeptUnfinished) {
  TempDir dir;
  testing::Copy host, a, b;
  ASSERT_EQ(host.Host("h"), 0);
  ASSERT_EQ(a.Join("a", host.port()), 0);
  ASSERT_EQ(b.Join("b", host.port()), 0);
  // Switched on after joining but before the host starts the game, so the record has the seats and
  // the deal from the beginning. The other two copies keep no record.
  a.On([&] { a.client->recorder().Configure({true, 200}, dir.path); });
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 3; }));
  host.On([&] { host.client->StartGame({"h", "a", "b"}); });
  ASSERT_TRUE(a.WaitFor([&] { return a.game.gameRunning.load() != 0; }));
  // Read before disconnecting. The test sends no move, so the state should still be this one when
  // the connection ends.
  const uint64_t before = a.Digest();
  a.On([&] { a.client->Disconnect(); });
  ASSERT_TRUE(a.WaitFor([&] { return a.ended == 1; }));
  const std::vector<std::string> names = Names(dir.path);
  ASSERT_EQ(names.size(), 1u);
  const std::string path = dir.path + "/" + names[0];
  std::string error;
  const auto record = ReadRecordFile(path, error);
  ASSERT_TRUE(record) << error;
  EXPECT_FALSE(record->finished);
  EXPECT_EQ(record->digest, before);
  std::vector<std::string> seats = record->seats;
  std::sort(seats.begin(), seats.end());
  EXPECT_EQ(seats, (std::vector<std::string>{"a", "b", "h"})) << "the host seats in its own order";
  const ProgramRun run = KaruneBot("--replay '" + path + "'");
  // A record cut short still replays with status 0; that it was unfinished is told on standard
  // error.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("cut short"), std::string::npos) << run.err;
}

TEST(ReplayProgram, RefusesADamagedRecordAndAWrongDigest) {
  TempDir dir;
  GameRecorder r = On(dir.path);
  Fed fed;
  fed.Play(r, {"a", "b", "c"}, 9);
  std::string text = ReadText(r.lastWritten());
  // The first digit after "digest=", which is 7 characters long. The digit becomes 1 if it was 0
  // and 0 otherwise, so it changes for certain and the header still parses: the mismatch can come
  // to light after the replay, not in the parser.
  const size_t at = text.find("digest=") + 7;
  text[at] = text[at] == '0' ? '1' : '0';
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // program reads it.
  std::ofstream(dir.path + "/wrong.txt") << text;
  // Keeps the header with its line end and puts one line that is no game line after it.
  std::ofstream(dir.path + "/damaged.txt") << text.substr(0, text.find('\n') + 1) << "Chi\n";
  const struct {
    std::string file, message;
  } cases[] = {
      {"wrong.txt", "the record names"},
      {"damaged.txt", "\xe5\xa3\x8a\xe3\x82\x8c\xe3\x81\xa6"},  // 壊れて
      {"missing.txt",
       "\xe9\x96\x8b\xe3\x81\x91\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"},  // 開けません
  };
  for (const auto& c : cases) {
    const ProgramRun run = KaruneBot("--replay '" + dir.path + "/" + c.file + "'");
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << run.err;
  }
  // Options that do not go together give status 2, apart from the 1 of a replay that failed.
  EXPECT_EQ(KaruneBot("--replay x --handle h").status, 2);
}

}  // namespace
}  // namespace karune
