// Draws the program's own bitmaps and writes them as 16-colour BMP files:
// JOKER (71 x 96), MATCH (40 x 11), MATCHS (20 x 5) and FIRE (40 x 40).
//   karune_make_bitmaps <output directory>
// The files are kept in resources/ and built into the program; run this
// again only to change a picture.

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "table/CardArt.h"

namespace {

using Palette = std::array<QRgb, 16>;  // entry 0 is the white the window treats as transparent
constexpr QRgb White = 0xffffffff;

// ------------------------------------------------------------ BMP writing

void Put16(QByteArray& b, unsigned v) {
  b.append(static_cast<char>(v & 0xff));
  b.append(static_cast<char>((v >> 8) & 0xff));
}
void Put32(QByteArray& b, unsigned v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

// indices: one palette index per pixel, rows top first.
QByteArray Bmp4(int w, int h, const Palette& palette, const std::vector<int>& indices) {
  const int stride = ((w + 1) / 2 + 3) / 4 * 4;
  const unsigned pixelOffset = 14 + 40 + 16 * 4;
  const unsigned imageSize = static_cast<unsigned>(stride * h);
  QByteArray b;
  b.append("BM", 2);
  Put32(b, pixelOffset + imageSize);
  Put32(b, 0);
  Put32(b, pixelOffset);
  Put32(b, 40);
  Put32(b, static_cast<unsigned>(w));
  Put32(b, static_cast<unsigned>(h));
  Put16(b, 1);
  Put16(b, 4);
  Put32(b, 0);
  Put32(b, imageSize);
  Put32(b, 3779);
  Put32(b, 3779);
  Put32(b, 16);
  Put32(b, 16);
  for (QRgb c : palette) {
    b.append(static_cast<char>(qBlue(c)));
    b.append(static_cast<char>(qGreen(c)));
    b.append(static_cast<char>(qRed(c)));
    b.append('\0');
  }
  for (int y = h - 1; y >= 0; --y) {
    QByteArray row(stride, '\0');
    for (int x = 0; x < w; ++x) {
      const int i = indices[static_cast<std::size_t>(y * w + x)];
      row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? i : i << 4));
    }
    b.append(row);
  }
  return b;
}

int Nearest(const Palette& palette, QRgb c, int first) {
  int best = first;
  long bestD = -1;
  for (int i = first; i < 16; ++i) {
    const long dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
               db = qBlue(c) - qBlue(palette[i]);
    const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (bestD < 0 || d < bestD) bestD = d, best = i;
  }
  return best;
}

// Opaque pictures (the joker card) map every pixel to its nearest colour.
// Tokens are drawn on a transparent ground: what is mostly transparent
// becomes the white that the window shows through, and nothing inside the
// shape turns white by accident, so no pale fringe shows on the green.
std::vector<int> Quantise(const QImage& picture, const Palette& palette, bool onTransparent) {
  const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
  std::vector<int> out;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (!onTransparent)
        out.push_back(Nearest(palette, c, 0));
      else
        out.push_back(qAlpha(c) < 128 ? 0 : Nearest(palette, c, 1));
    }
  return out;
}

bool Write(const QString& dir, const char* name, const QImage& picture, const Palette& palette,
           bool onTransparent) {
  QFile f(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".BMP"));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray data =
      Bmp4(picture.width(), picture.height(), palette, Quantise(picture, palette, onTransparent));
  return f.write(data) == data.size();
}

// ------------------------------------------------------------ pictures

// The matchstick: a wooden stick with a red head at the right; the small one
// the same in miniature.
QImage Match(int w, int h, double stickTop, double stickBottom, double headX, double headRx,
             double headRy) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  const double mid = (stickTop + stickBottom) / 2, cy = h / 2.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double hx = (px - headX) / headRx, hy = (py - cy) / headRy;
      const double head = hx * hx + hy * hy;
      QRgb c = 0;
      if (head <= 1.0) {
        if (hx < -0.2 && hy < -0.2 && head < 0.45)
          c = qRgb(255, 150, 130);
        else if (head > 0.62 && (hy > 0.1 || hx > 0.3))
          c = qRgb(128, 12, 20);
        else
          c = qRgb(212, 32, 32);
      } else if (px >= 1.5 && px < headX && py >= stickTop && py < stickBottom) {
        c = py < mid - 0.6   ? qRgb(246, 222, 160)
            : py > mid + 0.6 ? qRgb(168, 116, 52)
                             : qRgb(220, 176, 104);
      }
      img.setPixel(x, y, c);
    }
  return img;
}

const Palette MatchPalette = {White,
                              qRgb(246, 222, 160),
                              qRgb(220, 176, 104),
                              qRgb(168, 116, 52),
                              qRgb(212, 32, 32),
                              qRgb(128, 12, 20),
                              qRgb(255, 150, 130),
                              qRgb(0, 0, 0),
                              qRgb(96, 64, 32),
                              qRgb(240, 240, 240),
                              qRgb(200, 200, 200),
                              qRgb(128, 128, 128),
                              qRgb(64, 64, 64),
                              qRgb(255, 200, 60),
                              qRgb(250, 120, 20),
                              qRgb(180, 180, 120)};

// A flame rising from where the large token lay (rows 10 to 20 of this
// picture), with a charred stick at its foot.
QImage Fire() {
  const int n = 40;
  QImage img(n, n, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  // Distance-like measure of a flickering teardrop: below 1 inside.
  auto flame = [](double x, double y, double scale, double drop) {
    const double cx = 20.0, cy = 27.0 + drop, r = 11.5 * scale, tip = 2.0 + (1 - scale) * 16 + drop;
    if (y >= cy) {
      const double dx = (x - cx) / r, dy = (y - cy) / (r * 0.9);
      return dx * dx + dy * dy;
    }
    if (y < tip) return 2.0;
    const double t = (cy - y) / (cy - tip);  // 0 at the widest, 1 at the tip
    const double sway = 2.6 * std::sin(y * 0.42 + 1.0) * t;
    const double half = r * std::pow(1 - t, 0.75);
    return half <= 0 ? 2.0 : std::abs(x - cx - sway) / half;
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      QRgb c = 0;
      if (py > 14 && py < 17.5 && (px < 9.5 || px > 31) && px > 1 && px < 39)
        c = px < 5 || px > 35 ? qRgb(64, 64, 64) : qRgb(24, 24, 24);
      if (flame(px, py, 1.0, 0) < 1) c = qRgb(214, 40, 20);
      if (flame(px, py, 0.86, 0.6) < 1) c = qRgb(240, 90, 16);
      if (flame(px, py, 0.68, 1.6) < 1) c = qRgb(250, 150, 24);
      if (flame(px, py, 0.5, 2.8) < 1) c = qRgb(255, 206, 48);
      if (flame(px, py, 0.3, 4.2) < 1) c = qRgb(255, 246, 176);
      img.setPixel(x, y, c);
    }
  // A few sparks.
  for (const auto& [x, y] : {std::array{9, 6}, {31, 9}, {13, 2}, {27, 3}})
    img.setPixel(x, y, qRgb(250, 150, 24));
  img.setPixel(30, 10, qRgb(255, 206, 48));
  return img;
}

const Palette FirePalette = {White,
                             qRgb(214, 40, 20),
                             qRgb(240, 90, 16),
                             qRgb(250, 150, 24),
                             qRgb(255, 206, 48),
                             qRgb(255, 246, 176),
                             qRgb(140, 20, 10),
                             qRgb(24, 24, 24),
                             qRgb(64, 64, 64),
                             qRgb(128, 128, 128),
                             qRgb(192, 192, 192),
                             qRgb(255, 128, 128),
                             qRgb(128, 64, 0),
                             qRgb(255, 255, 128),
                             qRgb(200, 160, 120),
                             qRgb(0, 0, 0)};

constexpr const char* JokerLetters[5][7] = {
    {"..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."},
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},
};

const QColor JRed(200, 24, 32), JYellow(246, 196, 40), JBlue(36, 70, 180), JGreen(30, 140, 70);
const QColor JSkin(252, 220, 184), JCheek(240, 140, 140), JInk(20, 20, 30), JGold(200, 140, 20);

// The jester: a three-pointed hat with bells, his face in the middle of the
// card (the small joker shows it), a ruff and a motley coat.
QImage Joker() {
  QImage img(71, 96, QImage::Format_ARGB32);
  img.fill(White);
  {
    QPainter p(&img);
    // Hard edges: sixteen colours leave no shades for smoothing.
    QPen outline(JInk, 1.0);
    p.setPen(outline);

    // Coat: checked motley below the ruff.
    QPainterPath coat;
    coat.moveTo(26, 60);
    coat.lineTo(45, 60);
    coat.cubicTo(53, 64, 56, 72, 57, 88);
    coat.lineTo(14, 88);
    coat.cubicTo(15, 72, 18, 64, 26, 60);
    coat.closeSubpath();
    p.setBrush(JRed);
    p.drawPath(coat);
    p.save();
    p.setClipPath(coat);
    p.setPen(Qt::NoPen);
    p.setBrush(JYellow);
    for (int k = -4; k < 8; ++k) {
      QPainterPath lozenge;
      const double x = 35.5 + k * 9.0, y = 74;
      lozenge.moveTo(x, y - 12);
      lozenge.lineTo(x + 4.5, y);
      lozenge.lineTo(x, y + 12);
      lozenge.lineTo(x - 4.5, y);
      lozenge.closeSubpath();
      if (k % 2 == 0) p.drawPath(lozenge);
    }
    p.restore();
    for (int y : {69, 76, 83}) {
      p.fillRect(QRect(34, y, 3, 3), JGold);
      p.fillRect(QRect(35, y + 1, 1, 1), JInk);
    }

    // Hat: three floppy points, each ending in a bell.
    auto point = [&](QPointF base1, QPointF base2, QPointF tip, QPointF c1, QPointF c2,
                     const QColor& col) {
      QPainterPath path;
      path.moveTo(base1);
      path.cubicTo(c1, c1, tip);
      path.cubicTo(c2, c2, base2);
      path.closeSubpath();
      p.setBrush(col);
      p.drawPath(path);
    };
    point({24, 38}, {33, 35}, {9, 22}, {15, 34}, {22, 24}, JBlue);
    point({38, 35}, {47, 38}, {62, 22}, {49, 24}, {56, 34}, JGreen);
    point({28, 36}, {43, 36}, {35.5, 8}, {27, 20}, {44, 20}, JRed);
    p.setBrush(JYellow);
    for (const QPointF& b : {QPointF(9, 22), QPointF(62, 22), QPointF(35.5, 8)})
      p.drawEllipse(b, 3.0, 3.0);
    // Band over the brow.
    p.setBrush(JGold);
    p.drawRoundedRect(QRectF(23.5, 33.5, 24, 5), 2, 2);

    // Face.
    p.setBrush(JSkin);
    p.drawEllipse(QRectF(26.5, 38.5, 18, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(JCheek);
    p.drawEllipse(QPointF(29.8, 50.5), 2.2, 1.6);
    p.drawEllipse(QPointF(41.2, 50.5), 2.2, 1.6);
    p.fillRect(QRect(31, 44, 2, 3), JInk);
    p.fillRect(QRect(39, 44, 2, 3), JInk);
    p.setBrush(JRed);
    p.drawEllipse(QPointF(35.5, 49), 1.5, 1.5);
    QPen smile(JInk, 1.2);
    p.setPen(smile);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(31, 48.5, 9, 5.5), 200 * 16, 140 * 16);

    // Ruff: a pleated collar round the neck.
    p.setPen(outline);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRect(22, 56, 27, 6), 3, 3);
    for (int x = 26; x < 46; x += 4) p.fillRect(QRect(x, 58, 1, 3), QColor(120, 120, 130));

    // The four suits on the coat's hem.
    p.setPen(Qt::NoPen);
    for (int s = 0; s < 4; ++s) {
      QTransform t;
      t.translate(16.5 + s * 10, 89.5);
      t.scale(6, 5.5);
      p.fillPath(t.map(karune::SuitPath(s)), s == 1 || s == 2 ? QColor(200, 24, 32) : JInk);
    }
  }
  // "JOKER" down the top-left corner and, turned round, the bottom-right.
  for (int l = 0; l < 5; ++l)
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 5; ++x)
        if (JokerLetters[l][y][x] == '#') {
          img.setPixel(3 + x, 4 + l * 8 + y, JRed.rgb());
          img.setPixel(70 - 3 - x, 95 - (4 + l * 8 + y), JRed.rgb());
        }
  return img;
}

const Palette JokerPalette = {White,
                              qRgb(20, 20, 30),
                              qRgb(200, 24, 32),
                              qRgb(246, 196, 40),
                              qRgb(36, 70, 180),
                              qRgb(30, 140, 70),
                              qRgb(252, 220, 184),
                              qRgb(240, 140, 140),
                              qRgb(200, 140, 20),
                              qRgb(120, 120, 130),
                              qRgb(200, 200, 205),
                              qRgb(120, 40, 40),
                              qRgb(130, 150, 210),
                              qRgb(120, 190, 140),
                              qRgb(230, 130, 60),
                              qRgb(250, 236, 200)};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const bool ok = Write(dir, "JOKER", Joker(), JokerPalette, false) &&
                  Write(dir, "MATCH", Match(40, 11, 4, 7, 33.5, 5.2, 4.4), MatchPalette, true) &&
                  Write(dir, "MATCHS", Match(20, 5, 2, 3, 16.5, 2.6, 2.2), MatchPalette, true) &&
                  Write(dir, "FIRE", Fire(), FirePalette, true);
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write the bitmaps\n", argv[0]);
    return 1;
  }
  return 0;
}
