// Drawing the game: card primitives on image surfaces, the image control
// that shows a surface, and the presentation the game logic calls.
#pragma once

#include <QImage>
#include <QRgb>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/Cards.h"
#include "game/Players.h"
#include "game/Presentation.h"
#include "table/Cardsdll.h"

class QLabel;
class QLineEdit;

namespace karune {

class QtMainThread;
class CuePlayer;

// Left, top, right, bottom; right and bottom exclusive.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

inline constexpr QRgb HandGreen = 0xff008000;
inline constexpr QRgb OutlineBlack = 0xff000000;
inline constexpr QRgb TokenWhite = 0xffffffff;
inline constexpr QRgb TurnLime = 0xff00ff00;

inline constexpr int TableWidth = 312, TableHeight = 136;
inline constexpr int LocalHandWidth = 343, LocalHandHeight = 107;
inline constexpr int SmallHandWidth = 180, SmallHandHeight = 41;
inline constexpr int LocalTokenWidth = 129, LocalTokenHeight = 45;
inline constexpr int SmallTokenWidth = 64, SmallTokenHeight = 5;

// What the local hand shows on top of its cards on the player's turn: the
// cards that cannot be played now dimmed, a thin line on those that go only
// with the joker, and the frame of the card chosen by the keyboard. By entry.
struct HandMarks {
  std::array<uint8_t, CardStack::Capacity> dim{};
  std::array<uint8_t, CardStack::Capacity> withJoker{};
  int focus = -1;
};
inline constexpr QRgb FocusGold = 0xffffc000;
inline constexpr QRgb JokerLineBlue = 0xff2060ff;
inline constexpr QRgb DimShade = 0x40004000;  // a quarter of dark green over the card

// The primitives draw on 32-bit images (Format_RGB32) and clip to them.
// They take the layout's pixels; a surface with a device pixel ratio of 2
// has two pixels a side for each, and the cards are drawn at that size.
// Hit tests stay in the layout's pixels.
void DrawCard(const CardsDLL& set, QImage& canvas, int image, Rect r);
void DrawSmallCard(const CardsDLL& set, QImage& canvas, int image, Rect r);
void DrawHand(const CardStack& hand, const CardsDLL& set, QImage& canvas, Rect area, bool faceUp);
// The marks of a hand drawn over area, on a transparent overlay (Format_ARGB32)
// of the hand's image: they stay apart from what the game drew.
void DrawHandMarks(const CardStack& hand, QImage& overlay, Rect area, const HandMarks& marks);
// A mark pixel over a picture pixel, as the image control shows them.
QRgb Over(QRgb under, QRgb mark);
// The colour a pixel of a card that cannot be played shows.
QRgb Dimmed(QRgb pixel);
void DrawSmallHand(const CardStack& hand, const CardsDLL& set, QImage& canvas, Rect area,
                   bool faceUp);
// Index of the full-size card whose drawn part is under (x, y), the topmost
// where they overlap; a raised card also owns the strip below it. -1 for none.
int HandCardAt(const CardStack& hand, int x, int y, Rect area);
Rect TableCellRect(int code);
// Device pixels a side of a layout pixel on a surface (its whole device
// pixel ratio), and the scale surfaces are drawn at for a screen's ratio.
int PixelScale(const QImage& surface);
int PixelScaleFor(qreal devicePixelRatio);
// The horizontal distance between cards of a hand of n drawn over width.
int HandStep(int n, int width, int cardWidth);
// Copies a whole bitmap to (x, y), clipped.
void DrawBitmap(QImage& canvas, const QImage& bitmap, int x, int y);

// An image control: keeps what was last drawn on its surface and shows it,
// optionally with white as transparent so that the panel shows through.
class ImageView : public QWidget {
  Q_OBJECT

 public:
  ImageView(QWidget* parent, int x, int y, int width, int height);

  // The drawing surface: made white, at the control's size times its scale
  // (its device pixel ratio), on first use.
  QImage& Canvas();
  // An undrawn surface of the control's size and scale.
  QImage Surface(QImage::Format format) const;
  // Device pixels a side of each of the control's pixels. A change drops the
  // surface and the overlay: the owner draws them again.
  void SetScale(int scale);
  int scale() const { return scale_; }
  const QImage& canvas() const { return canvas_; }
  bool drawn() const { return !canvas_.isNull(); }
  void SetTransparentWhite(bool on);
  bool transparentWhite() const { return transparentWhite_; }
  // What the control shows right now, white already made transparent.
  QImage Shown() const;
  // Marks of the window's own over the drawing (null for none); the canvas
  // keeps only what was drawn.
  void SetOverlay(QImage overlay);
  const QImage& overlay() const { return overlay_; }
  // What shows with the overlay over it.
  QImage Composed() const;

  int tag = 0;
  // Any button pressed at a point of the control.
  std::function<void(Qt::MouseButton, int x, int y)> onMouseDown;
  // The left button pressed and released over the control.
  std::function<void()> onClick;
  // The left button's second press of a double click; without it the second
  // press is one more press.
  std::function<void(int x, int y)> onDoubleClick;
  // Paints so far; the game's animation steps paint at once.
  int paintCount = 0;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  QImage canvas_;
  QImage overlay_;
  bool transparentWhite_ = false;
  bool pressed_ = false;
  int scale_ = 1;
  mutable QImage shown_;
  mutable qint64 shownKey_ = -1;
};

// The controls of the six seat areas by display position, and the rest of
// what the presentation writes to.
struct SeatControls {
  std::array<ImageView*, MaxSeats> handImages{};
  std::array<ImageView*, MaxSeats> tokenImages{};
  std::array<QLineEdit*, MaxSeats> nameFields{};
  std::array<QLineEdit*, MaxSeats> scoreFields{};
  std::array<QLabel*, MaxSeats> rankLabels{};
  std::array<QWidget*, MaxSeats> seatPanels{};
  ImageView* tableImage = nullptr;
  std::array<QLabel*, 3> statusPanels{};
};

// The pass token bitmaps, as 32-bit images.
struct TokenBitmaps {
  QImage match;   // 40 x 11, large token
  QImage matchS;  // 20 x 5, small token
  QImage fire;    // 40 x 40, a token burning
};

// The background of a handle field: lime for the seat to move.
void SetFieldHighlight(QLineEdit* field, bool on);

// Every call is a step for the pacer to play: at once when nothing waits
// before it, else after the pauses queued ahead. A step carries all it shows.
class TablePresentation : public Presentation {
 public:
  TablePresentation(const SeatControls& controls, QtMainThread& pacer);
  // What the drawing reads; the window binds it once everything exists.
  void Bind(const CardsDLL* cards, const TokenBitmaps* tokens, CuePlayer* cues);
  // Steps are still being played: the user's moves wait.
  bool busy() const;

  void ResetSeatDisplay() override;
  void DrawTableCell(int code, int image) override;
  void DrawSeatHand(const SeatHand& hand) override;
  void SetSeatName(int position, std::string_view text) override;
  void SetSeatScore(int position, std::string_view text) override;
  void ShowRank(int position, std::string_view text) override;
  void HideRanks() override;
  void SetTurnHighlight(int position, bool on) override;
  void DrawPassTokens(int position, int number) override;
  void BurnPassToken(int index) override;
  void PlayCue(int cue) override;
  void Pause(int milliseconds) override;
  void SetStatusText(int panel, std::string_view text);
  // After the local hand has been drawn with nothing left to show, so that
  // the window can add its marks.
  std::function<void()> onLocalHandDrawn;
  // The window's marks over the local hand as last drawn (none for nullptr);
  // only while nothing waits to be shown. They go again as soon as a line
  // starts to show or the hand is drawn anew: they were the state before.
  void MarkLocalHand(const HandMarks* marks);
  const SeatHand& localHand() const { return lastLocal_; }
  // Draws the table and the hands at scale device pixels a side of each of
  // their pixels from now on, again at once with what they show. The pass
  // tokens stay pixel pictures, which the screen scales up sharp itself.
  void SetPixelScale(int scale);
  int pixelScale() const { return scale_; }

 private:
  static bool ValidPosition(int p) { return p >= 0 && p < MaxSeats; }
  void DoResetSeatDisplay();
  void DoDrawTableCell(int code, int image);
  void DoDrawSeatHand(const SeatHand& hand);
  void DoShowRank(int position, const std::string& text);
  void DoHideRanks();
  void DoDrawPassTokens(int position, int number);
  void DoBurnPassToken(int index);
  void DrawHandOn(ImageView& v, const SeatHand& hand);

  const SeatControls& c_;
  QtMainThread& pacer_;
  const CardsDLL* cards_ = nullptr;
  const TokenBitmaps* tokens_ = nullptr;
  CuePlayer* cues_ = nullptr;
  SeatHand lastLocal_;  // the local hand as last drawn
  bool marked_ = false;
  int scale_ = 1;
  // What the table's cells and the hands last showed, to draw them again
  // at another scale; -1 for a cell never drawn.
  std::array<int16_t, CardCount> cells_ = MakeCells();
  std::array<std::optional<SeatHand>, MaxSeats> hands_;
  static std::array<int16_t, CardCount> MakeCells() {
    std::array<int16_t, CardCount> a;
    a.fill(-1);
    return a;
  }
};

}  // namespace karune
