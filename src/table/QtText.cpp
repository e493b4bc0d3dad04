#include "table/QtText.h"

#include <iconv.h>

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <optional>

namespace karune {

namespace {

// One conversion descriptor for one call; iconv keeps no state we rely on
// between calls.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as it can; returns errno of the stop, 0 when all went.
  int Run(const char*& in, size_t& inLeft, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      char buf[256];
      char* o = buf;
      size_t oLeft = sizeof buf;
      char* i = const_cast<char*>(in);
      const size_t r = iconv(cd_, &i, &inLeft, &o, &oLeft);
      const int err = r == static_cast<size_t>(-1) ? errno : 0;
      in = i;
      out.append(buf, static_cast<size_t>(o - buf));
      if (err == E2BIG) continue;
      if (err != 0) return err;
    }
    return 0;
  }

 private:
  iconv_t cd_;
};

constexpr char kFffdUtf8[] = "\xef\xbf\xbd";

// Length of the UTF-8 sequence a lead byte starts (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

}  // namespace

QString FromSjis(std::string_view sjis) {
  // ASCII is its own Shift-JIS; most texts (handles, addresses) are.
  if (std::all_of(sjis.begin(), sjis.end(), [](char c) { return (c & 0x80) == 0; })) {
    return QString::fromLatin1(sjis.data(), static_cast<qsizetype>(sjis.size()));
  }
  Iconv cd("UTF-8", "CP932");
  if (!cd.ok()) return QString::fromLatin1(sjis.data(), static_cast<qsizetype>(sjis.size()));
  std::string utf8;
  const char* in = sjis.data();
  size_t left = sjis.size();
  while (left > 0) {
    if (cd.Run(in, left, utf8) == 0) break;
    // An invalid or cut-off character: mark one byte and go on after it.
    utf8 += kFffdUtf8;
    ++in;
    --left;
  }
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

SjisText ToSjis(const QString& text) {
  SjisText result;
  if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
    result.bytes = text.toLatin1().toStdString();
    return result;
  }
  const QByteArray utf8 = text.toUtf8();
  Iconv cp932("CP932", "UTF-8");
  std::optional<Iconv> jis;  // opened only for a character code page 932 lacks
  const char* in = utf8.constData();
  size_t left = static_cast<size_t>(utf8.size());
  while (left > 0) {
    if (cp932.ok() && cp932.Run(in, left, result.bytes) == 0) break;
    const size_t len = std::min(left, Utf8Length(static_cast<unsigned char>(*in)));
    bool done = false;
    if (!jis) jis.emplace("SHIFT_JIS", "UTF-8");
    if (jis->ok()) {
      const char* one = in;
      size_t oneLeft = len;
      std::string bytes;
      if (jis->Run(one, oneLeft, bytes) == 0 && !bytes.empty()) {
        result.bytes += bytes;
        done = true;
      }
    }
    if (!done) {
      result.bytes += SjisReplacement;
      ++result.replaced;
    }
    in += len;
    left -= len;
  }
  return result;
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
