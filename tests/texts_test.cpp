// The catalogue of the texts users read: every text has its English from
// the translation file, the placeholders are filled as Qt fills them, and
// the terminal's language follows the locale's variables.
#include "text/Texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace karune::text {
namespace {

std::set<std::string> Placeholders(std::string_view text) {
  std::set<std::string> found;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9')
      found.insert(std::string(text.substr(i, 2)));
  }
  return found;
}

// Japanese in UTF-8 is bytes from 0x80 up; the English has none.
bool HasNonAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

TEST(Catalogue, EveryTextHasItsEnglishWithTheSamePlaceholders) {
  std::set<std::pair<std::string, std::string>> seen;
  ASSERT_FALSE(All().empty());
  for (const Text* t : All()) {
    SCOPED_TRACE(std::string(t->context) + " | " + t->source);
    EXPECT_TRUE(seen.insert({t->context, t->source}).second) << "listed twice";
    EXPECT_TRUE(HasNonAscii(t->source)) << "the source is Japanese";
    const auto english = English(*t);
    ASSERT_TRUE(english.has_value()) << "no English in karune_en.ts";
    EXPECT_FALSE(english->empty());
    EXPECT_FALSE(HasNonAscii(*english)) << *english;
    EXPECT_EQ(Placeholders(*english), Placeholders(t->source)) << *english;
    EXPECT_EQ(Translate(*t, Language::English), *english);
    EXPECT_EQ(Translate(*t, Language::Japanese), t->source);
  }
}

TEST(Catalogue, ATextTheTranslationLacksStaysJapanese) {
  const Text missing{"ConnectError", "どこにもない文"};
  EXPECT_FALSE(English(missing).has_value());
  EXPECT_EQ(Translate(missing, Language::English), "どこにもない文");
  // The context is part of the key.
  const Text otherContext{"karune-bot", connect::HandleEmpty.source};
  EXPECT_FALSE(English(otherContext).has_value());
  EXPECT_EQ(English(connect::HandleEmpty), "Enter a handle.");
}

TEST(Catalogue, FillsPlaceholdersAsQtDoes) {
  const struct {
    const char* text;
    std::initializer_list<std::string_view> args;
    const char* want;
  } cases[] = {
      {"no placeholder", {"a"}, "no placeholder"},
      {"%1 of %2", {"a", "b"}, "a of b"},
      {"%2 of %1", {"a", "b"}, "b of a"},
      {"%1 and %1", {"x"}, "x and x"},
      {"%1%2", {"a", "b"}, "ab"},
      // An argument is never read again for placeholders.
      {"%1 %2", {"%2", "b"}, "%2 b"},
      {"%1", {"100%"}, "100%"},
      // No argument for it: left as it is.
      {"%1 %3", {"a"}, "a %3"},
      {"%0 %", {"a"}, "%0 %"},
      {"50%", {}, "50%"},
      // Two digits make one number, as in Qt.
      {"%12", {"a"}, "%12"},
      {"%1 秒", {"5"}, "5 秒"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fill(c.text, c.args), c.want) << c.text;
  EXPECT_EQ(Format(connect::HostUnreachable, Language::English, {"h", "80"}),
            "Could not connect to port 80 of h. Check the address and the port, and that the "
            "server is running.");
}

TEST(TerminalLanguage, FollowsTheFirstLocaleVariableThatIsSet) {
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language want;
  } cases[] = {
      {nullptr, nullptr, nullptr, Language::English},
      {nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
      {nullptr, nullptr, "ja", Language::Japanese},
      {nullptr, nullptr, "C.UTF-8", Language::English},
      {nullptr, nullptr, "en_US.UTF-8", Language::English},
      {nullptr, nullptr, "jp_JP", Language::English},
      {nullptr, "ja_JP.eucJP", "C", Language::Japanese},
      {nullptr, "C", "ja_JP.UTF-8", Language::English},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", Language::English},
      {"ja_JP.UTF-8", "C", "C", Language::Japanese},
      // An empty variable counts as not set.
      {"", "", "ja_JP.UTF-8", Language::Japanese},
      {"", nullptr, "", Language::English},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.want)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace karune::text
