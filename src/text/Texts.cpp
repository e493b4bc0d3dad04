/*
 * Finds the words for a text in the wanted language and puts arguments into them. A Text is its
 * own key: its context and Japanese source are searched for in the sorted English table, and the
 * source doubles as the fallback. Lookups return views of existing strings, while Fill builds a
 * new one. The language is passed in by the caller, and the locale functions only work out a value
 * for it.
 */
#include "text/Texts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "text/Translation.h"

namespace karune::text {

namespace {

// Lookups never read this list, so a text left out here still translates but escapes the checks
// that go through All().
constexpr const Text* kAll[] = {
    &connect::HandleEmpty,
    &connect::HandleNotSjis,
    &connect::HandleForbiddenText,
    &connect::HandleTooLong,
    &connect::AddressEmpty,
    &connect::AddressNotSjis,
    &connect::AddressTooLong,
    &connect::PortNotNumber,
    &connect::PortOutOfRange,
    &connect::NoNetwork,
    &connect::AlreadyConnected,
    &connect::CannotListen,
    &connect::OwnHostUnreachable,
    &connect::HostUnreachable,
    &connect::NameUnknown,
    &connect::HostRefused,
    &connect::HostTimedOut,
    &connect::NetworkUnreachable,
    &connect::Cancelled,
    &connect::HandleTaken,
    &bot::UnknownArgument,
    &bot::NeedsValue,
    &bot::GivenTwice,
    &bot::ReplayAlone,
    &bot::ConnectOrServe,
    &bot::HandleRequired,
    &bot::ServeNeedsStart,
    &bot::StartCount,
    &bot::StartTwice,
    &bot::StartServeOnly,
    &bot::StandInServeOnly,
    &bot::StandInValue,
    &bot::GamesValue,
    &bot::StrategyValue,
    &bot::SeedValue,
    &bot::ThinkValue,
    &bot::PaceValue,
    &bot::TryHelp,
    &bot::RecordEndedReplayNot,
    &bot::RecordCutReplayEnded,
    &bot::ReplayDigest,
    &bot::GameCutShort,
    &bot::ListeningOnPort,
    &bot::StandInSeated,
    &bot::StandInLeftPlayerBack,
    &bot::StandInLeftDone,
    &bot::Stopped,
    &bot::HostLeftMidGame,
    &bot::HostFinished,
    &bot::LinkLostMidGame,
    &bot::LinkLost,
};

// Must order exactly as the table is sorted, or the binary search in English misses entries that
// are there.
bool Before(const Translation& t, const Text& key) {
  const int c = std::strcmp(t.context, key.context);
  return c < 0 || (c == 0 && std::strcmp(t.source, key.source) < 0);
}

bool Set(const char* value) {
  return value && *value;
}

}  // namespace

std::span<const Text* const> All() {
  return kAll;
}

std::optional<std::string_view> English(const Text& t) {
  const std::span<const Translation> table = EnglishTable();
  const auto it = std::lower_bound(table.begin(), table.end(), t, Before);
  // The search stops at the first entry not before the key, which may be another text, so both
  // strings must match.
  if (it == table.end() || std::strcmp(it->context, t.context) != 0 ||
      std::strcmp(it->source, t.source) != 0)
    return std::nullopt;
  return std::string_view(it->translation);
}

std::string_view Translate(const Text& t, Language language) {
  if (language == Language::English) {
    if (const auto english = English(t)) return *english;
  }
  return t.source;
}

std::string Fill(std::string_view text, std::initializer_list<std::string_view> args) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && digit(text[i + 1])) {
      size_t end = i + 2;
      size_t n = static_cast<size_t>(text[i + 1] - '0');
      // Takes a second digit whenever there is one: "%12" is argument 12, never argument 1
      // followed by "2".
      if (end < text.size() && digit(text[end]))
        n = n * 10 + static_cast<size_t>(text[end++] - '0');
      // With two arguments, "%0" and "%3" fail this test and are copied out character by
      // character.
      if (n >= 1 && n <= args.size()) {
        out += args.begin()[n - 1];
        // Leaves i on the last digit, as the loop's own step moves past it.
        i = end - 1;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  // The first set value decides alone: "C" in lcAll gives English even when lang is "ja_JP.UTF-8".
  const char* value = Set(lcAll) ? lcAll : Set(lcMessages) ? lcMessages : lang;
  return Set(value) && std::strncmp(value, "ja", 2) == 0 ? Language::Japanese : Language::English;
}

Language TerminalLanguage() {
  return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace karune::text
