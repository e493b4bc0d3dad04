// The settings reader on arbitrary files: what it reads it writes back in a
// form that reads the same, and settings saved into any file load again as
// they were saved.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Check.h"
#include "settings/Confunit.h"

namespace {

using namespace karune;

void WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f);
  FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  std::fclose(f);
}

bool Same(const ConnectSettings& a, const ConnectSettings& b) {
  return a.hostMode == b.hostMode && a.handle == b.handle && a.address == b.address &&
         a.portText == b.portText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const IniFile ini = IniFile::Parse(text);
  const std::string written = ini.Serialize();
  FUZZ_CHECK(IniFile::Parse(written).Serialize() == written);
  // A value set is the value found, whatever the file held before.
  IniFile changed = ini;
  changed.Set("Connect", "NICK", text.substr(0, text.find_first_of("\r\n")));
  const std::string* found = changed.Find("CONNECT", "nick");
  FUZZ_CHECK(found && *found == text.substr(0, text.find_first_of("\r\n")));

  const std::string& path = ScratchPath();
  WriteFile(path, text);
  const SettingsFile file(path, "/nowhere/");
  ConnectSettings c = file.LoadConnectSettings();
  SoundSettings s = file.LoadSoundSettings();
  // Values as read from a file, saved back into the same file.
  std::string error;
  FUZZ_CHECK(file.SaveConnectSettings(c, error));
  FUZZ_CHECK(file.SaveSoundSettings(s, error));
  FUZZ_CHECK(Same(file.LoadConnectSettings(), c));
  const SoundSettings again = file.LoadSoundSettings();
  FUZZ_CHECK(again.enabled == s.enabled && again.files == s.files);
  return 0;
}
