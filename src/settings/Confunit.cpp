#include "settings/Confunit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace karune {

namespace {

const char kCannotCreate[] =
    "\xcc\xa7\xb2\xd9 %s \x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";  // ﾌｧｲﾙ
                                                                                             // %s
                                                                                             // を作成できません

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

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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
      current = &ini.sections.back();
      continue;
    }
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

std::string SettingsFile::PathFor(const std::string& executablePath) {
  // "PLAY.EXE" -> "PLAY.INI"; a name without such an extension gets ".INI".
  std::string name = BaseName(executablePath);
  const size_t dot = name.rfind('.');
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
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::string(home) + "/.config";
  } else {
    return dir + name;
  }
  return config + "/karune/" + name;
}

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
    for (size_t i = 1; i < dir.size(); ++i) {
      if (dir[i] != '/') continue;
      partial = dir.substr(0, i);
      mkdir(partial.c_str(), 0755);
    }
  }
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  const std::string text = ini.Serialize();
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.close();
  if (!out) {
    std::string msg = kCannotCreate;
    msg.replace(msg.find("%s"), 2, path_);
    error = msg;
    return false;
  }
  return true;
}

namespace {
std::string Value(const IniFile& ini, std::string_view section, std::string_view key,
                  std::string fallback) {
  const std::string* v = ini.Find(section, key);
  return v ? *v : fallback;
}
}  // namespace

ConnectSettings SettingsFile::LoadConnectSettings() const {
  const IniFile ini = Read();
  ConnectSettings s;
  s.hostMode = Value(ini, "CONNECT", "Server", "false") == "true";
  s.handle = Value(ini, "CONNECT", "Nick", "");
  s.address = Value(ini, "CONNECT", "IP", "127.0.0.1");
  s.portText = Value(ini, "CONNECT", "Port", DefaultPortText);
  return s;
}

SoundSettings SettingsFile::LoadSoundSettings() const {
  const IniFile ini = Read();
  SoundSettings s;
  s.enabled = Value(ini, "SOUND", "Enable", "true") == "true";
  s.files[0] = Value(ini, "SOUND", "Caution", programDirectory_ + "CAUTION.WAV");
  s.files[1] = Value(ini, "SOUND", "Fire", programDirectory_ + "FIRE.WAV");
  s.files[2] = Value(ini, "SOUND", "Win", "");
  s.files[3] = Value(ini, "SOUND", "Lose", "");
  return s;
}

std::string SettingsFile::LoadHomePageAddress(std::string_view fallback) const {
  const IniFile ini = Read();
  const std::string* v = ini.Find("WEB", "URL");
  return v && !v->empty() ? *v : std::string(fallback);
}

bool SettingsFile::SaveConnectSettings(const ConnectSettings& s, std::string& error) const {
  IniFile ini = Read();
  ini.Set("CONNECT", "Server", s.hostMode ? "true" : "false");
  ini.Set("CONNECT", "Nick", s.handle);
  ini.Set("CONNECT", "IP", s.address);
  ini.Set("CONNECT", "Port", s.portText);
  return Write(ini, error);
}

bool SettingsFile::SaveSoundSettings(const SoundSettings& s, std::string& error) const {
  IniFile ini = Read();
  ini.Set("SOUND", "Enable", s.enabled ? "true" : "false");
  ini.Set("SOUND", "Caution", s.files[0]);
  ini.Set("SOUND", "Fire", s.files[1]);
  ini.Set("SOUND", "Win", s.files[2]);
  ini.Set("SOUND", "Lose", s.files[3]);
  return Write(ini, error);
}

}  // namespace karune
