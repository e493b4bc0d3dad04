// The two groups of settings a copy keeps from one run to the next, and the
// limits that every place taking a handle, an address or a port shares.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "text/Language.h"

namespace karune {

inline constexpr int MaxHandleBytes = 31;  // Shift-JIS
inline constexpr int MaxAddressBytes = 127;
inline constexpr int DefaultPort = 7974;
inline constexpr char DefaultPortText[] = "7974";

// A handle that could make a chat line look like two, or like somebody
// else's ("alice> I resign"). Control bytes are never the second byte of a
// Shift-JIS character, so single bytes can be tested.
inline bool HandleHasForbiddenText(std::string_view handle) {
  const auto control = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  };
  return std::any_of(handle.begin(), handle.end(), control) ||
         handle.find("> ") != std::string_view::npos;
}

struct ConnectSettings {
  bool hostMode = false;
  std::string handle;                 // Shift-JIS
  std::string address = "127.0.0.1";  // ignored in host mode
  std::string portText = DefaultPortText;
};

struct SoundSettings {
  bool enabled = true;
  std::array<std::string, 4> files;  // by cue 1..4: turn, pass, winner, defeat
};

// Which questions are asked before a step that cannot be taken back.
struct ConfirmSettings {
  bool fourthPass = true;   // the pass that puts the player out
  bool closeWindow = true;  // closing the window during a game
  bool disconnect = true;   // disconnecting during a game
  bool stopGame = true;     // the host ending the game for everybody
  bool operator==(const ConfirmSettings&) const = default;
};

}  // namespace karune
