// Why a connection cannot start, the one check of the handle, the address and
// the port that every way of starting one goes through, and the text the
// user reads for each refusal (UTF-8, from the catalogue in text/Texts.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/Settings.h"
#include "text/Texts.h"

namespace karune {

struct ConnectError {
  enum Code {
    None,
    HandleEmpty,
    HandleNotSjis,  // the user's text has characters Shift-JIS lacks
    HandleTooLong,
    HandleForbiddenText,  // a control character or "> ", which the host refuses
    AddressEmpty,         // client mode only, as the other address checks
    AddressNotSjis,
    AddressTooLong,
    PortNotNumber,
    PortOutOfRange,
    NoNetwork,  // the socket library could not be started
    AlreadyConnected,
    CannotListen,
    OwnHostUnreachable,  // the host's own client could not connect to it
    HostUnreachable,     // a connect failed for a reason none of the next names
    // How a connect to the host's address ended, when it did not connect.
    NameUnknown,         // the name has no address
    HostRefused,         // the host is there but nothing listens on the port
    HostTimedOut,        // no answer from any address within its time limit
    NetworkUnreachable,  // no route to the host's network
    Cancelled,           // the user stopped the attempt
  };
  static constexpr Code LastCode = Cancelled;

  ConnectError() = default;
  ConnectError(Code c, std::string addressText = {}, std::string port = {})
      : code(c), address(std::move(addressText)), portText(std::move(port)) {}

  Code code = None;
  // What the message names: the address and the port text as given
  // (Shift-JIS).
  std::string address;
  std::string portText;
  // HostTimedOut: each address's time limit, in seconds.
  int seconds = 0;
  // HandleNotSjis: the first character that cannot be sent, and one like it
  // that can, if any (UTF-8).
  std::string character;
  std::string suggestion;

  bool ok() const { return code == None; }
};

// Whether the connection dialog lets this refusal pass without a word: an
// empty field is plainly not filled in yet.
bool SilentInDialog(ConnectError::Code code);

// A refusal's text in the catalogue and what fills its placeholders in
// order (UTF-8); no text for None. The window translates the same text.
struct ConnectMessageParts {
  const text::Text* text = nullptr;
  std::vector<std::string> args;
};
ConnectMessageParts ConnectMessageOf(const ConnectError& e);

// The message for the user, UTF-8, in the terminal's language
// (text::TerminalLanguage) or the one given; empty for None.
std::string ConnectMessage(const ConnectError& e);
std::string ConnectMessage(const ConnectError& e, Language language);
// The message for a handle (Shift-JIS) the host refused because it is in use.
std::string HandleTakenMessage(std::string_view handle);
std::string HandleTakenMessage(std::string_view handle, Language language);

// Characters that the caller's conversion to Shift-JIS could not keep.
struct UnwritableText {
  bool handle = false;
  bool address = false;
};

// Reads a port text as a whole decimal number: blanks around it and one
// sign are allowed; false if it is not one.
bool ParsePort(std::string_view text, int& port);

ConnectError CheckHandle(std::string_view handle, bool unwritable = false);
// The one check before any start: handle, then (client mode) address, then
// port. A port is 1 to 65535; in host mode 0 takes any free port. On
// success port holds the number when given.
ConnectError CheckConnectSettings(const ConnectSettings& s, UnwritableText unwritable = {},
                                  int* port = nullptr);

}  // namespace karune
