#include "settings/Confunit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace karune {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/karune-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/karune.INI";
  }
  void TearDown() override {
    chmod(dir.c_str(), 0700);
    std::remove(path.c_str());
    std::remove((dir + "/sub/karune.INI").c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
  }
  void WriteFile(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string ReadFile() {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  SettingsFile File() { return SettingsFile(path, "C:\\GAME\\"); }

  std::string dir, path;
};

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
  ASSERT_TRUE(File().SaveSoundSettings(File().LoadSoundSettings(), error));
  EXPECT_EQ(ReadFile(),
            "[CONNECT]\r\nServer=false\r\nNick=player1\r\nIP=127.0.0.1\r\nPort=7974\r\n\r\n"
            "[SOUND]\r\nEnable=true\r\nCaution=C:\\GAME\\CAUTION.WAV\r\nFire=C:\\GAME\\FIRE.WAV\r\n"
            "Win=\r\nLose=\r\n\r\n");
}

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
  EXPECT_EQ(text.rfind("[SOUND]\r\nEnable=true\r\n\r\n[CONNECT]\r\n", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST_F(SettingsTest, UnwritableFileReportsItsPath) {
  if (geteuid() == 0) GTEST_SKIP() << "root can write anywhere";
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

TEST_F(SettingsTest, PathBesideTheExecutableOrInTheUsersFolder) {
  EXPECT_EQ(SettingsFile::PathFor(dir + "/PLAY.EXE"), dir + "/PLAY.INI");
  EXPECT_EQ(SettingsFile::PathFor(dir + "/karune"), dir + "/karune.INI");
  EXPECT_EQ(SettingsFile::PathFor(dir + "/karune.bin"), dir + "/karune.INI");
  if (geteuid() != 0) {
    chmod(dir.c_str(), 0500);
    setenv("XDG_CONFIG_HOME", (dir + "/cfg").c_str(), 1);
    EXPECT_EQ(SettingsFile::PathFor(dir + "/karune"), dir + "/cfg/karune/karune.INI");
    unsetenv("XDG_CONFIG_HOME");
  }
  // The folder is made when the file is first written there.
  SettingsFile nested(dir + "/sub/karune.INI", "");
  chmod(dir.c_str(), 0700);
  std::string error;
  EXPECT_TRUE(nested.SaveConnectSettings(ConnectSettings{}, error)) << error;
}

}  // namespace
}  // namespace karune
