#include "bot/Text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace karune::bot {

namespace {

std::optional<std::string> Convert(const char* to, const char* from, std::string_view text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) return std::nullopt;
  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  bool ok = true;
  while (ok && inLeft > 0) {
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    // E2BIG only means the buffer is full: go round again.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) ok = false;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> SjisToUtf8(std::string_view text) {
  return Convert("UTF-8", "CP932", text);
}
std::optional<std::string> Utf8ToSjis(std::string_view text) {
  return Convert("CP932", "UTF-8", text);
}

}  // namespace karune::bot
