#include "table/QtText.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

namespace karune {

QString FromSjis(std::string_view sjis) {
  // ASCII is its own Shift-JIS; most texts (handles, addresses) are.
  if (std::all_of(sjis.begin(), sjis.end(), [](char c) { return (c & 0x80) == 0; })) {
    return QString::fromLatin1(sjis.data(), static_cast<qsizetype>(sjis.size()));
  }
  const std::string utf8 = sjis::ToUtf8Marking(sjis);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

SjisText ToSjis(const QString& text) {
  if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
    return SjisText{text.toLatin1().toStdString(), 0};
  }
  const QByteArray utf8 = text.toUtf8();
  return sjis::FromUtf8Replacing(
      std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

namespace {
// One family that is there: no fallback search for a missing one at every
// text layout. The font lists itself by its Japanese or its English name;
// looked up in the list, since asking fontconfig to resolve the name costs
// more than the rest of the choice.
QString Installed(const char* japaneseUtf8, const char* english, const char* substitute) {
  const QStringList families = QFontDatabase::families();
  for (const QString& name : {QString::fromUtf8(japaneseUtf8), QString::fromLatin1(english)})
    if (families.contains(name, Qt::CaseInsensitive)) return name;
  return QString::fromLatin1(substitute);
}

// Text snapped to the pixel grid by the font's own hints, crisp at these
// small sizes. The default light hinting runs FreeType's auto-hinter, whose
// set-up for a large Japanese font costs a millisecond of the start-up.
QFont WindowFont(const QString& family, int pixelSize) {
  QFont f(family);
  f.setPixelSize(pixelSize);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}
}  // namespace

QFont ProportionalFont(int pixelSize) {
  static const QString family = Installed("ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic");
  return WindowFont(family, pixelSize);
}

QFont FixedFont(int pixelSize) {
  static const QString family = Installed("ＭＳ ゴシック", "MS Gothic", "IPAGothic");
  QFont f = WindowFont(family, pixelSize);
  f.setFixedPitch(true);
  f.setStyleHint(QFont::Monospace);
  return f;
}

}  // namespace karune
