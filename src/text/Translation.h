// The English translation of the catalogue's contexts, generated at build
// time from the translation file (tools/ts_table.cpp).
#pragma once

#include <span>

namespace karune::text {

struct Translation {
  const char* context;
  const char* source;
  const char* translation;
};

// Sorted by context, then source, as strcmp orders them.
std::span<const Translation> EnglishTable();

}  // namespace karune::text
