/*
 * Keeps the program's settings in an INI file by reading the whole file, changing entries in
 * memory and writing the whole file back. Each load parses the file afresh and picks its keys,
 * falling back to defaults or to nothing for missing or unusable values. Each save reads first,
 * sets its own keys and then writes, so entries it does not touch survive. No contents are cached
 * between calls: a SettingsFile holds just the path and the default wave folder. Sound file names
 * pass through iconv on the way, UTF-8 in memory and CP932 in the file.
 */
#include "settings/Confunit.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace karune {

// ﾌｧｲﾙ %s を作成できません
const char CannotCreateFileText[] =
    "\xcc\xa7\xb2\xd9 %s \x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";

namespace {

// 「%s」のファイル名には Shift-JIS
// で書けない文字があるため、設定ファイルに保存できません。このファイルはこのまま使えますが、次に起動したときは前の設定に戻ります。
const char kSoundNotStorable[] =
    "\x81u%s\x81v\x82\xcc\x83t\x83@\x83"
    "C\x83\x8b\x96\xbc\x82\xc9\x82\xcd Shift-JIS "
    "\x82\xc5\x8f\x91\x82\xaf\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x82\xa0\x82\xe9\x82\xbd\x82"
    "\xdf\x81"
    "A\x90\xdd\x92\xe8\x83t\x83@\x83"
    "C\x83\x8b\x82\xc9\x95\xdb\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81"
    "B\x82\xb1\x82\xcc\x83t\x83@\x83"
    "C\x83\x8b\x82\xcd\x82\xb1\x82\xcc\x82\xdc\x82\xdc\x8eg\x82\xa6\x82\xdc\x82\xb7\x82\xaa\x81"
    "A\x8e\x9f\x82\xc9\x8bN\x93\xae\x82\xb5\x82\xbd\x82\xc6\x82\xab\x82\xcd\x91O\x82\xcc\x90\xdd"
    "\x92\xe8\x82\xc9\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x81"
    "B";

#ifndef KARUNE_DATA_FROM_BIN
// Leads from the executable's folder to the data folder; a build may define its own value.
#define KARUNE_DATA_FROM_BIN "../share/karune"
#endif

// Nothing when the text has no form in the target character set.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view text) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure as -1, not as null. A system without one of the character sets thus
  // gives nothing, just as unconvertible text does.
  if (cd == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) return std::nullopt;
  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  bool ok = true;
  // Converts in pieces of at most 256 output bytes. E2BIG means only that the buffer is full:
  // iconv has moved in and inLeft past what it converted, so the next round goes on from there.
  // Another error, such as a sequence cut off at the end, stops the loop. Empty text skips the
  // loop and yields an empty string, not nothing.
  while (ok && inLeft > 0) {
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) ok = false;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

// A file name as stored to the file system's spelling; one that is not
// Shift-JIS is taken as it stands.
std::string FileNameFromSjis(const std::string& sjis) {
  if (auto name = Convert("UTF-8", "CP932", sjis)) return *name;
  return sjis;
}

// Unlike the other direction this has no fallback: the caller must learn that a name has no stored
// form, so that it can leave the old value in place.
std::optional<std::string> FileNameToSjis(const std::string& name) {
  return Convert("CP932", "UTF-8", name);
}

// stat follows symbolic links, so a link to a regular file counts; a folder does not.
bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Folds just A to Z, whatever the locale; other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Keeps the trailing slash, so that a file name can be appended directly: "/opt/play" gives
// "/opt/". A path without a slash gives an empty string, which stands for the current folder.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// CAUTION.WAV alone decides, first beside the executable, then in the data folder. With the
// default macro, "/usr/bin/" leads to "/usr/share/karune/". When neither folder has the file, the
// executable's folder is returned.
std::string WaveFileDirectory(const std::string& exeDir) {
  // An empty folder becomes "." because back() needs at least one character.
  std::string dir = exeDir.empty() ? std::string(".") : exeDir;
  if (dir.back() != '/') dir += '/';
  if (IsFile(dir + "CAUTION.WAV")) return dir;
  // Spelled out without "..", as the user would see it.
  std::string installed =
      std::filesystem::path(dir + KARUNE_DATA_FROM_BIN + "/").lexically_normal().string();
  if (IsFile(installed + "CAUTION.WAV")) return installed;
  return dir;
}

// Lines may end in LF or CR LF, and the last one needs no ending. Nothing is trimmed, so "Key = v"
// yields the key "Key " with its space. Dropped lines are not remembered, so the next save writes
// the file without them.
IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(pos, end - pos);
    pos = end + 1;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.empty() || l.front() == ';') continue;
    if (l.front() == '[' && l.back() == ']' && l.size() >= 2) {
      ini.sections.push_back({std::string(l.substr(1, l.size() - 2)), {}});
      // push_back may move the sections in memory, so the pointer is taken anew after each one.
      current = &ini.sections.back();
      continue;
    }
    // Splits at the first "=", so "URL=a?b=c" keeps "a?b=c" as its value.
    const size_t eq = l.find('=');
    if (!current || eq == std::string_view::npos) continue;
    current->entries.push_back({std::string(l.substr(0, eq)), std::string(l.substr(eq + 1))});
  }
  return ini;
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const Section& s : sections) {
    out += "[" + s.name + "]\r\n";
    for (const Entry& e : s.entries) out += e.key + "=" + e.value + "\r\n";
    out += "\r\n";
  }
  return out;
}

// The first section of that name decides even when it lacks the key; a second one of the same name
// is not searched. The pointer refers into this object, so it must not be used after the entries
// change or the object is gone.
const std::string* IniFile::Find(std::string_view section, std::string_view key) const {
  for (const Section& s : sections) {
    if (!SameName(s.name, section)) continue;
    for (const Entry& e : s.entries) {
      if (SameName(e.key, key)) return &e.value;
    }
    return nullptr;
  }
  return nullptr;
}

// Picks the first matching section and key, as Find does, so Find then returns what was set here.
// The key takes the caller's spelling too: setting "Port" over "PORT=1" leaves a line that starts
// with "Port=".
void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* target = nullptr;
  for (Section& s : sections) {
    if (SameName(s.name, section)) {
      target = &s;
      break;
    }
  }
  if (!target) {
    sections.push_back({std::string(section), {}});
    target = &sections.back();
  }
  for (Entry& e : target->entries) {
    if (SameName(e.key, key)) {
      e.key.assign(key);
      e.value.assign(value);
      return;
    }
  }
  target->entries.push_back({std::string(key), std::string(value)});
}

// Chooses the path without creating anything; Write makes missing folders later.
std::string SettingsFile::PathFor(const std::string& executablePath) {
  // "PLAY.EXE" -> "PLAY.INI"; a name without such an extension gets ".INI".
  std::string name = BaseName(executablePath);
  const size_t dot = name.rfind('.');
  // Tests for a dot and three characters: "PLAY.EXE" has 8 characters and its dot at 4, so 8 - 4 =
  // 4, and the name is cut to "PLAY." before "INI" is added. "play.so" gives 3 and becomes
  // "play.so.INI".
  if (dot != std::string::npos && name.size() - dot == 4) {
    name.resize(dot + 1);
    name += "INI";
  } else {
    name += ".INI";
  }
  const std::string dir = DirectoryOf(executablePath);
  if (access(dir.empty() ? "." : dir.c_str(), W_OK) == 0) return dir + name;
  // An installed program's folder is not the user's to write.
  std::string config;
  // An empty variable counts as unset. With neither set, the path stays beside the executable, and
  // a save that fails there is reported by Write.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::string(home) + "/.config";
  } else {
    return dir + name;
  }
  return config + "/karune/" + name;
}

SettingsFile SettingsFile::ForProgram(const std::string& executablePath) {
  return SettingsFile(PathFor(executablePath), WaveFileDirectory(DirectoryOf(executablePath)));
}

SettingsFile ProgramSettingsFile() {
  std::string exe(4096, '\0');
  // readlink adds no terminating zero and returns the length, so the string is cut to it. On
  // failure exe becomes empty, and the file is then named ".INI".
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  exe.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return SettingsFile::ForProgram(exe);
}

std::string SoundNotStoredMessage(std::string_view cues) {
  std::string out = kSoundNotStorable;
  // "%" lies below 0x40, the lowest second byte of a Shift-JIS character, so the search cannot hit
  // the inside of one.
  out.replace(out.find("%s"), 2, cues);
  return out;
}

// A file that cannot be opened gives no sections, so on a first run the loads end in their
// defaults.
IniFile SettingsFile::Read() const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return IniFile::Parse(text.str());
}

bool SettingsFile::Write(const IniFile& ini, std::string& error) const {
  error.clear();
  const std::string dir = DirectoryOf(path_);
  if (!dir.empty()) {
    // The configuration folder may not exist yet.
    std::string partial;
    // Creates each parent in turn: for "/home/u/.config/karune/" it tries "/home", "/home/u" and
    // so on, starting at 1 to skip the root slash. The result of mkdir is ignored because it also
    // fails for folders that exist; one still missing makes the open below fail.
    for (size_t i = 1; i < dir.size(); ++i) {
      if (dir[i] != '/') continue;
      partial = dir.substr(0, i);
      mkdir(partial.c_str(), 0755);
    }
  }
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  const std::string text = ini.Serialize();
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Bytes may still sit in the stream's buffer. Closing flushes them, so that a failed write, as
  // on a full disk, shows in the check below.
  if (out) out.close();
  if (!out) {
    std::string msg = CannotCreateFileText;
    msg.replace(msg.find("%s"), 2, path_);
    error = msg;
    return false;
  }
  return true;
}

namespace {
// Returns a copy, so the result outlives the IniFile. A present but empty value is returned as
// empty, not replaced by the fallback.
std::string Value(const IniFile& ini, std::string_view section, std::string_view key,
                  std::string fallback) {
  const std::string* v = ini.Find(section, key);
  return v ? *v : fallback;
}

// A value of only digits, at most `digits` of them; nothing for anything else.
std::optional<int> WholeNumber(const std::string* v, size_t digits) {
  // The length limit also keeps atoi within int: 6 digits give at most 999999. Leading zeros count
  // toward it.
  if (!v || v->empty() || v->size() > digits) return std::nullopt;
  for (char c : *v) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::atoi(v->c_str());
}
}  // namespace

ConnectSettings SettingsFile::LoadConnectSettings() const {
  const IniFile ini = Read();
  ConnectSettings s;
  // Only the exact text "true" counts, so "TRUE" or "1" means false.
  s.hostMode = Value(ini, "CONNECT", "Server", "false") == "true";
  s.handle = Value(ini, "CONNECT", "Nick", "");
  s.address = Value(ini, "CONNECT", "IP", "127.0.0.1");
  // The port stays text, valid or not; CheckConnectSettings judges it.
  s.portText = Value(ini, "CONNECT", "Port", DefaultPortText);
  return s;
}

SoundSettings SettingsFile::LoadSoundSettings() const {
  const IniFile ini = Read();
  SoundSettings s;
  s.enabled = Value(ini, "SOUND", "Enable", "true") == "true";
  const std::string* stored[4] = {ini.Find("SOUND", "Caution"), ini.Find("SOUND", "Fire"),
                                  ini.Find("SOUND", "Win"), ini.Find("SOUND", "Lose")};
  const std::string fallback[4] = {programDirectory_ + "CAUTION.WAV",
                                   programDirectory_ + "FIRE.WAV", "", ""};
  // A stored empty name differs from a missing key: "Caution=" gives an empty name, while no such
  // line gives the default CAUTION.WAV.
  for (size_t i = 0; i < 4; ++i)
    s.files[i] = stored[i] ? FileNameFromSjis(*stored[i]) : fallback[i];
  return s;
}

std::string SettingsFile::LoadHomePageAddress(std::string_view fallback) const {
  const IniFile ini = Read();
  const std::string* v = ini.Find("WEB", "URL");
  return v && !v->empty() ? *v : std::string(fallback);
}

RecordSettings SettingsFile::LoadRecordSettings() const {
  const IniFile ini = Read();
  RecordSettings s;
  if (const std::string* keep = ini.Find("RECORDS", "Keep")) {
    // Only these two spellings turn keeping off; other text leaves it on.
    if (*keep == "0" || *keep == "false") s.keep = false;
  }
  // "0" and numbers of seven digits are refused, which leaves the default of 200.
  if (const auto n = WholeNumber(ini.Find("RECORDS", "Max"), 6); n && *n >= 1) s.max = *n;
  return s;
}

bool SettingsFile::SaveRecordSettings(const RecordSettings& s, std::string& error) const {
  IniFile ini = Read();
  ini.Set("RECORDS", "Keep", s.keep ? "1" : "0");
  ini.Set("RECORDS", "Max", std::to_string(s.max));
  return Write(ini, error);
}

bool SettingsFile::SaveConnectSettings(const ConnectSettings& s, std::string& error) const {
  IniFile ini = Read();
  ini.Set("CONNECT", "Server", s.hostMode ? "true" : "false");
  ini.Set("CONNECT", "Nick", s.handle);
  ini.Set("CONNECT", "IP", s.address);
  ini.Set("CONNECT", "Port", s.portText);
  return Write(ini, error);
}

bool SettingsFile::SaveSoundSettings(const SoundSettings& s, std::string& error,
                                     std::array<bool, 4>* notStored) const {
  IniFile ini = Read();
  ini.Set("SOUND", "Enable", s.enabled ? "true" : "false");
  const char* keys[4] = {"Caution", "Fire", "Win", "Lose"};
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<std::string> sjis = FileNameToSjis(s.files[i]);
    // Written for each cue, true or false, so the caller need not clear the array first.
    if (notStored) (*notStored)[i] = !sjis;
    // Without this Set the old line stays; if there was none, the next load takes the default.
    if (sjis) ini.Set("SOUND", keys[i], *sjis);
  }
  return Write(ini, error);
}

AutoSettings SettingsFile::LoadAutoSettings() const {
  const IniFile ini = Read();
  AutoSettings s;
  const auto n = WholeNumber(ini.Find("AUTO", "IdleSeconds"), 4);
  // Four digits still allow 9999, so the upper limit needs its own check.
  if (n && *n <= AutoSettings::MaxIdleSeconds) s.idleSeconds = *n;
  return s;
}

bool SettingsFile::SaveAutoSettings(const AutoSettings& s, std::string& error) const {
  IniFile ini = Read();
  ini.Set("AUTO", "IdleSeconds", std::to_string(s.idleSeconds));
  return Write(ini, error);
}

std::optional<StandInSettings> ReadStandIn(std::string_view text, int maxSeconds) {
  StandInSettings s;
  if (SameName(text, "off")) {
    s.on = false;
    return s;
  }
  if (text.empty()) return std::nullopt;
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    // Checked after each digit, so n cannot overflow however long the text is. With a limit of
    // 3600, "3601" passes at 3, 36 and 360 and is refused at 3601.
    if (n > maxSeconds) return std::nullopt;
  }
  s.seconds = static_cast<int>(n);
  return s;
}

StandInSettings SettingsFile::LoadStandInSettings() const {
  const IniFile ini = Read();
  const std::string* v = ini.Find("STANDIN", "Seconds");
  if (!v) return {};
  return ReadStandIn(*v).value_or(StandInSettings{});
}

bool SettingsFile::SaveStandInSettings(const StandInSettings& s, std::string& error) const {
  IniFile ini = Read();
  // "off" takes the place of the number, so the seconds are not stored with it: the next load
  // gives the default 20 beside on = false.
  ini.Set("STANDIN", "Seconds", s.on ? std::to_string(s.seconds) : std::string("off"));
  return Write(ini, error);
}

namespace {
// Ties a key to its member. Load and save both walk the table below, so one row serves both and
// their spellings cannot drift apart.
struct ConfirmKey {
  const char* key;
  bool ConfirmSettings::*field;
};
constexpr ConfirmKey kConfirmKeys[] = {{"FourthPass", &ConfirmSettings::fourthPass},
                                       {"Close", &ConfirmSettings::closeWindow},
                                       {"Disconnect", &ConfirmSettings::disconnect},
                                       {"Stop", &ConfirmSettings::stopGame}};
}  // namespace

ConfirmSettings SettingsFile::LoadConfirmSettings() const {
  const IniFile ini = Read();
  ConfirmSettings s;
  for (const ConfirmKey& k : kConfirmKeys)
    s.*k.field = Value(ini, "CONFIRM", k.key, "true") == "true";
  return s;
}

bool SettingsFile::SaveConfirmSettings(const ConfirmSettings& s, std::string& error) const {
  IniFile ini = Read();
  for (const ConfirmKey& k : kConfirmKeys) ini.Set("CONFIRM", k.key, s.*k.field ? "true" : "false");
  return Write(ini, error);
}

std::optional<Language> SettingsFile::LoadLanguage() const {
  const IniFile ini = Read();
  const std::string* v = ini.Find("OPTIONS", "Language");
  if (!v) return std::nullopt;
  // Compared exactly, so "EN" counts as no choice.
  if (*v == "ja") return Language::Japanese;
  if (*v == "en") return Language::English;
  return std::nullopt;
}

bool SettingsFile::SaveLanguage(Language language, std::string& error) const {
  IniFile ini = Read();
  ini.Set("OPTIONS", "Language", language == Language::English ? "en" : "ja");
  return Write(ini, error);
}

}  // namespace karune
