#include "settings/ConnectError.h"

#include <cctype>
#include <initializer_list>

namespace karune {

namespace {

// The texts the user reads, Shift-JIS; each "%s" takes the next argument.
// ハンドル名を入れてください。
const char kHandleEmpty[] =
    "\x83n\x83\x93\x83h\x83\x8b\x96\xbc\x82\xf0\x93\xfc\x82\xea\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82"
    "\xa2\x81"
    "B";
// ハンドル名に Shift-JIS で表せない文字が入っています。ほかの文字に変えてください。
const char kHandleNotSjis[] =
    "\x83n\x83\x93\x83h\x83\x8b\x96\xbc\x82\xc9 Shift-JIS "
    "\x82\xc5\x95\x5c\x82\xb9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x93\xfc\x82\xc1\x82\xc4\x82"
    "\xa2\x82\xdc\x82\xb7\x81"
    "B\x82\xd9\x82\xa9\x82\xcc\x95\xb6\x8e\x9a\x82\xc9\x95\xcf\x82\xa6\x82\xc4\x82\xad\x82\xbe\x82"
    "\xb3\x82\xa2\x81"
    "B";
// ハンドル名が長すぎます。半角 %s 文字（全角 %s 文字）までにしてください。
const char kHandleTooLong[] =
    "\x83n\x83\x93\x83h\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81"
    "B\x94\xbc\x8ap %s \x95\xb6\x8e\x9a\x81i\x91S\x8ap %s "
    "\x95\xb6\x8e\x9a\x81j\x82\xdc\x82\xc5\x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2"
    "\x81"
    "B";
// ハンドル名に制御文字や「> 」は使えません。
const char kHandleForbiddenText[] =
    "\x83n\x83\x93\x83h\x83\x8b\x96\xbc\x82\xc9\x90\xa7\x8c\xe4\x95\xb6\x8e\x9a\x82\xe2\x81u> "
    "\x81v\x82\xcd\x8eg\x82\xa6\x82\xdc\x82\xb9\x82\xf1\x81"
    "B";
// サーバーアドレスを入れてください。
const char kAddressEmpty[] =
    "\x83T\x81[\x83o\x81[\x83"
    "A\x83h\x83\x8c\x83X\x82\xf0\x93\xfc\x82\xea\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B";
// サーバーアドレスに Shift-JIS で表せない文字が入っています。
const char kAddressNotSjis[] =
    "\x83T\x81[\x83o\x81[\x83"
    "A\x83h\x83\x8c\x83X\x82\xc9 Shift-JIS "
    "\x82\xc5\x95\x5c\x82\xb9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x93\xfc\x82\xc1\x82\xc4\x82"
    "\xa2\x82\xdc\x82\xb7\x81"
    "B";
// サーバーアドレスが長すぎます。半角 %s 文字までにしてください。
const char kAddressTooLong[] =
    "\x83T\x81[\x83o\x81[\x83"
    "A\x83h\x83\x8c\x83X\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81"
    "B\x94\xbc\x8ap %s "
    "\x95\xb6\x8e\x9a\x82\xdc\x82\xc5\x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B";
// '%s' は数値ではありません
const char kPortNotNumber[] =
    "'%s' \x82\xcd\x90\x94\x92l\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// 接続ポートには 1 から 65535 までの数を入れてください。
const char kPortRange[] =
    "\x90\xda\x91\xb1\x83|\x81[\x83g\x82\xc9\x82\xcd 1 \x82\xa9\x82\xe7 65535 "
    "\x82\xdc\x82\xc5\x82\xcc\x90\x94\x82\xf0\x93\xfc\x82\xea\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82"
    "\xa2\x81"
    "B";
// ネットワークを使う準備ができませんでした。
const char kNoNetwork[] =
    "\x83l\x83"
    "b\x83g\x83\x8f\x81["
    "\x83N\x82\xf0\x8eg\x82\xa4\x8f\x80\x94\xf5\x82\xaa\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82"
    "\xc5\x82\xb5\x82\xbd\x81"
    "B";
// すでに接続しています。切断してから接続してください。
const char kAlreadyConnected[] =
    "\x82\xb7\x82\xc5\x82\xc9\x90\xda\x91\xb1\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
    "B\x90\xd8\x92"
    "f\x82\xb5\x82\xc4\x82\xa9\x82\xe7\x90\xda\x91\xb1\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82"
    "\xa2\x81"
    "B";
// ポート %s
// でサーバーを起動できませんでした。ほかのプログラムがこのポートを使っていないか確かめてください。
const char kCannotListen[] =
    "\x83|\x81[\x83g %s "
    "\x82\xc5\x83T\x81[\x83o\x81["
    "\x82\xf0\x8bN\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
    "B\x82\xd9\x82\xa9\x82\xcc\x83v\x83\x8d\x83O\x83\x89\x83\x80\x82\xaa\x82\xb1\x82\xcc\x83|\x81["
    "\x83g\x82\xf0\x8eg\x82\xc1\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xa9\x8am\x82\xa9\x82\xdf\x82"
    "\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B";
// ポート %s で起動したサーバーに接続できませんでした。
const char kOwnHostUnreachable[] =
    "\x83|\x81[\x83g %s "
    "\x82\xc5\x8bN\x93\xae\x82\xb5\x82\xbd\x83T\x81[\x83o\x81["
    "\x82\xc9\x90\xda\x91\xb1\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
    "B";
// %s のポート %s
// に接続できませんでした。アドレスとポートが正しいか、サーバーが起動しているか確かめてください。
const char kHostUnreachable[] =
    "%s \x82\xcc\x83|\x81[\x83g %s "
    "\x82\xc9\x90\xda\x91\xb1\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
    "B\x83"
    "A\x83h\x83\x8c\x83X\x82\xc6\x83|\x81[\x83g\x82\xaa\x90\xb3\x82\xb5\x82\xa2\x82\xa9\x81"
    "A\x83T\x81[\x83o\x81["
    "\x82\xaa\x8bN\x93\xae\x82\xb5\x82\xc4\x82\xa2\x82\xe9\x82\xa9\x8am\x82\xa9\x82\xdf\x82\xc4\x82"
    "\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B";
// ハンドル名「%s」はほかの人が使っています。別のハンドル名で接続してください。
const char kHandleTaken[] =
    "\x83n\x83\x93\x83h\x83\x8b\x96\xbc\x81u%"
    "s\x81v\x82\xcd\x82\xd9\x82\xa9\x82\xcc\x90l\x82\xaa\x8eg\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82"
    "\xb7\x81"
    "B\x95\xca\x82\xcc\x83n\x83\x93\x83h\x83\x8b\x96\xbc\x82\xc5\x90\xda\x91\xb1\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B";

std::string Format(const char* text, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (const char* p = text; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && next != args.end()) {
      out += *next++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

bool SilentInDialog(ConnectError::Code code) {
  return code == ConnectError::HandleEmpty || code == ConnectError::AddressEmpty;
}

std::string ConnectMessage(const ConnectError& e) {
  switch (e.code) {
    case ConnectError::None:
      return {};
    case ConnectError::HandleEmpty:
      return kHandleEmpty;
    case ConnectError::HandleNotSjis:
      return kHandleNotSjis;
    case ConnectError::HandleForbiddenText:
      return kHandleForbiddenText;
    case ConnectError::HandleTooLong:
      return Format(kHandleTooLong,
                    {std::to_string(MaxHandleBytes), std::to_string(MaxHandleBytes / 2)});
    case ConnectError::AddressEmpty:
      return kAddressEmpty;
    case ConnectError::AddressNotSjis:
      return kAddressNotSjis;
    case ConnectError::AddressTooLong:
      return Format(kAddressTooLong, {std::to_string(MaxAddressBytes)});
    case ConnectError::PortNotNumber:
      return Format(kPortNotNumber, {e.portText});
    case ConnectError::PortOutOfRange:
      return kPortRange;
    case ConnectError::NoNetwork:
      return kNoNetwork;
    case ConnectError::AlreadyConnected:
      return kAlreadyConnected;
    case ConnectError::CannotListen:
      return Format(kCannotListen, {e.portText});
    case ConnectError::OwnHostUnreachable:
      return Format(kOwnHostUnreachable, {e.portText});
    case ConnectError::HostUnreachable:
    case ConnectError::NameUnknown:
    case ConnectError::HostRefused:
    case ConnectError::HostTimedOut:
    case ConnectError::NetworkUnreachable:
    case ConnectError::Cancelled:
      return Format(kHostUnreachable, {e.address, e.portText});
  }
  return {};
}

std::string HandleTakenMessage(std::string_view handle) {
  return Format(kHandleTaken, {handle});
}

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
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + (text[i] - '0');
    if (v > 0x7fffffffLL) return false;
  }
  port = static_cast<int>(negative ? -v : v);
  return true;
}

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
  if (number < (s.hostMode ? 0 : 1) || number > 65535) {
    e.code = ConnectError::PortOutOfRange;
    return e;
  }
  if (port) *port = number;
  return e;
}

}  // namespace karune
