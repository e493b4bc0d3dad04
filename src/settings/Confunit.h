// The settings file: the connection and sound settings kept from one run to
// the next, in an INI file of Shift-JIS lines ending in CR LF.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Settings.h"

namespace karune {

// An INI file held in memory: sections in file order, each with its entry
// lines. Section and key names match without regard to case; values are
// kept verbatim.
class IniFile {
 public:
  struct Entry {
    std::string key, value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  // Comments, empty lines, lines before the first section and lines without
  // "=" are dropped.
  static IniFile Parse(std::string_view text);
  std::string Serialize() const;  // "[name]", its entries, an empty line; CR LF

  // Nothing when the section or key is missing (an empty value is a value).
  const std::string* Find(std::string_view section, std::string_view key) const;
  // Replaces the key's line in place, or appends it to the section, which is
  // added after the others when missing.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  std::vector<Section> sections;
};

// Where the two wave files that come with the program lie: beside the
// executable in exeDir, or for an installed program its data folder
// (share/karune); with a trailing separator, in the file system's bytes.
std::string WaveFileDirectory(const std::string& exeDir);

// Game records: whether each game is kept and how many are kept at most,
// section "RECORDS" (Keep=1, Max=200).
struct RecordSettings {
  bool keep = true;
  int max = 200;
};

// おまかせ: after how many seconds of the player's own turn without a move
// the copy starts playing for the player, section "AUTO" (IdleSeconds=0: never).
struct AutoSettings {
  static constexpr int MaxIdleSeconds = 3600;
  int idleSeconds = 0;
};

// Stand-ins on the host: how long a seat whose player's connection ended
// mid-game waits before a computer player takes it, section "STANDIN"
// (Seconds=20; 0 at once; "off": the game waits for the player).
struct StandInSettings {
  static constexpr int MaxSeconds = 3600;
  bool on = true;
  int seconds = 20;
  bool operator==(const StandInSettings&) const = default;
};
// The one reading of a stand-in grace, for the settings file and for
// karune-bot's --stand-in: "off" in any case, or whole seconds from 0 to
// maxSeconds; nothing for anything else.
std::optional<StandInSettings> ReadStandIn(std::string_view text,
                                           int maxSeconds = StandInSettings::MaxSeconds);

// Sound file names live in memory as the file system spells them (the
// locale's bytes, UTF-8) and in the file as Shift-JIS.
class SettingsFile {
 public:
  // The file beside the executable, named after it with the extension
  // "INI"; where that folder cannot be written, the same name in the user's
  // configuration folder.
  static std::string PathFor(const std::string& executablePath);
  // The settings file of the executable at that path, with its default wave
  // files from WaveFileDirectory.
  static SettingsFile ForProgram(const std::string& executablePath);

  // programDirectory ends in a separator and prefixes the default wave files.
  SettingsFile(std::string path, std::string programDirectory)
      : path_(std::move(path)), programDirectory_(std::move(programDirectory)) {}

  ConnectSettings LoadConnectSettings() const;
  SoundSettings LoadSoundSettings() const;
  // false when the file cannot be written; error then holds the message to
  // show (Shift-JIS). Each save re-reads the file and keeps the other section.
  bool SaveConnectSettings(const ConnectSettings& s, std::string& error) const;
  // A file name that Shift-JIS cannot spell keeps the value the file had
  // and is marked in notStored (by cue 1..4 at index 0..3); the rest is
  // written all the same.
  bool SaveSoundSettings(const SoundSettings& s, std::string& error,
                         std::array<bool, 4>* notStored = nullptr) const;
  // A missing or unreadable value keeps its default.
  RecordSettings LoadRecordSettings() const;
  bool SaveRecordSettings(const RecordSettings& s, std::string& error) const;
  // A missing value, or one that is not 0 to MaxIdleSeconds, keeps the default.
  AutoSettings LoadAutoSettings() const;
  bool SaveAutoSettings(const AutoSettings& s, std::string& error) const;
  // A missing value, or one that is neither "off" nor 0 to MaxSeconds,
  // keeps the default.
  StandInSettings LoadStandInSettings() const;
  bool SaveStandInSettings(const StandInSettings& s, std::string& error) const;
  // The home page command's address: key "URL" of section "WEB", which only
  // the user writes. A missing or empty key, or no file, gives the fallback.
  std::string LoadHomePageAddress(std::string_view fallback) const;

  // Section "CONFIRM": keys "FourthPass", "Close", "Disconnect" and "Stop",
  // each "true" (ask, the default) or "false".
  ConfirmSettings LoadConfirmSettings() const;
  bool SaveConfirmSettings(const ConfirmSettings& s, std::string& error) const;

  // Section "OPTIONS", key "Language": "ja" or "en". Nothing when the key is
  // missing or holds anything else, so that the locale decides.
  std::optional<Language> LoadLanguage() const;
  bool SaveLanguage(Language language, std::string& error) const;

  const std::string& path() const { return path_; }

 private:
  IniFile Read() const;
  bool Write(const IniFile& ini, std::string& error) const;

  std::string path_;
  std::string programDirectory_;  // ends in a separator; prefixes the default wave files
};

// The message for a settings file that cannot be written, Shift-JIS; "%s"
// takes the file's path.
extern const char CannotCreateFileText[];

// The settings file of this program (the running executable's).
SettingsFile ProgramSettingsFile();

// The message for sound files that could not be stored; cues names each
// cue's caption (Shift-JIS), joined by the caller.
std::string SoundNotStoredMessage(std::string_view cues);

}  // namespace karune
