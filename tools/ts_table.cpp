// Writes the finished translations of some contexts of a Qt Linguist file
// (.ts) as a C++ table, so that the programs without Qt read the same
// translation as the window:
//   karune_ts_table OUTPUT.cpp FILE.ts CONTEXT...
// Reads only what lupdate writes: contexts of messages, each with a source
// and a translation. Numerus forms and messages told apart by a comment are
// left out, since their lookup needs more than a context and a source.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Message {
  std::string context, source, translation;
};

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Element text with its entities and character references decoded.
std::optional<std::string> Decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const size_t semi = text.find(';', i);
    if (semi == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(i + 1, semi - i - 1);
    if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits(name.substr(hex ? 2 : 1));
      if (digits.empty()) return std::nullopt;
      size_t used = 0;
      const unsigned long c = std::stoul(digits, &used, hex ? 16 : 10);
      if (used != digits.size() || c > 0x10ffff) return std::nullopt;
      AppendUtf8(out, static_cast<uint32_t>(c));
    } else {
      return std::nullopt;
    }
    i = semi;
  }
  return out;
}

// The element named tag inside [from, to) of xml: its attributes and its
// text, or nothing when it is not there. An empty element (<tag/>) has an
// empty text.
struct Element {
  std::string_view attributes, text;
  size_t end = 0;
};
std::optional<Element> Find(std::string_view xml, std::string_view tag, size_t from, size_t to) {
  const std::string open = "<" + std::string(tag);
  for (size_t at = xml.find(open, from); at != std::string_view::npos && at < to;
       at = xml.find(open, at + 1)) {
    const size_t afterName = at + open.size();
    if (afterName >= xml.size()) return std::nullopt;
    const char next = xml[afterName];
    if (next != '>' && next != ' ' && next != '/' && next != '\t' && next != '\n') continue;
    const size_t close = xml.find('>', afterName);
    if (close == std::string_view::npos || close >= to) return std::nullopt;
    Element e;
    if (xml[close - 1] == '/') {
      e.attributes = xml.substr(afterName, close - 1 - afterName);
      e.end = close + 1;
      return e;
    }
    e.attributes = xml.substr(afterName, close - afterName);
    const std::string closing = "</" + std::string(tag) + ">";
    const size_t endTag = xml.find(closing, close + 1);
    if (endTag == std::string_view::npos || endTag >= to) return std::nullopt;
    e.text = xml.substr(close + 1, endTag - close - 1);
    e.end = endTag + closing.size();
    return e;
  }
  return std::nullopt;
}

// As a C string literal: printable ASCII as it is, every other byte in
// octal, which never runs on into the next character.
std::string Literal(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7f) {
      out += ch;
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out + "\"";
}

bool Read(std::string_view xml, const std::set<std::string>& contexts, std::vector<Message>& out,
          std::string& error) {
  size_t at = 0;
  while (const auto context = Find(xml, "context", at, xml.size())) {
    at = context->end;
    const size_t begin = static_cast<size_t>(context->text.data() - xml.data());
    const size_t end = begin + context->text.size();
    const auto name = Find(xml, "name", begin, end);
    if (!name) {
      error = "a context without a name";
      return false;
    }
    const auto contextName = Decode(name->text);
    if (!contextName) {
      error = "a context name it cannot read";
      return false;
    }
    if (!contexts.count(*contextName)) continue;
    for (size_t m = name->end; const auto message = Find(xml, "message", m, end);) {
      m = message->end;
      if (message->attributes.find("numerus=\"yes\"") != std::string_view::npos) continue;
      const size_t mb = static_cast<size_t>(message->text.data() - xml.data());
      const size_t me = mb + message->text.size();
      if (Find(xml, "comment", mb, me)) continue;
      const auto source = Find(xml, "source", mb, me);
      const auto translation = Find(xml, "translation", mb, me);
      if (!source) {
        error = "a message without a source in context " + *contextName;
        return false;
      }
      // Unfinished, vanished and obsolete translations are not translations.
      if (!translation || translation->attributes.find("type=") != std::string_view::npos ||
          translation->text.empty())
        continue;
      auto s = Decode(source->text);
      auto t = Decode(translation->text);
      if (!s || !t) {
        error = "a message it cannot read in context " + *contextName;
        return false;
      }
      out.push_back({*contextName, std::move(*s), std::move(*t)});
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: karune_ts_table OUTPUT.cpp FILE.ts CONTEXT...\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "karune_ts_table: cannot read " << argv[2] << "\n";
    return 1;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string xml = buffer.str();
  std::set<std::string> contexts(argv + 3, argv + argc);
  std::vector<Message> messages;
  std::string error;
  if (!Read(xml, contexts, messages, error)) {
    std::cerr << "karune_ts_table: " << argv[2] << ": " << error << "\n";
    return 1;
  }
  // The lookup searches by halves, in strcmp's order, which std::string's is.
  std::sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
    return a.context != b.context ? a.context < b.context : a.source < b.source;
  });

  std::ostringstream out;
  out << "// Generated by karune_ts_table from the translation file: do not edit.\n"
         "#include \"text/Translation.h\"\n\n"
         "namespace karune::text {\n\n"
         "namespace {\n"
         "constexpr Translation kTable[] = {\n";
  for (const Message& m : messages) {
    out << "    {" << Literal(m.context) << ", " << Literal(m.source) << ", "
        << Literal(m.translation) << "},\n";
  }
  if (messages.empty()) out << "    {\"\", \"\", \"\"},\n";
  out << "};\n"
         "}  // namespace\n\n"
         "std::span<const Translation> EnglishTable() {\n"
         "  return std::span<const Translation>(kTable, "
      << messages.size()
      << ");\n"
         "}\n\n"
         "}  // namespace karune::text\n";

  const std::string text = out.str();
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << text;
  if (!file.flush()) {
    std::cerr << "karune_ts_table: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
