/*
 * Thin wrappers that pass each conversion to the sjis functions and return their result unchanged.
 */
#include "bot/Text.h"

#include "net/Sjis.h"

namespace karune::bot {

std::optional<std::string> SjisToUtf8(std::string_view text) {
  return sjis::ToUtf8(text);
}
std::optional<std::string> Utf8ToSjis(std::string_view text) {
  return sjis::FromUtf8(text);
}

}  // namespace karune::bot
