// Whether a text shows Japanese: kana, kanji, and the full-width forms and
// punctuation that only Japanese text uses. 〓, the mark for a character
// Shift-JIS lacks, is a symbol and does not count.
#pragma once

#include <QString>

namespace karune::testing {

inline bool IsJapaneseChar(char32_t c) {
  if (c == 0x3013) return false;          // 〓
  return (c >= 0x3000 && c <= 0x30FF) ||  // punctuation, hiragana, katakana
         (c >= 0x3400 && c <= 0x4DBF) ||  // kanji, extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||  // kanji
         (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility kanji
         (c >= 0xFF00 && c <= 0xFFEF);    // full-width and half-width forms
}

inline bool HasJapanese(const QString& text) {
  for (char32_t c : text.toUcs4()) {
    if (IsJapaneseChar(c)) return true;
  }
  return false;
}

}  // namespace karune::testing
