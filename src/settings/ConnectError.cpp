/*
 * Checks what was entered for a connection and turns a ConnectError into a message.
 * CheckConnectSettings tests the handle, then the address, then the port, and the first failure
 * sets the code; address and port text travel in the error so that the message can quote them.
 * ConnectMessageOf picks a text and its arguments, and ConnectMessage fills them in for a
 * language. Nothing is kept between calls.
 */
#include "settings/ConnectError.h"

#include <cctype>

#include "net/Sjis.h"

namespace karune {

// ConnectMessageOf has texts for these two codes as well, so a caller that wants silence must ask
// here first.
bool SilentInDialog(ConnectError::Code code) {
  return code == ConnectError::HandleEmpty || code == ConnectError::AddressEmpty;
}

// Returns a pointer to the text, null for None, with the arguments in the order they are filled
// in. The switch has no default, so a compiler can warn when a new code lacks its case.
ConnectMessageParts ConnectMessageOf(const ConnectError& e) {
  namespace t = text::connect;
  const std::string address = sjis::ToUtf8Marking(e.address);
  const std::string port = sjis::ToUtf8Marking(e.portText);
  switch (e.code) {
    case ConnectError::None:
      return {};
    case ConnectError::HandleEmpty:
      return {&t::HandleEmpty, {}};
    case ConnectError::HandleNotSjis:
      return {&t::HandleNotSjis, {}};
    case ConnectError::HandleForbiddenText:
      return {&t::HandleForbiddenText, {}};
    case ConnectError::HandleTooLong:
      // The second number is how many two-byte Shift-JIS characters fit in the byte limit.
      return {&t::HandleTooLong,
              {std::to_string(MaxHandleBytes), std::to_string(MaxHandleBytes / 2)}};
    case ConnectError::AddressEmpty:
      return {&t::AddressEmpty, {}};
    case ConnectError::AddressNotSjis:
      return {&t::AddressNotSjis, {}};
    case ConnectError::AddressTooLong:
      return {&t::AddressTooLong, {std::to_string(MaxAddressBytes)}};
    case ConnectError::PortNotNumber:
      return {&t::PortNotNumber, {port}};
    case ConnectError::PortOutOfRange:
      return {&t::PortOutOfRange, {}};
    case ConnectError::NoNetwork:
      return {&t::NoNetwork, {}};
    case ConnectError::AlreadyConnected:
      return {&t::AlreadyConnected, {}};
    case ConnectError::CannotListen:
      return {&t::CannotListen, {port}};
    case ConnectError::OwnHostUnreachable:
      return {&t::OwnHostUnreachable, {port}};
    case ConnectError::HostUnreachable:
      return {&t::HostUnreachable, {address, port}};
    case ConnectError::NameUnknown:
      return {&t::NameUnknown, {address}};
    case ConnectError::HostRefused:
      return {&t::HostRefused, {address, port}};
    case ConnectError::HostTimedOut:
      return {&t::HostTimedOut, {address, port, std::to_string(e.seconds)}};
    case ConnectError::NetworkUnreachable:
      return {&t::NetworkUnreachable, {address}};
    case ConnectError::Cancelled:
      return {&t::Cancelled, {}};
  }
  return {};
}

namespace {

// Fill is given a braced list, whose length is fixed where it is written, so each count needs its
// own case. The last one reads three arguments, as HostTimedOut has; a message with four would
// need a further case.
std::string Filled(const text::Text& t, Language language, const std::vector<std::string>& args) {
  const std::string_view text = text::Translate(t, language);
  switch (args.size()) {
    case 0:
      return std::string(text);
    case 1:
      return text::Fill(text, {args[0]});
    case 2:
      return text::Fill(text, {args[0], args[1]});
    default:
      return text::Fill(text, {args[0], args[1], args[2]});
  }
}

}  // namespace

std::string ConnectMessage(const ConnectError& e, Language language) {
  const ConnectMessageParts parts = ConnectMessageOf(e);
  return parts.text ? Filled(*parts.text, language, parts.args) : std::string();
}

std::string ConnectMessage(const ConnectError& e) {
  return ConnectMessage(e, text::TerminalLanguage());
}

std::string HandleTakenMessage(std::string_view handle, Language language) {
  return text::Format(text::connect::HandleTaken, language, {sjis::ToUtf8Marking(handle)});
}

std::string HandleTakenMessage(std::string_view handle) {
  return HandleTakenMessage(handle, text::TerminalLanguage());
}

// Accepts spaces around the number and one sign, so " +80 " gives 80, while "8 0", "+" and blank
// text fail. On failure port is left untouched.
bool ParsePort(std::string_view text, int& port) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == end) return false;
  long long v = 0;
  for (; i < end; ++i) {
    // The cast is needed because isdigit is undefined for negative values, which bytes above 0x7F
    // become where char is signed.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + (text[i] - '0');
    // Stops before v can overflow and keeps the result within int, negated or not. A number too
    // large thus counts as no number, while "70000" or "-5" parses and is left to the caller's
    // range check.
    if (v > 0x7fffffffLL) return false;
  }
  port = static_cast<int>(negative ? -v : v);
  return true;
}

// The order decides which code wins when several apply: an overlong handle with forbidden text
// reports its length. A handle of exactly MaxHandleBytes bytes passes.
ConnectError CheckHandle(std::string_view handle, bool unwritable) {
  ConnectError e;
  if (handle.empty())
    e.code = ConnectError::HandleEmpty;
  else if (unwritable)
    e.code = ConnectError::HandleNotSjis;
  else if (handle.size() > static_cast<size_t>(MaxHandleBytes))
    e.code = ConnectError::HandleTooLong;
  else if (HandleHasForbiddenText(handle))
    e.code = ConnectError::HandleForbiddenText;
  return e;
}

ConnectError CheckConnectSettings(const ConnectSettings& s, UnwritableText unwritable, int* port) {
  ConnectError e = CheckHandle(s.handle, unwritable.handle);
  // Filled in before the first return, so that each error carries the texts its message may quote.
  e.portText = s.portText;
  if (!s.hostMode) e.address = s.address;
  if (!e.ok()) return e;
  // The host connects to itself: its address is neither read nor checked.
  if (!s.hostMode) {
    if (s.address.empty())
      e.code = ConnectError::AddressEmpty;
    else if (unwritable.address)
      e.code = ConnectError::AddressNotSjis;
    else if (s.address.size() > static_cast<size_t>(MaxAddressBytes))
      e.code = ConnectError::AddressTooLong;
    if (!e.ok()) return e;
  }
  int number = 0;
  if (!ParsePort(s.portText, number)) {
    e.code = ConnectError::PortNotNumber;
    return e;
  }
  // A host may give 0, with which a listening socket gets a free port from the system; a client
  // needs a real port to reach, from 1 up.
  if (number < (s.hostMode ? 0 : 1) || number > 65535) {
    e.code = ConnectError::PortOutOfRange;
    return e;
  }
  // Written only when all checks have passed; a caller that wants just the verdict passes null.
  if (port) *port = number;
  return e;
}

}  // namespace karune
