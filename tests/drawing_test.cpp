// Drawing checked pixel for pixel: cards, hands, the hit test, table cells
// and the pass tokens, on offscreen images and on the window's own controls.
#include "table/Drawing.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "net/Catalogue.h"
#include "support/Deals.h"
#include "support/Window.h"
#include "table/Mainunit.h"

namespace karune::testing {
namespace {

// Card pictures whose every pixel names its image and place, so that any
// copy from the wrong image or offset shows.
QRgb BigPixel(int image, int x, int y) {
  // Red carries the image number times three, so red / 3 gives the image back; the hit test below
  // relies on that. The highest image drawn here, 65, gives 195, which still fits a byte.
  return qRgb(3 * image, x, y);
}
// The added 100 keeps small pictures apart from big ones: a big picture's green is its x, 70 at
// most, while a small one's starts at 100.
QRgb SmallPixel(int image, int x, int y) {
  return qRgb(3 * image, 100 + x, 100 + y);
}

// Fills both sizes of every image in the set, so that the expected colour of a pixel can be
// computed from its image and place instead of read from real artwork.
void PaintPatterns(CardsDLL& set) {
  for (int i = 0; i < ImageCount; ++i) {
    QImage big(CardWidth, CardHeight, QImage::Format_RGB32);
    for (int y = 0; y < CardHeight; ++y)
      for (int x = 0; x < CardWidth; ++x) big.setPixel(x, y, BigPixel(i, x, y));
    QImage small(SmallWidth, SmallHeight, QImage::Format_RGB32);
    for (int y = 0; y < SmallHeight; ++y)
      for (int x = 0; x < SmallWidth; ++x) small.setPixel(x, y, SmallPixel(i, x, y));
    set.images[static_cast<size_t>(i)] = big;
    set.smallImages[static_cast<size_t>(i)] = small;
  }
}

std::unique_ptr<CardsDLL> PatternSet() {
  auto set = std::make_unique<CardsDLL>(QString(), 11);
  PaintPatterns(*set);
  return set;
}

// The alpha byte is set because pixel() on an RGB32 image returns opaque values, and the tests
// compare against this constant directly.
constexpr QRgb kUnder = 0xff123456;

// What a card leaves at a point relative to its corner: an outline pixel,
// a picture pixel, or nothing (the pixel under it stays).
enum class Mark { None, Outline, Picture };

// Works on a card of 71 by 96. The order of the tests matters: (1, 1) lies inside the picture's
// range as well, so the four diagonal outline pixels must be caught before the picture. What falls
// through every test is the three pixels at each corner, for example (0, 0), (1, 0) and (0, 1).
Mark BigMark(int lx, int ly) {
  if (lx < 0 || ly < 0 || lx > 70 || ly > 95) return Mark::None;
  if ((ly == 0 || ly == 95) && lx >= 2 && lx <= 68) return Mark::Outline;
  if ((lx == 0 || lx == 70) && ly >= 2 && ly <= 93) return Mark::Outline;
  if ((lx == 1 || lx == 69) && (ly == 1 || ly == 94)) return Mark::Outline;
  if (lx >= 1 && lx <= 69 && ly >= 1 && ly <= 94) return Mark::Picture;
  return Mark::None;
}

// The 24 by 34 card is less rounded: one pixel at each corner stays untouched, and (1, 1) is
// already picture.
Mark SmallMark(int lx, int ly) {
  if (lx < 0 || ly < 0 || lx > 23 || ly > 33) return Mark::None;
  if ((ly == 0 || ly == 33) && lx >= 1 && lx <= 22) return Mark::Outline;
  if ((lx == 0 || lx == 23) && ly >= 1 && ly <= 32) return Mark::Outline;
  if (lx >= 1 && lx <= 22 && ly >= 1 && ly <= 32) return Mark::Picture;
  return Mark::None;
}

// A model of a card drawn at (L, T) over `model`.
void ModelCard(QImage& model, int image, int L, int T, bool small) {
  // Walks the canvas, not the card, so a card hanging over an edge is clipped without any extra
  // test and L and T may be negative. Cards overwrite what is there, so models of overlapping
  // cards must be built in the order in which they are drawn.
  for (int y = 0; y < model.height(); ++y) {
    for (int x = 0; x < model.width(); ++x) {
      const int lx = x - L, ly = y - T;
      switch (small ? SmallMark(lx, ly) : BigMark(lx, ly)) {
        case Mark::Outline:
          model.setPixel(x, y, OutlineBlack);
          break;
        case Mark::Picture:
          model.setPixel(x, y, small ? SmallPixel(image, lx, ly) : BigPixel(image, lx, ly));
          break;
        case Mark::None:
          break;
      }
    }
  }
}

// The first differing pixel, for a readable failure.
std::string FirstDifference(const QImage& got, const QImage& want) {
  // The size compared is that of want; got must be at least as large, and anything it has beyond
  // that goes unnoticed. An empty string means no difference.
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x)
      if (got.pixel(x, y) != want.pixel(x, y))
        return "(" + std::to_string(x) + ", " + std::to_string(y) + "): got " +
               QString::number(got.pixel(x, y), 16).toStdString() + " want " +
               QString::number(want.pixel(x, y), 16).toStdString();
  return "";
}

QImage Canvas(int w, int h, QRgb fill) {
  // A new QImage has undefined contents, so the fill is needed before any comparison.
  QImage c(w, h, QImage::Format_RGB32);
  c.fill(fill);
  return c;
}

// The numbers in raised are positions in the hand, counted from 0, not card codes.
CardStack Hand(const std::vector<int>& codes, const std::vector<int>& raised = {}) {
  CardStack s;
  for (int c : codes) s.Push(c);
  for (int i : raised) s[i].selected = 1;
  return s;
}

class Primitives : public ::testing::Test {
 protected:
  std::unique_ptr<CardsDLL> set = PatternSet();
};

TEST_F(Primitives, CardsTouchExactlyTheirPictureAndRoundedOutline) {
  struct Case {
    bool small;
    int image, L, T;
  };
  // The third and last cases end exactly at the canvas's far corner: 29 + 71 = 100 and 24 + 96 =
  // 120, then 76 + 24 = 100 and 86 + 34 = 120. The second and fifth start at the near one.
  for (const Case c : {Case{false, 0, 10, 12}, Case{false, 65, 0, 0}, Case{false, 64, 29, 24},
                       Case{true, 19, 5, 3}, Case{true, 52, 0, 0}, Case{true, 65, 76, 86}}) {
    SCOPED_TRACE(::testing::Message()
                 << (c.small ? "small " : "full ") << c.image << " at " << c.L << "," << c.T);
    QImage canvas = Canvas(100, 120, kUnder);
    QImage model = canvas.copy();
    const int w = c.small ? SmallWidth : CardWidth, h = c.small ? SmallHeight : CardHeight;
    // Right and bottom are one past the last pixel, as the sums of corner and size show.
    const Rect r{c.L, c.T, c.L + w, c.T + h};
    if (c.small) {
      DrawSmallCard(*set, canvas, c.image, r);
    } else {
      DrawCard(*set, canvas, c.image, r);
    }
    ModelCard(model, c.image, c.L, c.T, c.small);
    // The whole canvas is compared, so a pixel drawn outside the card fails as well as a wrong one
    // inside it.
    EXPECT_EQ(FirstDifference(canvas, model), "");
  }
}

TEST_F(Primitives, CornersAreLeftAlone) {
  QImage canvas = Canvas(71, 96, kUnder);
  DrawCard(*set, canvas, 3, {0, 0, 71, 96});
  // These twelve points are written out by hand, so they check the drawing without leaning on
  // BigMark.
  for (QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(70, 0), QPoint(69, 0),
                   QPoint(70, 1), QPoint(0, 95), QPoint(0, 94), QPoint(1, 95), QPoint(70, 95),
                   QPoint(69, 95), QPoint(70, 94)}) {
    EXPECT_EQ(canvas.pixel(p), kUnder) << p.x() << "," << p.y();
  }
  for (QPoint p : {QPoint(1, 1), QPoint(69, 1), QPoint(1, 94), QPoint(69, 94), QPoint(2, 0),
                   QPoint(68, 95), QPoint(0, 2), QPoint(70, 93)}) {
    EXPECT_EQ(canvas.pixel(p), OutlineBlack) << p.x() << "," << p.y();
  }
  // The source's own outermost ring is never copied.
  EXPECT_EQ(canvas.pixel(2, 2), BigPixel(3, 2, 2));
  // Column 69 is the last one of the picture; column 70 belongs to the outline.
  EXPECT_EQ(canvas.pixel(69, 50), BigPixel(3, 69, 50));

  QImage small = Canvas(24, 34, kUnder);
  DrawSmallCard(*set, small, 3, {0, 0, 24, 34});
  for (QPoint p : {QPoint(0, 0), QPoint(23, 0), QPoint(0, 33), QPoint(23, 33)}) {
    EXPECT_EQ(small.pixel(p), kUnder) << p.x() << "," << p.y();
  }
  EXPECT_EQ(small.pixel(1, 0), OutlineBlack);
  EXPECT_EQ(small.pixel(0, 1), OutlineBlack);
  EXPECT_EQ(small.pixel(1, 1), SmallPixel(3, 1, 1));
}

TEST_F(Primitives, CardsPartlyOffTheSurfaceAreClipped) {
  QImage canvas = Canvas(40, 40, kUnder);
  // The first card covers the whole canvas with its columns 30 to 69 and rows 50 to 89, so none of
  // its outline shows. The second runs off the right and bottom, and of the small one columns 20
  // to 23 and its top rows remain.
  DrawCard(*set, canvas, 7, {-30, -50, 41, 46});
  DrawCard(*set, canvas, 7, {20, 20, 91, 116});
  DrawSmallCard(*set, canvas, 7, {-20, 30, 4, 64});
  QImage model = Canvas(40, 40, kUnder);
  ModelCard(model, 7, -30, -50, false);
  ModelCard(model, 7, 20, 20, false);
  ModelCard(model, 7, -20, 30, true);
  EXPECT_EQ(FirstDifference(canvas, model), "");
  // Image numbers outside the set draw nothing.
  const QImage before = canvas.copy();
  // Valid numbers run from 0 to ImageCount - 1; these are the nearest ones on either side.
  DrawCard(*set, canvas, -1, {0, 0, 71, 96});
  DrawCard(*set, canvas, ImageCount, {0, 0, 71, 96});
  EXPECT_EQ(canvas, before);
}

// One hand to draw: its size, the expected distance between the left edges of neighbouring cards,
// the positions of the raised cards, and whether faces show.
struct HandCase {
  int cards;
  int step;  // written out, not computed
  std::vector<int> raised;
  bool faceUp;
};

void PrintTo(const HandCase& c, std::ostream* os) {
  *os << c.cards << " cards, step " << c.step << (c.faceUp ? "" : ", face down") << ", "
      << c.raised.size() << " raised";
}

// Takes the pattern set from Primitives and adds the parameter, since TestWithParam would bring a
// second Test base.
class Hands : public Primitives, public ::testing::WithParamInterface<HandCase> {};

TEST_P(Hands, FullSizeHandFillsTheAreaAtItsStep) {
  const HandCase c = GetParam();
  std::vector<int> codes;
  // Steps of three give up to 18 cards different codes, 0, 3, 6 up to 51, so a card drawn in a
  // neighbour's place is noticed.
  for (int i = 0; i < c.cards; ++i) codes.push_back(i * 3 % 53 == 52 ? 65 : i * 3 % 53);
  const CardStack hand = Hand(codes, c.raised);
  QImage canvas = Canvas(LocalHandWidth, LocalHandHeight, kUnder);
  // The canvas starts in kUnder while the model starts in HandGreen, so the drawing has to paint
  // the background of the whole area itself, even for a hand with no cards.
  DrawHand(hand, *set, canvas, {0, 0, LocalHandWidth, LocalHandHeight}, c.faceUp);

  QImage model = Canvas(LocalHandWidth, LocalHandHeight, HandGreen);
  for (int i = 0; i < c.cards; ++i) {
    // A raised card sits at the top of the area and the others 11 pixels lower, so a lowered card
    // covers rows 11 to 106.
    const int y = hand[i].selected ? 0 : 11;
    ModelCard(model, c.faceUp ? codes[static_cast<size_t>(i)] : set->backIndex, i * c.step, y,
              false);
  }
  EXPECT_EQ(FirstDifference(canvas, model), "");
  EXPECT_EQ(HandStep(c.cards, LocalHandWidth, CardWidth), c.step);
}

// A step of 71 is the full card width, so up to four cards lie side by side. Larger hands overlap:
// 13 cards end at 12 * 22 + 71 = 335 pixels, and both 17 and 18 cards end at 343.
INSTANTIATE_TEST_SUITE_P(Steps, Hands,
                         ::testing::Values(HandCase{13, 22, {}, true}, HandCase{18, 16, {}, true},
                                           HandCase{4, 71, {}, true}, HandCase{1, 71, {}, true},
                                           HandCase{13, 22, {3}, true},
                                           HandCase{13, 22, {0, 12}, true},
                                           HandCase{17, 17, {}, false}, HandCase{0, 71, {}, true}));

TEST_F(Primitives, SmallHandsShowBacksExceptRaisedCards) {
  struct Case {
    int cards, step;
    bool faceUp;
  };
  // Six cards fit side by side at their full 24 pixels; 13 cards reach 12 * 13 + 24 = 180 and 18
  // cards 17 * 9 + 24 = 177.
  for (const Case c :
       {Case{13, 13, false}, Case{13, 13, true}, Case{6, 24, false}, Case{18, 9, true}}) {
    SCOPED_TRACE(c.cards);
    std::vector<int> codes;
    for (int i = 0; i < c.cards; ++i) codes.push_back(i + 20);
    const CardStack hand = Hand(codes, {2});
    QImage canvas = Canvas(SmallHandWidth, SmallHandHeight, kUnder);
    DrawSmallHand(hand, *set, canvas, {0, 0, SmallHandWidth, SmallHandHeight}, c.faceUp);
    QImage model = Canvas(SmallHandWidth, SmallHandHeight, HandGreen);
    for (int i = 0; i < c.cards; ++i) {
      const bool raised = i == 2;
      // The raised card shows its face even in a face-down hand, unlike the rest, which show the
      // current back.
      const int image = c.faceUp || raised ? codes[static_cast<size_t>(i)] : set->backIndex;
      // Small cards drop by 7 pixels when lowered, not by 11.
      ModelCard(model, image, i * c.step, raised ? 0 : 7, true);
    }
    EXPECT_EQ(FirstDifference(canvas, model), "");
  }
}

TEST(HandCardAt, FindsTheTopmostCardThatShowsThere) {
  std::vector<int> thirteen;
  for (int i = 0; i < 13; ++i) thirteen.push_back(i);
  std::vector<int> eighteen;
  for (int i = 0; i < 18; ++i) eighteen.push_back(i);
  const Rect area{0, 0, LocalHandWidth, LocalHandHeight};
  struct Case {
    const char* what;
    CardStack hand;
    int x, y, want;
  };
  // With 13 cards the step is 22, so card 1 spans columns 22 to 92 and card 12 spans 264 to 334.
  // At (23, 100) with card 1 raised, its picture has ended at row 95 and card 0 is what shows, yet
  // the answer is 1. At (45, 100) card 2, which starts at column 44, lies over that strip and
  // wins.
  const Case cases[] = {
      {"overlap: the later card wins", Hand(thirteen), 23, 60, 1},
      {"left edge of card 1", Hand(thirteen), 22, 60, 1},
      {"only card 0 there", Hand(thirteen), 21, 60, 0},
      {"above the lowered cards", Hand(thirteen), 5, 5, -1},
      {"raised card 0 answers above", Hand(thirteen, {0}), 5, 5, 0},
      {"a raised card keeps the strip it rose from", Hand(thirteen, {1}), 23, 100, 1},
      {"the next card still covers that strip", Hand(thirteen, {1}), 45, 100, 2},
      {"top of a lowered card", Hand(thirteen), 300, 11, 12},
      {"bottom row", Hand(thirteen), 300, 106, 12},
      {"below the area", Hand(thirteen), 300, 107, -1},
      {"just above", Hand(thirteen), 300, 10, -1},
      {"last card, its last column", Hand(thirteen), 264 + 70, 60, 12},
      {"last card, one past it", Hand(thirteen), 264 + 71, 60, -1},
      {"full hand, last card's far edge", Hand(eighteen), 16 * 17 + 70, 60, 17},
      {"left of everything", Hand(thirteen), -1, 60, -1},
      {"empty hand", Hand({}), 10, 60, -1},
      {"one card, its bottom-right pixel", Hand({5}), 70, 106, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HandCardAt(c.hand, c.x, c.y, area), c.want) << c.what;
  }
}

// Every point of the drawn hand, for hand sizes from one card to a full
// hand: the hit test names the card whose picture shows there, and below a
// raised card the strip it rose from names that card (a quick raise and play
// at the bottom of a card in a five-card hand used to find the neighbour or
// nothing). The outline rings are left out: their corners show what is under.
TEST(HandCardAt, AnswersTheCardThatShowsAtEveryPoint) {
  const auto set = PatternSet();
  struct Case {
    int cards;
    std::vector<int> raised;
  };
  const Case cases[] = {{1, {}},     {1, {0}},  {4, {2}}, {5, {}},    {5, {1}},     {5, {4}},
                        {5, {0, 3}}, {13, {6}}, {14, {}}, {14, {13}}, {18, {0, 9}}, {18, {17}}};
  // The points are relative to an area at the origin, so canvas and hit test share the same
  // coordinates.
  const Rect area{0, 0, LocalHandWidth, LocalHandHeight};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cards << " cards, " << c.raised.size() << " raised");
    std::vector<int> codes;
    for (int i = 1; i <= c.cards; ++i) codes.push_back(i);  // red 3 x code: never 0
    const CardStack hand = Hand(codes, c.raised);
    QImage canvas = Canvas(LocalHandWidth, LocalHandHeight, kUnder);
    DrawHand(hand, *set, canvas, area, true);
    const int step = HandStep(c.cards, LocalHandWidth, CardWidth);
    int wrong = 0;
    // Three wrong points end the search, so one broken rule does not flood the log with thousands
    // of failures.
    for (int y = 0; y < LocalHandHeight && wrong < 3; ++y) {
      for (int x = 0; x < LocalHandWidth && wrong < 3; ++x) {
        // True when the point is in the two outermost pixels of any card, covered ones included.
        // This skips a few points where a later card shows clearly, but no ambiguous one is left.
        bool ring = false;
        int strip = -1;  // the last raised card whose strip holds the point
        for (int i = 0; i < c.cards; ++i) {
          const int lx = x - i * step, ly = y - (hand[i].selected ? 0 : 11);
          if (lx >= 0 && lx < 71 && ly >= 0 && ly < 96 && (lx < 2 || lx > 68 || ly < 2 || ly > 93))
            ring = true;
          // A raised card's picture ends at row 95, so the strip is everything in its columns from
          // row 96 down.
          if (hand[i].selected && lx >= 0 && lx < 71 && ly >= 96) strip = i;
        }
        if (ring) continue;
        const QRgb px = canvas.pixel(x, y);
        // Codes start at 1, so the position is the image number less one, and bare green gives -1.
        const int shows = px == HandGreen ? -1 : qRed(px) / 3 - 1;
        // The larger position wins because later cards lie on top. Of 13 cards with card 6 raised,
        // (140, 100) shows card 5 but is in card 6's strip: max(5, 6) = 6. At (160, 100) card 7
        // covers the strip: max(7, 6) = 7.
        const int want = std::max(shows, strip);
        const int got = HandCardAt(hand, x, y, area);
        if (got != want) {
          ++wrong;
          ADD_FAILURE() << "at (" << x << ", " << y << ") got " << got << " want " << want;
        }
      }
    }
  }
}

// The corner index of every card (its rank and suit, inside (2, 2)-(12, 34)
// of the card) shows whole, however many cards the hand holds: a player of
// three seats starts with up to 18.
TEST(HandStep, EveryCardsIndexShows) {
  const auto set = PatternSet();
  const Rect area{0, 0, LocalHandWidth, LocalHandHeight};
  // Three patterns for each size: nothing raised, both ends raised, and one in the middle, since a
  // raised card changes which rows its neighbours cover.
  for (int n = 13; n <= 18; ++n) {
    for (const std::vector<int>& raised : {std::vector<int>{}, {0, n - 1}, {n / 2}}) {
      SCOPED_TRACE(::testing::Message() << n << " cards, " << raised.size() << " raised");
      std::vector<int> codes;
      for (int i = 1; i <= n; ++i) codes.push_back(i);
      const CardStack hand = Hand(codes, raised);
      QImage canvas = Canvas(LocalHandWidth, LocalHandHeight, kUnder);
      DrawHand(hand, *set, canvas, area, true);
      const int step = HandStep(n, LocalHandWidth, CardWidth);
      for (int i = 0; i < n; ++i) {
        const int cx = i * step, cy = hand[i].selected ? 0 : 11;
        // Counts the pixels of the card's 10 by 32 index area that show another image. Red alone
        // is enough, as each card of the hand has its own code; codes start at 1 so that no card
        // has red 0, which a black outline pixel has. The area ends at column 11 of the card, so a
        // step below 12 would hide part of it.
        int hidden = 0;
        for (int y = cy + 2; y < cy + 34; ++y)
          for (int x = cx + 2; x < cx + 12; ++x)
            if (qRed(canvas.pixel(x, y)) != 3 * codes[static_cast<size_t>(i)]) ++hidden;
        EXPECT_EQ(hidden, 0) << "card " << i;
      }
    }
  }
}

TEST(TableCellRect, RankAcrossSuitDown) {
  struct Case {
    int code;
    Rect want;
  };
  // A code is suit * 13 + rank and a cell is 24 by 34: code 38 is 2 * 13 + 12, so its cell starts
  // at x = 12 * 24 = 288 and y = 2 * 34 = 68.
  for (const Case c :
       {Case{0, {0, 0, 24, 34}}, Case{6, {144, 0, 168, 34}}, Case{12, {288, 0, 312, 34}},
        Case{13, {0, 34, 24, 68}}, Case{19, {144, 34, 168, 68}}, Case{38, {288, 68, 312, 102}},
        Case{51, {288, 102, 312, 136}}}) {
    EXPECT_EQ(TableCellRect(c.code), c.want) << c.code;
  }
}

// ---------------------------------------------------------------------------
// The presentation on the window's own controls.

class SeatPresentation : public ::testing::Test {
 protected:
  // Each test gets a window of its own with the pattern set, and waits until it is on screen,
  // because some tests count paints.
  void SetUp() override {
    form = testing::MakeWindow(PatternSet());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // Seats the handles and deals the hands straight into the window's game.
  void Deal(const std::string& own, const std::vector<std::string>& handles,
            const std::vector<std::vector<int>>& hands) {
    // Whether ownHandle is among the seated handles decides between player and spectator, so it is
    // set before any line is applied. A failed assertion in here leaves this helper but not the
    // calling test; the tests that deal therefore check gameRunning themselves.
    form->game.ownHandle = own;
    for (size_t i = 0; i < handles.size(); ++i)
      line::ApplyGameLine(form->game, line::Seat(static_cast<int>(i), 0, handles[i]));
    line::ApplyGameLine(form->game, DealLine(DeckFromHands(hands)));
    // The deal's sevens go out one pause after another.
    ASSERT_TRUE(testing::WaitShown(*form));
  }

  // Hands for three seats: clubs to seat 0, diamonds and the joker to seat
  // 1, hearts and spades shared out so that the counts come right.
  std::vector<std::vector<int>> ThreeHands() {
    // Both ends of a range are included: 13 + 5 = 18 cards for seat 0, 13 + 4 + 1 = 18 for seat 1
    // and 17 for seat 2, which makes the full 53.
    return {Concat({Range(0, 12), Range(26, 30)}), Concat({Range(13, 25), Range(31, 34), {65}}),
            Range(35, 51)};
  }

  // Reads the canvas, which can be ahead of what has been painted on screen.
  QRgb At(ImageView* v, int x, int y) { return v->canvas().pixel(x, y); }

  std::unique_ptr<TForm1> form;
  SeatControls& c() { return form->seats; }
};

TEST_F(SeatPresentation, TableCellsShowFacesAtOnceAndTheEmptyCellAndJoker) {
  ImageView* table = Ui(*form).Image1;
  // Paints are counted relative to this value, since showing the window may already have painted
  // the table.
  const int painted = table->paintCount;
  form->view.DrawTableCell(19, 19);
  EXPECT_EQ(table->paintCount, painted + 1) << "a face is on screen before the next pause";
  // Code 19 is suit 1, rank 6, so its cell starts at (144, 34). The point (5, 6) inside it is
  // picture, and column 0 is outline.
  EXPECT_EQ(At(table, 144 + 5, 34 + 6), SmallPixel(19, 5, 6));
  EXPECT_EQ(At(table, 144, 34 + 6), OutlineBlack);

  form->view.DrawTableCell(19, EmptyCellImage);
  EXPECT_EQ(At(table, 144 + 5, 34 + 6), SmallPixel(52, 5, 6));
  form->view.DrawTableCell(20, JokerCode);
  EXPECT_EQ(At(table, 168 + 5, 34 + 6), SmallPixel(65, 5, 6));
  // The empty cell and the joker are already on the canvas, as the pixel checks show, but their
  // paint is left for later.
  EXPECT_EQ(table->paintCount, painted + 1) << "only faces repaint at once";
}

TEST_F(SeatPresentation, PlayerSeesOwnHandAndBacksOfTheOthers) {
  Deal("a", {"a", "b", "c"}, ThreeHands());
  ASSERT_TRUE(form->game.gameRunning);
  // Seat 0 sorted by code, clubs without the seven: the ace first.
  EXPECT_EQ(At(Ui(*form).Image2, 5, 11 + 40), BigPixel(0, 5, 40));
  // The other seats at positions 1 and 2, face down in the current back.
  EXPECT_EQ(At(Ui(*form).Image3, 5, 7 + 10), SmallPixel(form->cards->backIndex, 5, 10));
  EXPECT_EQ(At(Ui(*form).Image4, 5, 7 + 10), SmallPixel(form->cards->backIndex, 5, 10));
  // The unused positions keep the green of the reset.
  EXPECT_EQ(At(Ui(*form).Image5, 5, 17), HandGreen);

  const int painted = Ui(*form).Image3->paintCount;
  form->view.DrawSeatHand(form->game.HandShown(1));
  EXPECT_EQ(Ui(*form).Image3->paintCount, painted + 1) << "a hand is repainted at once";
}

TEST_F(SeatPresentation, SpectatorSeesEveryHandFaceUp) {
  // The own handle matches no seat, which makes this window a spectator's.
  Deal("nobody", {"a", "b", "c"}, ThreeHands());
  ASSERT_TRUE(form->game.gameRunning);
  ASSERT_FALSE(form->game.isPlayer);
  EXPECT_EQ(At(Ui(*form).Image2, 5, 11 + 40), BigPixel(0, 5, 40));
  // Seat 1 sorted by code: the seven gone, the ace of diamonds (13) first.
  EXPECT_EQ(At(Ui(*form).Image3, 5, 17), SmallPixel(13, 5, 10));
  EXPECT_EQ(At(Ui(*form).Image4, 5, 17), SmallPixel(35, 5, 10));
}

TEST_F(SeatPresentation, PassTokensAndTheirTransparentWhite) {
  const TokenBitmaps& t = form->tokenBitmaps;
  // A missing bitmap would add nothing to the model, and blank tokens could then pass as correct.
  ASSERT_FALSE(t.match.isNull());
  ASSERT_FALSE(t.matchS.isNull());
  ASSERT_FALSE(t.fire.isNull());

  // A model: white, with bitmaps copied in, then white made transparent.
  const auto model = [](QSize size, const std::vector<std::pair<QPoint, QImage>>& parts) {
    // Parts are copied in the given order, white included, so a later part replaces an earlier one
    // completely where they overlap. Parts reaching past the edge are cut off, and the alpha byte
    // is forced on to match what an RGB32 canvas returns.
    QImage m = Canvas(size.width(), size.height(), TokenWhite);
    for (const auto& [at, bmp] : parts)
      for (int y = 0; y < bmp.height(); ++y)
        for (int x = 0; x < bmp.width(); ++x)
          if (at.x() + x < m.width() && at.y() + y < m.height())
            m.setPixel(at.x() + x, at.y() + y, bmp.pixel(x, y) | 0xff000000u);
    return m;
  };
  const auto checkShown = [](ImageView* v, const QImage& want) {
    // Shown() is checked apart from the canvas: there white must have become fully transparent
    // while other colours stay as they were.
    const QImage shown = v->Shown();
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x) {
        const QRgb w = want.pixel(x, y);
        const QRgb g = shown.pixel(x, y);
        if (w == TokenWhite) {
          ASSERT_EQ(qAlpha(g), 0) << x << "," << y;
        } else {
          ASSERT_EQ(g, w) << x << "," << y;
        }
      }
  };

  form->view.DrawPassTokens(0, 3);
  const QImage three =
      model({129, 45}, {{{0, 10}, t.match}, {{42, 10}, t.match}, {{84, 10}, t.match}});
  EXPECT_EQ(FirstDifference(Ui(*form).Image8->canvas(), three), "");
  checkShown(Ui(*form).Image8, three);

  // Tokens count from 0, so this burns the middle one. The flame goes at the same x as its match,
  // 42, but at the top edge, and is the last part of the model.
  form->view.BurnPassToken(1);
  const QImage burnt = model(
      {129, 45}, {{{0, 10}, t.match}, {{42, 10}, t.match}, {{84, 10}, t.match}, {{42, 0}, t.fire}});
  EXPECT_EQ(FirstDifference(Ui(*form).Image8->canvas(), burnt), "");
  checkShown(Ui(*form).Image8, burnt);

  // Positions other than 0 use the small bitmaps, 22 pixels apart on a canvas of 64 by 5.
  form->view.DrawPassTokens(3, 2);
  const QImage two = model({64, 5}, {{{0, 0}, t.matchS}, {{22, 0}, t.matchS}});
  EXPECT_EQ(FirstDifference(Ui(*form).Image11->canvas(), two), "");
  checkShown(Ui(*form).Image11, two);

  // With no tokens left the whole picture is transparent.
  form->view.DrawPassTokens(2, 0);
  checkShown(Ui(*form).Image10, Canvas(64, 5, TokenWhite));
}

TEST_F(SeatPresentation, ResetGreensTheHandsAndGivesEverySeatThreeTokens) {
  form->view.ResetSeatDisplay();
  for (ImageView* v : c().handImages) {
    ASSERT_TRUE(v->drawn());
    EXPECT_EQ(v->canvas().pixel(0, 0), HandGreen);
    EXPECT_EQ(v->canvas().pixel(v->width() - 1, v->height() - 1), HandGreen);
  }
  const QImage& s = form->tokenBitmaps.matchS;
  // Starts at 1 because position 0 uses the larger bitmaps at another spacing.
  for (int p = 1; p < MaxSeats; ++p) {
    const QImage& canvas = c().tokenImages[static_cast<size_t>(p)]->canvas();
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
          ASSERT_EQ(canvas.pixel(22 * k + x, y), s.pixel(x, y) | 0xff000000u) << p << " " << k;
  }
}

TEST_F(SeatPresentation, NamesScoresRanksAndTheTurnHighlight) {
  // Text goes in as Shift-JIS bytes and must come out as Unicode; these four bytes are two
  // characters.
  form->view.SetSeatName(0, "\x91\xbe\x98\x59");  // 太郎
  EXPECT_EQ(Ui(*form).Edit7->text(), QString::fromUtf8("太郎"));
  // The leading spaces are part of the text and must survive.
  form->view.SetSeatScore(5, "      -50");
  EXPECT_EQ(Ui(*form).Edit13->text(), QString::fromUtf8("      -50"));

  form->view.ShowRank(2, WinnerText);
  EXPECT_FALSE(Ui(*form).Label3->isHidden());
  EXPECT_EQ(Ui(*form).Label3->text(), QString::fromUtf8("優勝"));
  form->view.ShowRank(0, "2\x88\xca");
  EXPECT_EQ(Ui(*form).Label1->text(), QString::fromUtf8("2位"));
  form->view.HideRanks();
  for (QLabel* l : c().rankLabels) EXPECT_TRUE(l->isHidden());

  // Taken from a field that is not highlighted, so switching the highlight off has to bring back
  // the ordinary colour and not some fixed one.
  const QColor normal = Ui(*form).Edit2->palette().color(QPalette::Base);
  form->view.SetTurnHighlight(1, true);
  // The Disabled group is what Qt paints a disabled field with, so a colour set for the active
  // group alone would not satisfy this.
  EXPECT_EQ(Ui(*form).Edit1->palette().color(QPalette::Disabled, QPalette::Base),
            QColor(0, 255, 0));
  form->view.SetTurnHighlight(1, false);
  EXPECT_EQ(Ui(*form).Edit1->palette().color(QPalette::Disabled, QPalette::Base), normal);

  form->view.SetStatusText(1, "127.0.0.1");
  EXPECT_EQ(form->seats.statusPanels[1]->text(), QString::fromUtf8("127.0.0.1"));
  // Positions and panels outside the window are ignored.
  form->view.SetSeatName(6, "x");
  // No expectation follows these calls; they pass by returning without a crash.
  form->view.DrawPassTokens(-1, 3);
  form->view.SetStatusText(3, "x");
}

// ---------------------------------------------------------------------------
// The queue of steps

// The lines of a game of three, seated and dealt, then random moves that fit.
std::vector<std::string> AGameOfLines(uint32_t seed, int moves) {
  // A game of its own, with a presentation that shows nothing, follows the lines to find out which
  // moves fit next. The caller gets just the text lines, to replay in a real window.
  NullPresentation quiet;
  GameState g(quiet);
  std::vector<std::string> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(line::Seat(i, 0, std::string(1, char('a' + i))));
  RandomSource choice(seed);
  std::vector<int> deck = Range(0, CardCount - 1);
  deck.push_back(JokerCode);
  // A shuffle from the top down: each place i swaps with one at 0 to i. The choices come from the
  // seed alone, so a seed gives the same game on each run.
  for (size_t i = deck.size() - 1; i > 0; --i)
    std::swap(deck[i], deck[static_cast<size_t>(choice.Next()) % (i + 1)]);
  std::array<int, DeckSize> codes{};
  std::copy(deck.begin(), deck.end(), codes.begin());
  lines.push_back(DealLine(codes));
  for (const std::string& l : lines) line::ApplyGameLine(g, l);
  // Stops early when the game ends, so the result may hold fewer than the requested moves.
  for (int k = 0; k < moves && g.gameRunning; ++k) {
    const std::vector<Move> legal = g.LegalMoves();
    // Relies on a running game having at least one legal move; an empty list would make the
    // remainder divide by zero.
    const Move m = legal[static_cast<size_t>(choice.Next()) % legal.size()];
    const std::string l = m.kind == Move::Play    ? line::Play(m.card)
                          : m.kind == Move::Joker ? line::Joker(m.forced, m.card)
                                                  : line::Pass();
    // The move is applied before the next round, because the legal moves depend on it.
    line::ApplyGameLine(g, l);
    lines.push_back(l);
  }
  return lines;
}

// Everything the presentation draws or writes, as it shows now.
struct Screen {
  // Images and texts are compared by content and in a fixed order, so both must be collected the
  // same way for each screen.
  std::vector<QImage> images;
  std::vector<QString> texts;
  bool operator==(const Screen&) const = default;
};

Screen Shot(TForm1& form) {
  Screen s;
  // copy() gives the record pixels of its own, so later drawing on the canvas cannot change it.
  s.images.push_back(Ui(form).Image1->canvas().copy());
  for (ImageView* v : form.seats.handImages) s.images.push_back(v->canvas().copy());
  for (ImageView* v : form.seats.tokenImages) s.images.push_back(v->canvas().copy());
  for (QLineEdit* f : form.seats.nameFields) s.texts.push_back(f->text());
  for (QLineEdit* f : form.seats.scoreFields) s.texts.push_back(f->text());
  // A hidden label counts as a dash whatever text it still holds, since that text is not visible.
  for (QLabel* l : form.seats.rankLabels) s.texts.push_back(l->isHidden() ? "-" : l->text());
  return s;
}

// The screens at every pause and at the end, with the lines handed over one
// at a time (each shown to its end, as the client thread does) or all at once,
// so that later lines change the game while earlier ones still show.
std::vector<Screen> Screens(const std::vector<std::string>& lines, bool pile) {
  auto form = testing::MakeWindow(PatternSet());
  std::vector<Screen> screens;
  // Hooked up before the first line is applied, so no pause is missed.
  form->mainThread.onPause = [&] { screens.push_back(Shot(*form)); };
  // The generated game seats a, b and c, so this window plays at seat 1 and sees the other hands
  // face down.
  form->game.ownHandle = "b";
  const auto shown = [&] { return testing::WaitShown(*form); };
  for (const std::string& l : lines) {
    line::ApplyGameLine(form->game, l);
    // Without this wait the game state runs ahead of the screen and the steps of many lines queue
    // up together.
    if (!pile) {
      EXPECT_TRUE(shown()) << l;
    }
  }
  EXPECT_TRUE(shown());
  // The last steps may come after the final pause, so the finished screen is recorded separately.
  screens.push_back(Shot(*form));
  return screens;
}

TEST(QueuedSteps, LinesPiledUpShowWhatTheyShowOneAtATime) {
  for (uint32_t seed : {3u, 11u}) {
    SCOPED_TRACE(seed);
    const std::vector<std::string> lines = AGameOfLines(seed, 60);
    const std::vector<Screen> single = Screens(lines, false);
    const std::vector<Screen> piled = Screens(lines, true);
    // Guards against a comparison that passes because hardly anything was recorded.
    ASSERT_GT(single.size(), 20u);
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(piled.size(), single.size());
    for (size_t i = 0; i < single.size(); ++i) EXPECT_TRUE(piled[i] == single[i]) << "screen " << i;
  }
}

}  // namespace
}  // namespace karune::testing
