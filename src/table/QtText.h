// Where the program's Shift-JIS texts meet Qt's Unicode ones, and the fonts
// the window shows them in. Everything inside the program stays Shift-JIS
// bytes; only the widgets see QString.
#pragma once

#include <QFont>
#include <QString>
#include <string>
#include <string_view>

#include "net/Sjis.h"

namespace karune {

// Shift-JIS (code page 932) to Unicode. A byte that starts no valid
// character comes out as U+FFFD, one per byte, so nothing is lost silently.
QString FromSjis(std::string_view sjis);

// Unicode to Shift-JIS. Code page 932 first; a character it lacks gets its
// JIS X 0208 form where there is one (the wave dash, the minus sign...),
// else SjisReplacement (sjis::FromUtf8Replacing).
SjisText ToSjis(const QString& text);

// The window's proportional font ("ＭＳ Ｐゴシック", else IPA P Gothic) and
// the fixed-pitch one ("ＭＳ ゴシック", else IPA Gothic), by pixel height.
QFont ProportionalFont(int pixelSize);
QFont FixedFont(int pixelSize);

}  // namespace karune
