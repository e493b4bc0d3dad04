/*
 * Draws a set of playing cards from code alone: 52 faces, then the backs, each 71 x 96 card pixels
 * times a scale. DrawOwnSet builds one FaceKit of suit sprites; DrawFace lays down pips or a court
 * figure and adds the corner index, while DrawBack fills a framed field from a pattern function.
 * Painters work in card pixels, because each image carries the scale as its device pixel ratio,
 * but code that writes scan lines must multiply by the scale itself. ScalePixelArt turns the steps
 * of small pixel pictures into slopes, and rank glyphs pass through it above scale 1.
 */
#include "CardArt.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace karune {
namespace {

// The width is odd, so column 35 is the middle one; the height is even, so a half turn swaps rows
// 47 and 48 and no row stays in place.
constexpr int W = 71, H = 96;
// The alpha byte must be ff: PutGlyph compares whole 32-bit pixels with this value to tell paper
// from ink.
constexpr QRgb White = 0xffffffff;
constexpr QRgb Red = 0xffcc0000;
constexpr QRgb Black = 0xff000000;

// Suits are numbered 0 clubs, 1 diamonds, 2 hearts, 3 spades, the order MakeSuit draws them in.
QRgb SuitColour(int suit) {
  return suit == 1 || suit == 2 ? Red : Black;
}

// ---------------------------------------------------------------- glyphs

// Rank letters as crisp pixels ('#' ink, rows top first): at their real size
// they stay readable, whatever fonts are installed.
struct PixelGlyph {
  int width = 0;
  int height = 0;
  // Not owned: it points at one of the constant tables below, which live as long as the program.
  const char* const* rows = nullptr;
};

constexpr const char* GlyphA[] = {"...##...", "...##...", "..####..", "..####..", ".##..##.",
                                  ".##..##.", ".######.", "##....##", "##....##", "##....##"};
constexpr const char* Glyph2[] = {".#####.", "##...##", ".....##", ".....##", "....##.",
                                  "...##..", "..##...", ".##....", "##.....", "#######"};
constexpr const char* Glyph3[] = {".#####.", "##...##", ".....##", ".....##", "..####.",
                                  ".....##", ".....##", ".....##", "##...##", ".#####."};
constexpr const char* Glyph4[] = {"....##.", "...###.", "..####.", ".##.##.", "##..##.",
                                  "##..##.", "#######", "....##.", "....##.", "....##."};
constexpr const char* Glyph5[] = {"#######", "##.....", "##.....", "######.", ".....##",
                                  ".....##", ".....##", ".....##", "##...##", ".#####."};
constexpr const char* Glyph6[] = {"..####.", ".##....", "##.....", "##.....", "######.",
                                  "##...##", "##...##", "##...##", "##...##", ".#####."};
constexpr const char* Glyph7[] = {"#######", ".....##", "....##.", "....##.", "...##..",
                                  "...##..", "..##...", "..##...", "..##...", "..##..."};
constexpr const char* Glyph8[] = {".#####.", "##...##", "##...##", "##...##", ".#####.",
                                  "##...##", "##...##", "##...##", "##...##", ".#####."};
constexpr const char* Glyph9[] = {".#####.", "##...##", "##...##", "##...##", "##...##",
                                  ".######", ".....##", ".....##", "....##.", ".####.."};
// Ten columns: the whole width of the index, so "1" is only three wide.
constexpr const char* Glyph10[] = {".##..####.", "###.##..##", ".##.##..##", ".##.##..##",
                                   ".##.##..##", ".##.##..##", ".##.##..##", ".##.##..##",
                                   ".##.##..##", "###..####."};
constexpr const char* GlyphJ[] = {"..####", "....##", "....##", "....##", "....##",
                                  "....##", "....##", "##..##", "##..##", ".####."};
constexpr const char* GlyphQ[] = {".######.", "##....##", "##....##", "##....##", "##....##",
                                  "##....##", "##.##.##", "##..####", ".######.", "......##"};
constexpr const char* GlyphK[] = {"##....##", "##...##.", "##..##..", "##.##...", "####....",
                                  "####....", "##.##...", "##..##..", "##...##.", "##....##"};

// Takes the height from the array's size and the width from the first row alone, so all rows of a
// table must be equally long; PutGlyph reads every row up to that width.
template <std::size_t N>
PixelGlyph Glyph(const char* const (&rows)[N]) {
  return PixelGlyph{static_cast<int>(std::char_traits<char>::length(rows[0])), static_cast<int>(N),
                    rows};
}

// At (x0, y0) in card pixels. At a scale above 1 the glyph's steps become
// slopes drawn with the finer pixels, rather than larger blocks.
void PutGlyph(QImage& img, int scale, const PixelGlyph& g, int x0, int y0, QRgb colour) {
  // At the real size the ink goes straight into the card and the ground is left as it was.
  if (scale == 1) {
    for (int y = 0; y < g.height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y0 + y));
      for (int x = 0; x < g.width; ++x)
        if (g.rows[y][x] == '#') line[x0 + x] = colour;
    }
    return;
  }
  // A white border, so that the glyph's edges are steps like any other.
  QImage flat(g.width + 2, g.height + 2, QImage::Format_RGB32);
  // Slopes are blended against this white, so the glyph has to land on white card for its edges to
  // match.
  flat.fill(White);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.rows[y][x] == '#') reinterpret_cast<QRgb*>(flat.scanLine(y + 1))[x + 1] = colour;
  // For an 8 x 10 glyph at scale 2, flat is 10 x 12 and big is 20 x 24.
  const QImage big = ScalePixelArt(flat, scale);
  for (int y = 0; y < big.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(big.constScanLine(y));
    // The offset is one card pixel less each way, to make up for the white border; x0 and y0 must
    // therefore be at least 1. White pixels are skipped below, so the border wipes out nothing
    // already on the card.
    auto* to = reinterpret_cast<QRgb*>(img.scanLine((y0 - 1) * scale + y)) + (x0 - 1) * scale;
    for (int x = 0; x < big.width(); ++x)
      if (from[x] != White) to[x] = from[x];
  }
}

// Ranks run from 0 for the ace to 12 for the king. Another value gives an empty glyph, for which
// PutGlyph draws nothing.
PixelGlyph RankGlyph(int rank) {
  switch (rank) {
    case 0:
      return Glyph(GlyphA);
    case 1:
      return Glyph(Glyph2);
    case 2:
      return Glyph(Glyph3);
    case 3:
      return Glyph(Glyph4);
    case 4:
      return Glyph(Glyph5);
    case 5:
      return Glyph(Glyph6);
    case 6:
      return Glyph(Glyph7);
    case 7:
      return Glyph(Glyph8);
    case 8:
      return Glyph(Glyph9);
    case 9:
      return Glyph(Glyph10);
    case 10:
      return Glyph(GlyphJ);
    case 11:
      return Glyph(GlyphQ);
    case 12:
      return Glyph(GlyphK);
    default:
      return {};
  }
}

// ---------------------------------------------------------------- suits

QPainterPath MakeSuit(int suit) {
  QPainterPath p;
  switch (suit) {
    case 0: {  // clubs: three leaves and a flared stem
      const double r = 0.235;
      p.addEllipse(QPointF(0.5, 0.26), r, r);
      p.addEllipse(QPointF(0.245, 0.60), r, r);
      p.addEllipse(QPointF(0.755, 0.60), r, r);
      QPainterPath stem;
      stem.moveTo(0.46, 0.5);
      stem.lineTo(0.54, 0.5);
      stem.cubicTo(0.55, 0.78, 0.62, 0.94, 0.74, 1.0);
      stem.lineTo(0.26, 1.0);
      stem.cubicTo(0.38, 0.94, 0.45, 0.78, 0.46, 0.5);
      stem.closeSubpath();
      QPainterPath heart;
      heart.addEllipse(QPointF(0.5, 0.52), 0.14, 0.14);
      p = p.united(stem).united(heart);
      break;
    }
    case 1:  // diamonds
      p.moveTo(0.5, 0.0);
      p.cubicTo(0.6, 0.17, 0.72, 0.33, 0.88, 0.5);
      p.cubicTo(0.72, 0.67, 0.6, 0.83, 0.5, 1.0);
      p.cubicTo(0.4, 0.83, 0.28, 0.67, 0.12, 0.5);
      p.cubicTo(0.28, 0.33, 0.4, 0.17, 0.5, 0.0);
      p.closeSubpath();
      break;
    case 2:  // hearts
      p.moveTo(0.5, 1.0);
      p.cubicTo(0.38, 0.82, 0.0, 0.58, 0.0, 0.29);
      p.cubicTo(0.0, 0.11, 0.13, 0.0, 0.27, 0.0);
      p.cubicTo(0.39, 0.0, 0.47, 0.08, 0.5, 0.19);
      p.cubicTo(0.53, 0.08, 0.61, 0.0, 0.73, 0.0);
      p.cubicTo(0.87, 0.0, 1.0, 0.11, 1.0, 0.29);
      p.cubicTo(1.0, 0.58, 0.62, 0.82, 0.5, 1.0);
      p.closeSubpath();
      break;
    default: {  // spades: an upturned heart on a stem
      p.moveTo(0.5, 0.0);
      p.cubicTo(0.62, 0.18, 1.0, 0.38, 1.0, 0.62);
      p.cubicTo(1.0, 0.79, 0.88, 0.87, 0.75, 0.87);
      p.cubicTo(0.65, 0.87, 0.57, 0.82, 0.53, 0.75);
      p.cubicTo(0.55, 0.88, 0.62, 0.96, 0.73, 1.0);
      p.lineTo(0.27, 1.0);
      p.cubicTo(0.38, 0.96, 0.45, 0.88, 0.47, 0.75);
      p.cubicTo(0.43, 0.82, 0.35, 0.87, 0.25, 0.87);
      p.cubicTo(0.12, 0.87, 0.0, 0.79, 0.0, 0.62);
      p.cubicTo(0.0, 0.38, 0.38, 0.18, 0.5, 0.0);
      p.closeSubpath();
      break;
    }
  }
  return p;
}

// The later call acts first on a point: it is scaled, then moved. In the box (18.5, 29) of 34 x
// 38, the spade's tip (0.5, 0) lands at (35.5, 29). Smooth edges depend on the caller having
// turned antialiasing on.
void FillSuit(QPainter& p, int suit, const QRectF& box, QColor colour) {
  QTransform t;
  t.translate(box.x(), box.y());
  t.scale(box.width(), box.height());
  p.fillPath(t.map(SuitPath(suit)), colour);
}

// A suit symbol on a transparent ground, ready to be blitted; w x h card
// pixels, drawn at the card's scale.
QImage SuitSprite(int suit, int w, int h, const QRectF& box, int scale) {
  QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
  // From here the painter counts in card pixels, and the finished sprite is also drawn at w x h
  // card pixels whatever its scale.
  img.setDevicePixelRatio(scale);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  FillSuit(p, suit, box, QColor::fromRgb(SuitColour(suit)));
  return img;
}

// Sprites shared by all faces, drawn once per set.
struct FaceKit {
  std::array<QImage, 4> pip, pipDown, index;
  int scale;
  explicit FaceKit(int s) : scale(s) {
    for (int suit = 0; suit < 4; ++suit) {
      // The box is half a pixel smaller than the sprite on each side, which leaves room for the
      // softened edge.
      pip[suit] = SuitSprite(suit, PipW, PipH, QRectF(0.5, 0.5, PipW - 1, PipH - 1), scale);
      pipDown[suit] = pip[suit].mirrored(true, true);
      // Without this ratio the turned pip would be drawn scale times too large.
      pipDown[suit].setDevicePixelRatio(scale);
      index[suit] = SuitSprite(suit, 10, 10, QRectF(0.5, 0.5, 9, 9), scale);
    }
  }
  static constexpr int PipW = 13, PipH = 14;
};

// Copies the card pixels x0 <= x < x1, y0 <= y < y1 turned round: (x, y)
// goes to (w - 1 - x, h - 1 - y), every card pixel a square of scale pixels.
void TurnRound(QImage& card, int scale, int x0, int x1, int y0, int y1, int w, int h) {
  // The strip read and the strip written must not overlap, or pixels already turned would be read
  // again. An h one above the card's height moves the copy one row down; y0 must then be at least
  // 1, since row 0 would land below the card.
  for (int y = y0 * scale; y < y1 * scale; ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(card.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(card.scanLine(h * scale - 1 - y));
    for (int x = x0 * scale; x < x1 * scale; ++x) dst[w * scale - 1 - x] = src[x];
  }
}

// ---------------------------------------------------------------- faces

// The top-left index lies inside (2, 2)-(12, 34), the region the small card
// shows; the bottom-right one is its copy turned round into (59, 63)-(69, 95).
void DrawIndex(QImage& card, const FaceKit& kit, int suit, int rank) {
  const PixelGlyph g = RankGlyph(rank);
  // Centres the glyph in the ten columns from x = 2, an odd pixel going to the left: width 7 gives
  // 2 + 4 / 2 = 4, so columns 4 to 10 hold ink, and width 10 gives 2.
  const int x0 = 2 + (10 - g.width + 1) / 2;
  PutGlyph(card, kit.scale, g, x0, 3, SuitColour(suit));
  {
    // The painter's block ends before TurnRound writes to the same image through scan lines.
    QPainter p(&card);
    p.drawImage(2, 15, kit.index[static_cast<std::size_t>(suit)]);
  }
  // Pixel (x, y) goes to (70 - x, 96 - y).
  TurnRound(card, kit.scale, 2, 12, 2, 34, 71, 97);
}

struct PipPlace {
  // An index into columnLeft in DrawPips, not a pixel position.
  int column;  // 0 left, 1 centre, 2 right
  int top;
  bool down;  // pips in the lower half stand on their heads
};

// Rows for a pip 14 high: four rows of 22, and the middle one.
constexpr int RowA = 8, RowB = 30, RowC = 52, RowD = 74, RowMid = 41;

// Valid for ranks 0 to 9 only, as there is no bounds check. The entry for rank 0 stays empty
// because DrawPips draws the ace itself. The table is built at the first call and kept.
const std::vector<PipPlace>& PipLayout(int rank) {
  static const std::array<std::vector<PipPlace>, 10> layouts = [] {
    std::array<std::vector<PipPlace>, 10> l;
    const std::vector<PipPlace> corners = {
        {0, RowA, false}, {2, RowA, false}, {0, RowD, true}, {2, RowD, true}};
    // Takes the vector by value, so corners and the earlier layouts stay as they are while larger
    // ones are built from them. This is also why l[1], l[5] and l[6] must be filled before the
    // entries that extend them.
    auto with = [](std::vector<PipPlace> a, std::initializer_list<PipPlace> more) {
      a.insert(a.end(), more);
      return a;
    };
    l[1] = {{1, RowA, false}, {1, RowD, true}};
    l[2] = with(l[1], {{1, RowMid, false}});
    l[3] = corners;
    l[4] = with(corners, {{1, RowMid, false}});
    l[5] = with(corners, {{0, RowMid, false}, {2, RowMid, false}});
    // Row 24 is midway between RowA and RowMid, (8 + 41) / 2 rounded down. Its partner 58 in the
    // next layout mirrors it: rows 24 to 37 turn into 71 to 58.
    l[6] = with(l[5], {{1, 24, false}});
    l[7] = with(l[6], {{1, 58, true}});
    const std::vector<PipPlace> eight =
        with(corners, {{0, RowB, false}, {2, RowB, false}, {0, RowC, true}, {2, RowC, true}});
    l[8] = with(eight, {{1, RowMid, false}});
    // Row 19 is midway between RowA and RowB, and 63 is its mirror image: 95 - 19 = 76 is the last
    // row of a pip that starts at 63.
    l[9] = with(eight, {{1, 19, false}, {1, 63, true}});
    return l;
  }();
  return layouts[static_cast<std::size_t>(rank)];
}

void DrawPips(QPainter& p, const FaceKit& kit, int suit, int rank) {
  if (rank == 0) {
    // The ace: one large symbol in the middle.
    p.setRenderHint(QPainter::Antialiasing);
    // The spade gets a larger box. Both boxes are centred on (35.5, 48), the exact middle of the
    // card.
    const double w = suit == 3 ? 34 : 30, h = suit == 3 ? 38 : 34;
    FillSuit(p, suit, QRectF(35.5 - w / 2, 48 - h / 2, w, h), QColor::fromRgb(SuitColour(suit)));
    return;
  }
  // The column centres 20, 35 and 50 give left edges of 14, 29 and 44 for a pip 13 wide, symmetric
  // about column 35.
  static constexpr int columnLeft[3] = {20 - FaceKit::PipW / 2, 35 - FaceKit::PipW / 2,
                                        50 - FaceKit::PipW / 2};
  const auto s = static_cast<std::size_t>(suit);
  for (const PipPlace& pp : PipLayout(rank))
    p.drawImage(columnLeft[pp.column], pp.top, pp.down ? kit.pipDown[s] : kit.pip[s]);
}

// A court card: a framed, double-headed figure. Only the top half is drawn;
// the bottom half is the same picture turned round.
void DrawCourt(QImage& card, const FaceKit& kit, int suit, int rank) {
  const bool red = suit == 1 || suit == 2;
  const QColor ink = QColor::fromRgb(SuitColour(suit));
  const QColor gold(226, 176, 36), goldDark(150, 105, 10);
  const QColor blue(40, 72, 170), redRobe(196, 36, 40), green(30, 120, 70);
  const QColor skin(250, 214, 172), tint(255, 249, 232);
  QColor robe, trim;
  // Robe and trim change with both rank and suit colour, so the two colours of a court rank differ
  // by more than their suit signs.
  switch (rank) {
    case 12:
      robe = red ? redRobe : blue;
      trim = red ? blue : redRobe;
      break;
    case 11:
      robe = red ? blue : redRobe;
      trim = gold;
      break;
    default:
      robe = red ? green : QColor(222, 168, 40);
      trim = red ? redRobe : blue;
      break;
  }
  {
    QPainter p(&card);
    // Four nested fills leave one-pixel lines: ink at x = 13, tint at 14, gold at 15, and the
    // picture's ground from 16 on. All of them reach down to row 47, where the turned copy joins
    // on, so there is no bottom edge.
    p.fillRect(QRect(13, 5, 45, 43), ink);
    p.fillRect(QRect(14, 6, 43, 42), tint);
    p.fillRect(QRect(15, 7, 41, 41), gold);
    p.fillRect(QRect(16, 8, 39, 40), tint);
    // Keeps the figure off the frame lines; the robe and the things held may run past the picture
    // without harm.
    p.setClipRect(QRect(16, 8, 39, 40));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // Hair behind the head.
    if (rank == 11) {
      p.setBrush(QColor(170, 110, 40));
      p.drawRoundedRect(QRectF(27.5, 15, 16, 22), 7, 7);
    }
    // Robe over the shoulders, edged with gold and strewn with small lozenges.
    QPainterPath body;
    body.moveTo(31, 30);
    body.lineTo(40, 30);
    body.cubicTo(45, 31, 49, 33, 50.5, 38);
    body.lineTo(52, 48);
    body.lineTo(19, 48);
    body.lineTo(20.5, 38);
    body.cubicTo(22, 33, 26, 31, 31, 30);
    body.closeSubpath();
    p.setBrush(robe);
    p.setPen(QPen(gold, 1.2));
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    // The lozenges are cut to the robe's outline. The restore afterwards brings back the frame's
    // clip and also the robe brush, which is why trim is set again there.
    p.save();
    p.setClipPath(body, Qt::IntersectClip);
    p.setBrush(trim);
    for (int row = 0; row < 3; ++row)
      for (int k = 0; k < 6; ++k) {
        // Odd rows move half a step, 3 of 6 pixels, so that the lozenges are staggered. The
        // outermost ones stick out of the robe and rely on the clip.
        const double x = 20.5 + k * 6 + (row % 2) * 3, y = 37 + row * 4.5;
        const QPointF lozenge[4] = {{x, y - 1.8}, {x + 1.5, y}, {x, y + 1.8}, {x - 1.5, y}};
        p.drawPolygon(lozenge, 4);
      }
    p.restore();
    p.setBrush(trim);
    p.drawRect(QRectF(32, 32, 7, 16));
    p.setBrush(gold);
    p.drawRect(QRectF(32, 32, 1, 16));
    p.drawRect(QRectF(38, 32, 1, 16));
    p.drawEllipse(QRectF(29, 28.5, 13, 6));
    // Face.
    p.setBrush(skin);
    p.drawEllipse(QRectF(30, 17, 11, 13));
    p.setBrush(QColor(60, 40, 30));
    p.drawEllipse(QRectF(32.3, 21.5, 1.8, 1.8));
    p.drawEllipse(QRectF(36.9, 21.5, 1.8, 1.8));
    p.setBrush(QColor(200, 60, 60));
    p.drawRect(QRectF(34, 26.2, 3, 1));
    if (rank == 12) {
      // Beard and crown.
      QPainterPath beard;
      beard.moveTo(30.2, 24);
      beard.cubicTo(31, 33, 40, 33, 40.8, 24);
      beard.lineTo(39, 25.6);
      beard.lineTo(32, 25.6);
      beard.closeSubpath();
      p.setBrush(QColor(120, 80, 45));
      p.drawPath(beard);
      p.setBrush(QColor(200, 60, 60));
      p.drawRect(QRectF(34, 27.2, 3, 1));
      QPainterPath crown;
      crown.moveTo(29, 18);
      crown.lineTo(29, 10);
      crown.lineTo(32.2, 14);
      crown.lineTo(35.5, 8.5);
      crown.lineTo(38.8, 14);
      crown.lineTo(42, 10);
      crown.lineTo(42, 18);
      crown.closeSubpath();
      p.setBrush(gold);
      p.drawPath(crown);
      p.setBrush(goldDark);
      p.drawRect(QRectF(29, 16.5, 13, 1.5));
      p.setBrush(redRobe);
      p.drawEllipse(QRectF(34.3, 12.5, 2.4, 2.4));
    } else if (rank == 11) {
      // Tiara.
      p.setBrush(gold);
      p.drawRect(QRectF(30, 15.5, 11, 2));
      for (double x : {30.5, 34.5, 38.5}) p.drawEllipse(QRectF(x, 12.5, 2.2, 3.2));
      p.setBrush(blue);
      p.drawEllipse(QRectF(34.6, 13, 1.6, 1.6));
    } else {
      // Cap with a feather.
      p.setBrush(trim);
      // Angles are in sixteenths of a degree: 0 to 180 * 16 is the upper half of the ellipse, from
      // y = 12 to 17.5, and the brim then covers the cut edge.
      p.drawChord(QRectF(28.5, 12, 14, 11), 0, 180 * 16);
      p.setBrush(goldDark);
      p.drawRect(QRectF(28, 17, 15, 1.6));
      p.setBrush(red ? blue : redRobe);
      QPainterPath feather;
      feather.moveTo(41, 16);
      feather.cubicTo(45, 10, 48, 10, 50, 9);
      feather.cubicTo(48, 13, 45, 15, 41, 17);
      feather.closeSubpath();
      p.drawPath(feather);
    }
    // What each one holds, in the right hand.
    if (rank == 12) {
      p.setBrush(goldDark);
      p.drawRect(QRectF(49, 16, 2, 32));
      p.setBrush(gold);
      p.drawEllipse(QRectF(47.5, 11.5, 5, 5));
    } else if (rank == 11) {
      p.setBrush(green);
      p.drawRect(QRectF(49.3, 19, 1.4, 29));
      p.setBrush(redRobe);
      for (int k = 0; k < 5; ++k) {
        // Five petals 72 degrees apart; the sine and minus cosine put the first one straight above
        // the centre, at (50, 14.2).
        const double a = k * 2 * std::numbers::pi / 5;
        p.drawEllipse(QPointF(50 + 2.3 * std::sin(a), 16.5 - 2.3 * std::cos(a)), 1.7, 1.7);
      }
      p.setBrush(gold);
      p.drawEllipse(QPointF(50, 16.5), 1.3, 1.3);
    } else {
      p.setBrush(QColor(120, 75, 35));
      p.drawRect(QRectF(49.3, 17, 1.6, 31));
      p.setBrush(QColor(150, 155, 165));
      QPainterPath blade;
      blade.moveTo(50.1, 9);
      blade.lineTo(52.5, 14);
      blade.lineTo(53.5, 19);
      blade.lineTo(50.1, 17.5);
      blade.lineTo(46.7, 19);
      blade.lineTo(47.7, 14);
      blade.closeSubpath();
      p.drawPath(blade);
    }
    // The hand comes after the thing held, so that it closes over the shaft.
    p.setBrush(skin);
    p.drawEllipse(QPointF(50, 39), 2.2, 2.2);
    // The suit in the frame's corner and on the breast.
    p.drawImage(17, 9, kit.index[static_cast<std::size_t>(suit)]);
    // A white disc keeps the suit sign readable against the robe and its trim.
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(30.5, 36, 10, 10));
    p.drawImage(31, 36, kit.index[static_cast<std::size_t>(suit)]);
    // The clip has to go first: the dividing line spans x = 14 to 56, wider than the picture it
    // was set to. Row 47 becomes row 48 in the turned copy, which makes the line two pixels thick.
    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(14, 47, 43, 1), ink);
  }
  // Pixel (x, y) goes to (70 - x, 95 - y).
  TurnRound(card, kit.scale, 13, 58, 5, 48, 71, 96);
}

QImage DrawFace(const FaceKit& kit, int code) {
  // Codes go suit by suit, 13 to each: 38 gives suit 2 and rank 12, the king of hearts. Ranks from
  // 10 up are court cards, which also keeps PipLayout within its table.
  const int suit = code / 13, rank = code % 13;
  QImage card(W * kit.scale, H * kit.scale, QImage::Format_RGB32);
  card.setDevicePixelRatio(kit.scale);
  card.fill(White);
  if (rank >= 10) {
    DrawCourt(card, kit, suit, rank);
  } else {
    QPainter p(&card);
    DrawPips(p, kit, suit, rank);
  }
  DrawIndex(card, kit, suit, rank);
  return card;
}

// ---------------------------------------------------------------- backs

QRgb Mix(QRgb a, QRgb b, double t) {
  auto c = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
  return qRgb(c(qRed(a), qRed(b)), c(qGreen(a), qGreen(b)), c(qBlue(a), qBlue(b)));
}

using Pattern = QRgb (*)(int u, int v);

// Unlike %, the result is 0 to m - 1 for a negative a too, so patterns run on evenly across zero:
// u - v = -3 with m = 6 gives 3.
int Mod(int a, int m) {
  return ((a % m) + m) % m;
}

double Mod(double a, double m) {
  return a - m * std::floor(a / m);
}

// Patterns of curves, taken at any point of the field: drawn finer than a
// pixel, they keep their round shapes. At whole pixels they are the pixel
// patterns.
QRgb PolkaDots(double u, double v) {
  // Rows of dots are 8 high, and every second row is shifted by half the 8-pixel spacing. Each
  // dot's centre lies at 3.5, between two pixels, so its whole-pixel form is even on both sides.
  const int row = static_cast<int>(std::floor(v / 8));
  const double cx = Mod(u + Mod(row, 2) * 4, 8.0) - 3.5, cy = Mod(v, 8.0) - 3.5;
  const double d = std::sqrt(cx * cx + cy * cy);
  return d < 2.3 ? qRgb(250, 232, 255) : d < 3.0 ? qRgb(190, 140, 210) : qRgb(108, 40, 140);
}

QRgb Rings(double u, double v) {
  // The middle of the 61 x 86 field: u runs from 0 to 60 and v from 0 to 85.
  const double dx = u - 30.0, dy = v - 42.5;
  const int ring = static_cast<int>(std::sqrt(dx * dx + dy * dy) / 3.0);
  return ring % 2 ? qRgb(0, 108, 118) : qRgb(120, 200, 200);
}

QRgb Waves(double u, double v) {
  const double w = v + 2.4 * std::sin(u * 2 * std::numbers::pi / 14.0);
  // Near the top w can fall below 0, to about -2.4 at v = 0. Rounding down and Mod put that in
  // band -1, a dark one, where plain truncation would widen the light band 0.
  const int band = static_cast<int>(std::floor(w / 4.0));
  return Mod(band, 2) ? qRgb(26, 130, 196) : qRgb(172, 222, 246);
}

using FinePattern = QRgb (*)(double u, double v);
// Goes by the same design numbers as BackPatterns and must keep its order; a null entry means that
// the design is enlarged as plain blocks.
constexpr FinePattern FinePatterns[BackDesignCount] = {
    nullptr, nullptr, nullptr, nullptr, PolkaDots, nullptr, nullptr,
    nullptr, Rings,   nullptr, Waves,   nullptr,   nullptr};

// u, v count from the top-left of the patterned field (61 x 86).
constexpr Pattern BackPatterns[BackDesignCount] = {
    // Calm green-grey weave: also the table's empty cell.
    [](int u, int v) -> QRgb {
      const bool a = Mod(u + v, 6) == 0, b = Mod(u - v, 6) == 0;
      return a && b ? qRgb(160, 184, 168) : a || b ? qRgb(142, 168, 151) : qRgb(120, 148, 130);
    },
    // Blue lattice of lozenges with dots.
    [](int u, int v) -> QRgb {
      // The lines cross at (0, 0) and (4, 4). The dot tested next sits in the middle of a lozenge,
      // at (4, 0); the lozenges around (0, 4) have none.
      if (Mod(u + v, 8) == 0 || Mod(u - v, 8) == 0) return qRgb(205, 218, 244);
      if (Mod(u, 8) == 4 && Mod(v, 8) == 0) return qRgb(255, 255, 255);
      return qRgb(30, 66, 156);
    },
    // Red checks.
    [](int u, int v) -> QRgb {
      // Plain division is enough here because DrawBack asks for no pixel on or outside the frame,
      // so u and v start at 0. Negative values would make the check at zero too wide.
      return (u / 4 + v / 4) % 2 ? qRgb(186, 28, 40) : qRgb(238, 160, 160);
    },
    // Navy diagonals.
    [](int u, int v) -> QRgb {
      const int d = Mod(u + v, 8);
      return d < 4 ? qRgb(22, 32, 92) : d == 4 || d == 7 ? qRgb(60, 76, 150) : qRgb(110, 130, 205);
    },
    // Purple polka dots.
    [](int u, int v) { return PolkaDots(u, v); },
    // Orange and yellow bands.
    [](int, int v) -> QRgb {
      const int d = Mod(v, 6);
      return d < 3 ? qRgb(236, 128, 20) : d == 3 ? qRgb(255, 240, 200) : qRgb(250, 206, 70);
    },
    // Green argyle.
    [](int u, int v) -> QRgb {
      const int cu = Mod(u + 5, 20) - 10, cv = Mod(v + 1, 24) - 12;
      // The lozenge |cu| / 10 + |cv| / 12 < 1, multiplied by 120 to stay in whole numbers: (5, 0)
      // gives 60 and is inside, (5, 6) gives 120 and is not. The thin lines are tested first and
      // so run over both greens.
      const bool inside = std::abs(cu) * 12 + std::abs(cv) * 10 < 120;
      if (Mod(u * 6 + v * 5, 60) == 0 || Mod(u * 6 - v * 5, 60) == 0) return qRgb(230, 240, 230);
      return inside ? qRgb(22, 110, 56) : qRgb(92, 176, 110);
    },
    // Brown basket weave.
    [](int u, int v) -> QRgb {
      // Squares of 6 x 6 alternate in direction. Within a strand, 0 is the dark gap, 1 and 5 the
      // shaded sides, and 2 to 4 the light middle.
      const bool across = (u / 6 + v / 6) % 2 == 0;
      const int along = across ? Mod(v, 6) : Mod(u, 6);
      if (along == 0) return qRgb(96, 56, 24);
      return along == 1 || along == 5 ? qRgb(170, 110, 56) : qRgb(206, 150, 90);
    },
    // Teal rings round the middle.
    [](int u, int v) { return Rings(u, v); },
    // Charcoal pinstripes with a cross band.
    [](int u, int v) -> QRgb {
      if (Mod(v, 12) == 0) return qRgb(196, 40, 40);
      return Mod(u, 4) == 0 ? qRgb(200, 200, 206) : qRgb(48, 50, 60);
    },
    // Aqua waves.
    [](int u, int v) { return Waves(u, v); },
    // Red and gold chevrons.
    [](int u, int v) -> QRgb {
      // The added height falls from 6 at u = 0 to 0 at u = 6 and rises again, which bends the
      // 4-pixel bands into a zigzag 12 wide.
      const int z = v + std::abs(Mod(u, 12) - 6);
      return Mod(z / 4, 2) ? qRgb(176, 20, 32) : qRgb(240, 190, 60);
    },
    // Tartan.
    [](int u, int v) -> QRgb {
      QRgb c = qRgb(22, 72, 44);
      const int a = Mod(u, 16), b = Mod(v, 16);
      // Where two red stripes cross, red is mixed in twice and comes out stronger: the red channel
      // goes from 22 to 123 and then 163. The order matters, as the yellow lines and the dotted
      // blue ones must lie on top.
      if (a < 5) c = Mix(c, qRgb(190, 24, 30), 0.6);
      if (b < 5) c = Mix(c, qRgb(190, 24, 30), 0.6);
      if (a == 10 || b == 10) c = Mix(c, qRgb(250, 220, 60), 0.7);
      if (Mod(u + v, 2) == 0 && (a == 7 || b == 7)) c = qRgb(10, 20, 60);
      return c;
    },
};

// Frame colours for each back: the field's outline.
constexpr QRgb BackFrames[BackDesignCount] = {
    0xff5a7a66, 0xff182f78, 0xff8a1020, 0xff101850, 0xff50186a, 0xffa85800, 0xff0e5a2a,
    0xff5a3010, 0xff004850, 0xff202028, 0xff0c5080, 0xff801018, 0xff0a2a18};

// Each pixel as a square of scale x scale.
QImage Blocks(const QImage& image, int scale) {
  QImage out(image.width() * scale, image.height() * scale, QImage::Format_RGB32);
  out.setDevicePixelRatio(scale);
  for (int y = 0; y < out.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y / scale));
    auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) to[x] = from[x / scale];
  }
  return out;
}

// The design indexes BackPatterns and BackFrames unchecked, so it must be from 0 to
// BackDesignCount - 1. The card is first made at its real size, whatever the scale.
QImage DrawBack(int design, int scale) {
  QImage card(W, H, QImage::Format_RGB32);
  card.fill(White);
  const Pattern pattern = BackPatterns[design];
  const QRgb frame = BackFrames[design];
  // The field is (4, 4)-(67, 92): symmetric about the card's middle.
  for (int y = 4; y < 92; ++y) {
    auto* line = reinterpret_cast<QRgb*>(card.scanLine(y));
    for (int x = 4; x < 67; ++x) {
      const bool edge = x == 4 || x == 66 || y == 4 || y == 91;
      line[x] = edge ? frame : pattern(x - 5, y - 5);
    }
  }
  // Round the field's corners a little.
  for (const auto& [cx, cy, dx, dy] :
       {std::array{4, 4, 1, 1}, {66, 4, -1, 1}, {4, 91, 1, -1}, {66, 91, -1, -1}}) {
    // At the top left, (4, 4), (5, 4) and (4, 5) turn white and (5, 5) takes the frame colour; dx
    // and dy point inwards, so the other corners follow suit.
    auto set = [&](int x, int y, QRgb c) { reinterpret_cast<QRgb*>(card.scanLine(y))[x] = c; };
    set(cx, cy, White);
    set(cx + dx, cy, White);
    set(cx, cy + dy, White);
    set(cx + dx, cy + dy, frame);
  }
  if (scale == 1) return card;
  // The woven and striped patterns are pixel designs; curves are drawn again
  // at the finer pixels, inside the frame and its rounded corners.
  QImage big = Blocks(card, scale);
  const FinePattern fine = FinePatterns[design];
  if (!fine) return big;
  for (int y = 5 * scale; y < 91 * scale; ++y) {
    auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
    const int ly = y / scale;
    for (int x = 5 * scale; x < 66 * scale; ++x) {
      const int lx = x / scale;
      // These four card pixels carry the frame colour of the rounded corners, though they lie
      // inside the frame.
      if ((lx == 5 || lx == 65) && (ly == 5 || ly == 90)) continue;
      // Takes the centre of the fine pixel and shifts it so that a card pixel's middle falls on
      // its whole-number u. At scale 2, columns 10 and 11 give -0.25 and 0.25, either side of u =
      // 0.
      line[x] = fine((x + 0.5) / scale - 5.5, (y + 0.5) / scale - 5.5);
    }
  }
  return big;
}

}  // namespace

// The paths are built at the first call and live until the program ends, so the reference may be
// kept. Only the low two bits of suit count, which keeps the index within the array.
const QPainterPath& SuitPath(int suit) {
  static const std::array<QPainterPath, 4> paths = {MakeSuit(0), MakeSuit(1), MakeSuit(2),
                                                    MakeSuit(3)};
  return paths[static_cast<std::size_t>(suit & 3)];
}

void DrawOwnSet(std::span<QImage, OwnArtCount> images, int scale) {
  // Clamped before the kit is made, since a scale of 0 or less would give empty images.
  scale = std::clamp(scale, 1, MaxPictureScale);
  const FaceKit kit(scale);
  // The order of the span is fixed: entries 0 to 51 are the faces by code, and design d is at 52 +
  // d.
  for (int code = 0; code < 52; ++code)
    images[static_cast<std::size_t>(code)] = DrawFace(kit, code);
  for (int d = 0; d < BackDesignCount; ++d)
    images[static_cast<std::size_t>(52 + d)] = DrawBack(d, scale);
}

// The result is RGB32 at any scale, so transparency is not kept. At a scale of 1 or less, the
// converted picture comes back in its own size.
QImage ScalePixelArt(const QImage& image, int scale) {
  const QImage src = image.convertToFormat(QImage::Format_RGB32);
  if (scale <= 1 || src.isNull()) return src;
  const int w = src.width(), h = src.height(), k = scale;
  QImage out(w * k, h * k, QImage::Format_RGB32);
  out.setDevicePixelRatio(k);
  const auto at = [&](int x, int y) {
    // A neighbour beyond the border is the nearest pixel inside, so the picture's outer edge gets
    // no slope against an imagined ground.
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
  };
  constexpr int S = 4;  // samples a side of each pixel drawn
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb e = at(x, y), up = at(x, y - 1), left = at(x - 1, y), right = at(x + 1, y),
                 down = at(x, y + 1);
      // A corner takes the colour of its two neighbours where they agree
      // and the other two do not: steps become slopes, straight edges stay.
      const bool tl = up == left && up != right && left != down;
      const bool tr = up == right && up != left && right != down;
      const bool bl = left == down && left != up && down != right;
      const bool br = down == right && down != left && right != up;
      for (int j = 0; j < k; ++j) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y * k + j)) + x * k;
        for (int i = 0; i < k; ++i) {
          // Flat areas and straight edges are copied without sampling, which also keeps their
          // colours exact.
          if (!tl && !tr && !bl && !br) {
            line[i] = e;
            continue;
          }
          int r = 0, g = 0, b = 0;
          for (int sj = 0; sj < S; ++sj) {
            for (int si = 0; si < S; ++si) {
              // The sample's place within the source pixel, 0 to 1 each way. With k = 2 and only
              // tl set, the top-left fine pixel lies wholly in the triangle u + v < 1, while the
              // top-right one has 6 of its 16 samples there.
              const double u = (i + (si + 0.5) / S) / k, v = (j + (sj + 0.5) / S) / k;
              QRgb c = e;
              if (tl && u + v < 1) {
                c = left;
              } else if (tr && (1 - u) + v < 1) {
                c = up;
              } else if (bl && u + (1 - v) < 1) {
                c = left;
              } else if (br && (1 - u) + (1 - v) < 1) {
                c = down;
              }
              r += qRed(c);
              g += qGreen(c);
              b += qBlue(c);
            }
          }
          constexpr int n = S * S;
          // Adding half of n rounds to the nearest value: 6 white samples among 10 black ones give
          // (1530 + 8) / 16 = 96.
          line[i] = qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n);
        }
      }
    }
  }
  return out;
}

}  // namespace karune
