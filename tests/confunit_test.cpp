#include "settings/Confunit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "settings/ConnectError.h"

namespace karune {
namespace {

// gtest builds a new fixture object for each test, so every test starts with an empty folder of
// its own and can change its permissions without disturbing another.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must be a writable array, not a pointer to a literal: mkdtemp replaces the six X
    // characters in place, and dir is then copied from it.
    char tmpl[] = "/tmp/karune-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/karune.INI";
  }
  void TearDown() override {
    // Permissions come back first, because a test may leave the folder at 0500 and nothing could
    // then be deleted from it. After that the order runs from the inside out, since rmdir refuses
    // a folder that still has entries. Results are ignored: most tests never make the sub folder.
    chmod(dir.c_str(), 0700);
    std::remove(path.c_str());
    std::remove((dir + "/sub/karune.INI").c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
  }
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // any load can follow. Opening it truncates the file, which lets the table tests reuse one path
  // without text left from the case before. Binary mode keeps CR and LF exactly as given.
  void WriteFile(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // A file that cannot be opened gives an empty string rather than a failure, so a comparison with
  // the expected bytes is what reveals a missing file.
  std::string ReadFile() {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The second argument is put directly in front of the default wave names, so it has to end in a
  // separator: "C:\GAME\" and "CAUTION.WAV" give "C:\GAME\CAUTION.WAV".
  SettingsFile File() { return SettingsFile(path, "C:\\GAME\\"); }

  std::string dir, path;
};

// A missing file is a normal start, not an error. The sound slots follow the order Caution, Fire,
// Win, Lose, and the last two have no default name.
TEST_F(SettingsTest, MissingFileGivesDefaults) {
  const ConnectSettings c = File().LoadConnectSettings();
  EXPECT_FALSE(c.hostMode);
  EXPECT_EQ(c.handle, "");
  EXPECT_EQ(c.address, "127.0.0.1");
  EXPECT_EQ(c.portText, "7974");
  const SoundSettings s = File().LoadSoundSettings();
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.files[0], "C:\\GAME\\CAUTION.WAV");
  EXPECT_EQ(s.files[1], "C:\\GAME\\FIRE.WAV");
  EXPECT_EQ(s.files[2], "");
  EXPECT_EQ(s.files[3], "");
}

// Section and key names match in any case, but values are compared exactly, so Server=TRUE reads
// as false. A line is split at its first '=' and nothing is trimmed from the value: "nick= a b "
// gives " a b ", and "Nick=x=y" gives "x=y". A key ahead of any section is ignored. An empty
// Caution= counts as present and gives an empty name instead of the default.
TEST_F(SettingsTest, ReadingRules) {
  const struct {
    const char* file;
    bool host;
    const char* nick;
    bool sound;
    const char* caution;
  } cases[] = {
      {"[CONNECT]\r\nServer=TRUE\r\n", false, "", true, "C:\\GAME\\CAUTION.WAV"},
      {"[CONNECT]\r\nServer=true\r\n", true, "", true, "C:\\GAME\\CAUTION.WAV"},
      {"[connect]\r\nnick= a b \r\nSERVER=true\r\n", true, " a b ", true, "C:\\GAME\\CAUTION.WAV"},
      {"[SOUND]\r\nCaution=\r\nEnable=false\r\n", false, "", false, ""},
      {"; comment\r\nNick=outside\r\n[CONNECT]\r\n;Nick=commented\r\nNick=x=y\r\n", false, "x=y",
       true, "C:\\GAME\\CAUTION.WAV"},
      {"[CONNECT]\nNick=lf only\n", false, "lf only", true, "C:\\GAME\\CAUTION.WAV"},
  };
  for (const auto& c : cases) {
    WriteFile(c.file);
    // Both sections are loaded for every case, which also shows that a section absent from the
    // text falls back to its defaults.
    const ConnectSettings cs = File().LoadConnectSettings();
    const SoundSettings ss = File().LoadSoundSettings();
    EXPECT_EQ(cs.hostMode, c.host) << c.file;
    EXPECT_EQ(cs.handle, c.nick) << c.file;
    EXPECT_EQ(ss.enabled, c.sound) << c.file;
    EXPECT_EQ(ss.files[0], c.caution) << c.file;
  }
}

TEST_F(SettingsTest, FullFileByteForByte) {
  std::string error;
  ConnectSettings c;
  c.handle = "player1";
  ASSERT_TRUE(File().SaveConnectSettings(c, error)) << error;
  // Saving what was just loaded writes the defaults out in full, folder included, so later loads
  // take these names from the file and no longer from the constructor's folder.
  ASSERT_TRUE(File().SaveSoundSettings(File().LoadSoundSettings(), error));
  EXPECT_EQ(ReadFile(),
            "[CONNECT]\r\nServer=false\r\nNick=player1\r\nIP=127.0.0.1\r\nPort=7974\r\n\r\n"
            "[SOUND]\r\nEnable=true\r\nCaution=C:\\GAME\\CAUTION.WAV\r\nFire=C:\\GAME\\FIRE.WAV\r\n"
            "Win=\r\nLose=\r\n\r\n");
}

// Port keeps its place and Other, which the program does not know, survives; Server, Nick and IP
// are missing and go to the end of the section in that order. The spelling [sound] and enable
// stays as found. The note ahead of the first section does not survive the rewrite.
TEST_F(SettingsTest, SavingKeepsTheOtherSectionAndReplacesInPlace) {
  WriteFile("; note\r\n[sound]\r\nenable=false\r\nExtra=1\r\n[CONNECT]\r\nPort=1\r\nOther=z\r\n");
  std::string error;
  ConnectSettings c;
  c.hostMode = true;
  c.handle = "\x91\xbe\x98\x59";  // Shift-JIS bytes are kept as they are
  c.portText = " 80 ";
  ASSERT_TRUE(File().SaveConnectSettings(c, error));
  EXPECT_EQ(ReadFile(),
            "[sound]\r\nenable=false\r\nExtra=1\r\n\r\n"
            "[CONNECT]\r\nPort= 80 \r\nOther=z\r\nServer=true\r\nNick=\x91\xbe\x98\x59\r\n"
            "IP=127.0.0.1\r\n\r\n");
  EXPECT_EQ(File().LoadConnectSettings().portText, " 80 ");
}

TEST_F(SettingsTest, OnlySoundThenConnectAppendsTheSection) {
  WriteFile("[SOUND]\r\nEnable=true\r\n");
  std::string error;
  ASSERT_TRUE(File().SaveConnectSettings(ConnectSettings{}, error));
  const std::string text = ReadFile();
  // rfind with position 0 can match only at the start, so this tests a prefix: the old section,
  // its added blank line, then the new header.
  EXPECT_EQ(text.rfind("[SOUND]\r\nEnable=true\r\n\r\n[CONNECT]\r\n", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

// The four flags stand in the order FourthPass, Close, Disconnect, Stop and default to true. A key
// that is present counts as true only for the exact text "true", so both Disconnect=TRUE and an
// empty Stop= turn their flag off, whereas leaving the key out keeps it on.
TEST_F(SettingsTest, ConfirmSectionReadsEachKeyAndKeepsTheOthers) {
  const struct {
    const char* file;
    ConfirmSettings want;
  } cases[] = {
      {"", {}},
      {"[CONFIRM]\r\nFourthPass=false\r\n", {false, true, true, true}},
      {"[confirm]\r\nclose=false\r\nDisconnect=TRUE\r\nStop=\r\n", {true, false, false, false}},
      {"[CONFIRM]\r\nStop=true\r\nDisconnect=false\r\n", {true, true, false, true}},
  };
  for (const auto& c : cases) {
    WriteFile(c.file);
    EXPECT_EQ(File().LoadConfirmSettings(), c.want) << c.file;
  }
  WriteFile("[SOUND]\r\nEnable=false\r\n[CONFIRM]\r\nStop=false\r\n");
  std::string error;
  ASSERT_TRUE(File().SaveConfirmSettings({false, true, true, false}, error)) << error;
  // Stop was in the file already and stays first; the other three are appended behind it in their
  // usual order.
  EXPECT_EQ(ReadFile(),
            "[SOUND]\r\nEnable=false\r\n\r\n[CONFIRM]\r\nStop=false\r\nFourthPass=false\r\n"
            "Close=true\r\nDisconnect=true\r\n\r\n");
  EXPECT_FALSE(File().LoadSoundSettings().enabled);
  EXPECT_EQ(File().LoadConfirmSettings(), (ConfirmSettings{false, true, true, false}));
}

// Here an unreadable value means the default, unlike the flags of the other sections: Keep=yes
// stays true, while 0 and false both turn it off. Max must be a whole number of at least 1 that
// fits; 0, -3, 12x and 99999999999 all give 200.
TEST_F(SettingsTest, RecordSettingsKeepTheirDefaultsUnlessReadable) {
  const struct {
    const char* file;
    bool keep;
    int max;
  } cases[] = {
      {"", true, 200},
      {"[RECORDS]\r\nKeep=0\r\nMax=5\r\n", false, 5},
      {"[records]\r\nkeep=false\r\nmax=1\r\n", false, 1},
      {"[RECORDS]\r\nKeep=1\r\nMax=0\r\n", true, 200},
      {"[RECORDS]\r\nKeep=yes\r\nMax=-3\r\n", true, 200},
      {"[RECORDS]\r\nMax=12x\r\n", true, 200},
      {"[RECORDS]\r\nMax=99999999999\r\n", true, 200},
  };
  for (const auto& c : cases) {
    WriteFile(c.file);
    const RecordSettings r = File().LoadRecordSettings();
    EXPECT_EQ(r.keep, c.keep) << c.file;
    EXPECT_EQ(r.max, c.max) << c.file;
  }
  // Saved in a section of its own, the others left as they were.
  WriteFile("[CONNECT]\r\nNick=a\r\n");
  std::string error;
  ASSERT_TRUE(File().SaveRecordSettings({false, 30}, error)) << error;
  EXPECT_EQ(ReadFile(), "[CONNECT]\r\nNick=a\r\n\r\n[RECORDS]\r\nKeep=0\r\nMax=30\r\n\r\n");
  EXPECT_EQ(File().LoadConnectSettings().handle, "a");
}

// Values outside the range are dropped, not clamped: 3600 is accepted, but 3601 gives 0, the same
// as no entry at all.
TEST_F(SettingsTest, AutoPlayIdleSecondsAreOffUnlessReadable) {
  const struct {
    const char* file;
    int idle;
  } cases[] = {
      {"", 0},
      {"[AUTO]\r\nIdleSeconds=30\r\n", 30},
      {"[auto]\r\nidleseconds=3600\r\n", 3600},
      {"[AUTO]\r\nIdleSeconds=3601\r\n", 0},
      {"[AUTO]\r\nIdleSeconds=-5\r\n", 0},
      {"[AUTO]\r\nIdleSeconds=10s\r\n", 0},
      {"[AUTO]\r\nIdleSeconds=\r\n", 0},
  };
  for (const auto& c : cases) {
    WriteFile(c.file);
    EXPECT_EQ(File().LoadAutoSettings().idleSeconds, c.idle) << c.file;
  }
  WriteFile("[CONNECT]\r\nNick=a\r\n");
  std::string error;
  ASSERT_TRUE(File().SaveAutoSettings({20}, error)) << error;
  EXPECT_EQ(ReadFile(), "[CONNECT]\r\nNick=a\r\n\r\n[AUTO]\r\nIdleSeconds=20\r\n\r\n");
  EXPECT_EQ(File().LoadAutoSettings().idleSeconds, 20);
}

// A missing entry and an unknown one both come back as nullopt, so the caller cannot tell them
// apart and has to choose a language itself. The key counts only inside [OPTIONS].
TEST_F(SettingsTest, LanguageIsReadOnlyWhenItNamesOneAndSavedInItsOwnSection) {
  const struct {
    const char* file;
    std::optional<Language> language;
  } cases[] = {
      {"", std::nullopt},
      {"[OPTIONS]\r\nLanguage=en\r\n", Language::English},
      {"[options]\r\nlanguage=ja\r\n", Language::Japanese},
      {"[OPTIONS]\r\nLanguage=EN\r\n", std::nullopt},  // values are compared exactly
      {"[OPTIONS]\r\nLanguage=fr\r\n", std::nullopt},
      {"[OPTIONS]\r\nLanguage=\r\n", std::nullopt},
      {"[CONNECT]\r\nLanguage=en\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    WriteFile(c.file);
    EXPECT_EQ(File().LoadLanguage(), c.language) << c.file;
  }
  // The sections an older copy reads stay as they were.
  WriteFile("[CONNECT]\r\nNick=a\r\n\r\n[SOUND]\r\nEnable=false\r\n");
  std::string error;
  ASSERT_TRUE(File().SaveLanguage(Language::English, error)) << error;
  EXPECT_EQ(ReadFile(),
            "[CONNECT]\r\nNick=a\r\n\r\n[SOUND]\r\nEnable=false\r\n\r\n"
            "[OPTIONS]\r\nLanguage=en\r\n\r\n");
  ASSERT_TRUE(File().SaveLanguage(Language::Japanese, error)) << error;
  EXPECT_EQ(File().LoadLanguage(), Language::Japanese);
  EXPECT_EQ(File().LoadConnectSettings().handle, "a");
  EXPECT_FALSE(File().LoadSoundSettings().enabled);
}

// The first member says whether the grace is on, the second holds its seconds. Zero seconds is a
// valid grace and differs from "off", which clears the flag and leaves the default 20. Any
// unreadable or out-of-range number gives the full default, on with 20. "off" is matched in any
// case here.
TEST_F(SettingsTest, StandInGraceIsKeptInItsOwnSection) {
  const struct {
    const char* file;
    StandInSettings want;
  } cases[] = {
      {"", {true, 20}},
      {"[STANDIN]\r\nSeconds=0\r\n", {true, 0}},
      {"[standin]\r\nseconds=3600\r\n", {true, 3600}},
      {"[STANDIN]\r\nSeconds=off\r\n", {false, 20}},
      {"[STANDIN]\r\nSeconds=OFF\r\n", {false, 20}},
      {"[STANDIN]\r\nSeconds=3601\r\n", {true, 20}},
      {"[STANDIN]\r\nSeconds=-1\r\n", {true, 20}},
      {"[STANDIN]\r\nSeconds=\r\n", {true, 20}},
  };
  for (const auto& c : cases) {
    WriteFile(c.file);
    EXPECT_EQ(File().LoadStandInSettings(), c.want) << c.file;
  }
  // The sections an old copy reads stay as they were.
  WriteFile("[CONNECT]\r\nNick=a\r\n");
  std::string error;
  ASSERT_TRUE(File().SaveStandInSettings({false, 20}, error)) << error;
  // The one key carries both members, so the seconds are not stored while the grace is off;
  // loading this file would give 20 whatever was set before.
  EXPECT_EQ(ReadFile(), "[CONNECT]\r\nNick=a\r\n\r\n[STANDIN]\r\nSeconds=off\r\n\r\n");
  EXPECT_EQ(File().LoadConnectSettings().handle, "a");
  ASSERT_TRUE(File().SaveStandInSettings({true, 5}, error)) << error;
  EXPECT_EQ(File().LoadStandInSettings(), (StandInSettings{true, 5}));
}

// The one reading of a grace, which karune-bot's --stand-in shares with a
// longer limit.
TEST(StandInGrace, ReadsOffOrWholeSecondsUpToTheLimit) {
  const struct {
    const char* text;
    int max;
    std::optional<StandInSettings> want;
  } cases[] = {
      {"off", 3600, StandInSettings{false, 20}},
      {"Off", 86400, StandInSettings{false, 20}},
      {"0", 3600, StandInSettings{true, 0}},
      {"00020", 3600, StandInSettings{true, 20}},
      {"3600", 3600, StandInSettings{true, 3600}},
      {"3601", 3600, std::nullopt},
      {"86400", 86400, StandInSettings{true, 86400}},
      {"86401", 86400, std::nullopt},
      {"99999999999999999999999", 86400, std::nullopt},
      {"", 3600, std::nullopt},
      {"-1", 3600, std::nullopt},
      {"+5", 3600, std::nullopt},
      {" 5", 3600, std::nullopt},
      {"5s", 3600, std::nullopt},
      {"offf", 3600, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadStandIn(c.text, c.max), c.want) << c.text;
}

TEST_F(SettingsTest, UnwritableFileReportsItsPath) {
  // Permission bits do not stop root, so the save below would succeed and the test would fail for
  // no fault of the code.
  if (geteuid() == 0) GTEST_SKIP() << "root can write anywhere";
  // 0500 still lets the folder be entered and listed but allows no new entry in it, so creating
  // the file fails.
  chmod(dir.c_str(), 0500);
  std::string error;
  EXPECT_FALSE(File().SaveConnectSettings(ConnectSettings{}, error));
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_EQ(error.rfind("\xcc\xa7\xb2\xd9 ", 0), 0u);
}

TEST_F(SettingsTest, WriteFailureIsReportedEvenAsRoot) {
  // A directory where the file should be cannot be opened for writing by anyone.
  mkdir(path.c_str(), 0700);
  std::string error;
  EXPECT_FALSE(File().SaveSoundSettings(SoundSettings{}, error));
  EXPECT_NE(error.find(path), std::string::npos);
  rmdir(path.c_str());
}

// The extension of the program's name, if there is one, is replaced by .INI. When the program's
// folder cannot be written to, the path moves to a karune folder under XDG_CONFIG_HOME.
TEST_F(SettingsTest, PathBesideTheExecutableOrInTheUsersFolder) {
  EXPECT_EQ(SettingsFile::PathFor(dir + "/PLAY.EXE"), dir + "/PLAY.INI");
  EXPECT_EQ(SettingsFile::PathFor(dir + "/karune"), dir + "/karune.INI");
  EXPECT_EQ(SettingsFile::PathFor(dir + "/karune.bin"), dir + "/karune.INI");
  if (geteuid() != 0) {
    chmod(dir.c_str(), 0500);
    setenv("XDG_CONFIG_HOME", (dir + "/cfg").c_str(), 1);
    EXPECT_EQ(SettingsFile::PathFor(dir + "/karune"), dir + "/cfg/karune/karune.INI");
    // The environment belongs to the whole process, so a value left here would steer the tests
    // that run after this one.
    unsetenv("XDG_CONFIG_HOME");
  }
  // The folder is made when the file is first written there.
  SettingsFile nested(dir + "/sub/karune.INI", "");
  // The folder may still be at 0500 from the block above, which would keep the save from making
  // sub inside it.
  chmod(dir.c_str(), 0700);
  std::string error;
  EXPECT_TRUE(nested.SaveConnectSettings(ConnectSettings{}, error)) << error;
}

// In memory a sound file is the file system's name (UTF-8); in the file it
// is Shift-JIS, and a name that Shift-JIS cannot spell is not written.
TEST_F(SettingsTest, SoundFileNamesAreShiftJisOnlyInTheFile) {
  WriteFile("[SOUND]\r\nCaution=/\x89\xb9/old.wav\r\nFire=/f.wav\r\n");  // /音/old.wav
  SoundSettings s = File().LoadSoundSettings();
  EXPECT_EQ(s.files[0], "/\xe9\x9f\xb3/old.wav");
  s.files[0] = "/caf\xc3\xa9/turn.wav";       // /café/turn.wav
  s.files[1] = "/\xe9\x9f\xb3/fire.wav";      // /音/fire.wav
  s.files[3] = "/\xf0\x9f\x98\x80/lose.wav";  // /😀/lose.wav
  std::string error;
  std::array<bool, 4> notStored{};
  // The save returns true even though two names were skipped; the flags, in the same order as the
  // files, are the way to learn of it. The argument can be left out, as the other tests do. The
  // empty Win name counts as stored and is written as an empty value.
  ASSERT_TRUE(File().SaveSoundSettings(s, error, &notStored)) << error;
  EXPECT_EQ(notStored, (std::array<bool, 4>{true, false, false, true}));
  // The names it could not write keep what the file had (none for Lose).
  EXPECT_EQ(ReadFile(),
            "[SOUND]\r\nCaution=/\x89\xb9/old.wav\r\nFire=/\x89\xb9/fire.wav\r\n"
            "Enable=true\r\nWin=\r\n\r\n");
  EXPECT_NE(SoundNotStoredMessage("X").find("Shift-JIS"), std::string::npos);
}

TEST_F(SettingsTest, TheProgramsFileAndItsWaveFiles) {
  // No share folder exists yet, so the wave files are looked for beside the program itself.
  const SettingsFile bare = SettingsFile::ForProgram(dir + "/karune");
  EXPECT_EQ(bare.path(), dir + "/karune.INI");
  EXPECT_EQ(bare.LoadSoundSettings().files[0], dir + "/CAUTION.WAV");
  // Installed: the wave files lie in the data folder beside bin.
  mkdir((dir + "/bin").c_str(), 0700);
  mkdir((dir + "/share").c_str(), 0700);
  mkdir((dir + "/share/karune").c_str(), 0700);
  // The presence of CAUTION.WAV is what selects the data folder. FIRE.WAV is never created, yet
  // its default name points there too: the folder is chosen once and the names are built from it.
  std::ofstream(dir + "/share/karune/CAUTION.WAV") << "RIFF";
  EXPECT_EQ(WaveFileDirectory(dir + "/bin"), dir + "/share/karune/");
  EXPECT_EQ(SettingsFile::ForProgram(dir + "/bin/karune").LoadSoundSettings().files[1],
            dir + "/share/karune/FIRE.WAV");
  std::remove((dir + "/share/karune/CAUTION.WAV").c_str());
  // The share/karune folder still exists at this point; with its wave file gone the answer returns
  // to bin, so an empty data folder does not count.
  EXPECT_EQ(WaveFileDirectory(dir + "/bin"), dir + "/bin/");
  // TearDown does not know these folders, and its final rmdir fails unless they have been emptied
  // and removed, innermost first.
  rmdir((dir + "/share/karune").c_str());
  rmdir((dir + "/share").c_str());
  rmdir((dir + "/bin").c_str());
  // This program's own: beside the running test.
  EXPECT_NE(ProgramSettingsFile().path().find("confunit_tests.INI"), std::string::npos);
}

// Every way of starting a connection goes through this one check.
TEST(ConnectCheck, HandleAddressAndPort) {
  const std::string a = "\x82\xa0";  // あ, two bytes
  const struct {
    const char* name;
    bool host;
    std::string handle, address, port;
    // Two flags, handle first and then address, by which the caller reports a text that Shift-JIS
    // could not spell. The strings alone cannot show this: "h" and "x" in the table are refused
    // purely because of the flag.
    UnwritableText unwritable;
    ConnectError::Code code;
    int port_;  // when accepted
  } cases[] = {
      {"plain client", false, "me", "127.0.0.1", "7974", {}, ConnectError::None, 7974},
      {"empty handle", false, "", "127.0.0.1", "7974", {}, ConnectError::HandleEmpty, 0},
      {"handle of 31 bytes", true, std::string(31, 'h'), "", "7974", {}, ConnectError::None, 7974},
      {"handle of 32 bytes",
       true,
       std::string(32, 'h'),
       "",
       "7974",
       {},
       ConnectError::HandleTooLong,
       0},
      {"double-byte character ending at 31",
       true,
       std::string(29, 'h') + a,
       "",
       "7974",
       {},
       ConnectError::None,
       7974},
      {"double-byte character across 31",
       true,
       std::string(30, 'h') + a,
       "",
       "7974",
       {},
       ConnectError::HandleTooLong,
       0},
      {"handle Shift-JIS lacks",
       true,
       "h",
       "",
       "7974",
       {true, false},
       ConnectError::HandleNotSjis,
       0},
      {"handle with a chat mark",
       false,
       "alice> I resign",
       "127.0.0.1",
       "7974",
       {},
       ConnectError::HandleForbiddenText,
       0},
      {"handle with a line break",
       false,
       "al\rice",
       "127.0.0.1",
       "7974",
       {},
       ConnectError::HandleForbiddenText,
       0},
      {"IPv6 literal with a scope",
       false,
       "me",
       "fe80::1%eth0",
       "7974",
       {},
       ConnectError::None,
       7974},
      {"'>' alone is allowed", false, "a>b", "127.0.0.1", "7974", {}, ConnectError::None, 7974},
      {"empty address", false, "me", "", "7974", {}, ConnectError::AddressEmpty, 0},
      {"address of 127 bytes",
       false,
       "me",
       std::string(127, 'a'),
       "7974",
       {},
       ConnectError::None,
       7974},
      {"address of 128 bytes",
       false,
       "me",
       std::string(128, 'a'),
       "7974",
       {},
       ConnectError::AddressTooLong,
       0},
      {"address Shift-JIS lacks",
       false,
       "me",
       "x",
       "7974",
       {false, true},
       ConnectError::AddressNotSjis,
       0},
      {"the host's address is not looked at",
       true,
       "me",
       std::string(128, 'a'),
       "7974",
       {false, true},
       ConnectError::None,
       7974},
      {"port in blanks", false, "me", "h", " 7974 ", {}, ConnectError::None, 7974},
      {"port with a plus", false, "me", "h", "+80", {}, ConnectError::None, 80},
      {"port 0 on a client", false, "me", "h", "0", {}, ConnectError::PortOutOfRange, 0},
      {"port 0 on the host: any free one", true, "me", "", "0", {}, ConnectError::None, 0},
      {"port 65535", false, "me", "h", "65535", {}, ConnectError::None, 65535},
      {"port 65536", false, "me", "h", "65536", {}, ConnectError::PortOutOfRange, 0},
      {"port -1", true, "me", "", "-1", {}, ConnectError::PortOutOfRange, 0},
      {"port abc", false, "me", "h", "abc", {}, ConnectError::PortNotNumber, 0},
      {"empty port", false, "me", "h", "", {}, ConnectError::PortNotNumber, 0},
      {"port of many digits", false, "me", "h", "99999999999", {}, ConnectError::PortNotNumber, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused check must leave the caller's port alone, and -5 is a value no accepted case
    // gives. Zero would not do as the marker, because a host may be accepted with port 0.
    int port = -5;
    const ConnectError e =
        CheckConnectSettings({c.host, c.handle, c.address, c.port}, c.unwritable, &port);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.ok(), c.code == ConnectError::None);
    EXPECT_EQ(port, e.ok() ? c.port_ : -5);
    // An empty message and success go together in both directions, so a new code without a text
    // would show up here once it has a case.
    EXPECT_EQ(ConnectMessage(e).empty(), e.ok());
  }
}

TEST(ConnectCheck, MessagesNameWhatWasRefused) {
  // The connection dialog's own text for a port that is not a number.
  const ConnectError notNumber = CheckConnectSettings({false, "me", "h", "abc"});
  EXPECT_EQ(ConnectMessage(notNumber, Language::Japanese), "'abc' は数値ではありません");
  EXPECT_EQ(ConnectMessage(notNumber, Language::English), "'abc' is not a number");
  for (const Language l : {Language::Japanese, Language::English}) {
    SCOPED_TRACE(l == Language::English ? "English" : "Japanese");
    // An empty port is quoted like any other refused text, so both languages start with a pair of
    // quotes and nothing between them.
    EXPECT_EQ(ConnectMessage(CheckConnectSettings({false, "me", "h", ""}), l).rfind("'' ", 0), 0u);
    const std::string listen = ConnectMessage({ConnectError::CannotListen, "", "8123"}, l);
    EXPECT_NE(listen.find("8123"), std::string::npos);
    const std::string reach =
        ConnectMessage({ConnectError::HostUnreachable, "game.example", "8123"}, l);
    EXPECT_NE(reach.find("game.example"), std::string::npos);
    EXPECT_NE(reach.find("8123"), std::string::npos);
    EXPECT_NE(HandleTakenMessage("taken", l).find("taken"), std::string::npos);
    ConnectError late{ConnectError::HostTimedOut, "game.example", "8123"};
    // The seconds are set apart from the braces, which fill just the code and the two texts.
    late.seconds = 15;
    const std::string timedOut = ConnectMessage(late, l);
    for (const char* named : {"game.example", "8123", "15"})
      EXPECT_NE(timedOut.find(named), std::string::npos) << timedOut;
    // What fills a placeholder is not read as one.
    EXPECT_NE(ConnectMessage({ConnectError::HostUnreachable, "%2", "8123"}, l).find("%2"),
              std::string::npos);
    // Each refusal has its own text.
    std::set<std::string> texts;
    for (int code = ConnectError::HandleEmpty; code <= ConnectError::LastCode; ++code)
      texts.insert(ConnectMessage({static_cast<ConnectError::Code>(code), "a", "1"}, l));
    // The set drops duplicates, so two codes sharing a text would make it too small. The count
    // equals LastCode because HandleEmpty is 1 and the codes run on without a gap; a new code must
    // keep that sequence and move LastCode.
    EXPECT_EQ(texts.size(), static_cast<size_t>(ConnectError::LastCode));
    EXPECT_TRUE(ConnectMessage(ConnectError{}, l).empty());
  }
  // The address and the handle come in Shift-JIS and go out in UTF-8.
  const std::string sjisName = "\x83T\x81[\x83o";  // サーバ
  EXPECT_NE(
      ConnectMessage({ConnectError::NameUnknown, sjisName, "1"}, Language::English).find("サーバ"),
      std::string::npos);
  EXPECT_EQ(HandleTakenMessage(sjisName, Language::Japanese),
            "ハンドル名「サーバ」はほかの人が使っています。別のハンドル名で接続してください。");
  // True for an empty handle and an empty address. An empty port is not among them: it is reported
  // as PortNotNumber, which is not silent.
  EXPECT_TRUE(SilentInDialog(ConnectError::HandleEmpty));
  EXPECT_TRUE(SilentInDialog(ConnectError::AddressEmpty));
  EXPECT_FALSE(SilentInDialog(ConnectError::PortNotNumber));
}

}  // namespace
}  // namespace karune
