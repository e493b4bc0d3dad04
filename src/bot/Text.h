// Shift-JIS (the program's own text) to and from UTF-8 (the terminal's).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace karune::bot {

// Nothing when the text cannot be converted.
std::optional<std::string> SjisToUtf8(std::string_view text);
std::optional<std::string> Utf8ToSjis(std::string_view text);

}  // namespace karune::bot
