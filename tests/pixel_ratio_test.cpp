// The table drawn at the screen's pixel ratio: at 1 exactly as before, at 2
// with twice the pixels each way and sharp pictures, hit tests unchanged.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSize>
#include <memory>
#include <string>
#include <vector>

#include "net/Catalogue.h"
#include "support/Deals.h"
#include "support/Window.h"
#include "table/CardArt.h"
#include "table/Cardsdll.h"
#include "table/Drawing.h"
#include "table/Mainunit.h"

namespace karune::testing {
namespace {

void Digest(QCryptographicHash& h, const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
  const int w = rgb.width(), ht = rgb.height();
  h.addData(QByteArrayView(reinterpret_cast<const char*>(&w), sizeof w));
  h.addData(QByteArrayView(reinterpret_cast<const char*>(&ht), sizeof ht));
  for (int y = 0; y < ht; ++y)
    h.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)),
                             static_cast<qsizetype>(w) * 4));
}

std::string Hex(const QCryptographicHash& h) {
  return h.result().toHex().toStdString();
}

CardStack Hand(std::initializer_list<int> codes, std::initializer_list<int> raised = {}) {
  CardStack s;
  for (int c : codes) s.Push(c, false);
  for (int i : raised) s[i].selected = true;
  return s;
}

// What the program's own card set draws at ratio 1: every picture, a table
// of faces, empty cells and the joker, hands face up and down, and the marks.
// The digests were taken before drawing at other ratios existed.
TEST(RatioOne, OwnSetAndTableAreDrawnAsBefore) {
  const CardsDLL set(QString(), 5);
  ASSERT_FALSE(set.fromLibrary);
  QCryptographicHash pictures(QCryptographicHash::Sha256);
  for (int i = 0; i < ImageCount; ++i) {
    Digest(pictures, set.images[static_cast<size_t>(i)]);
    Digest(pictures, set.smallImages[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(Hex(pictures), "0b4b56046abba0b629a7540df4d06cfcf124aa8f11339a8ff4f732f550ea2455");

  QImage table(TableWidth, TableHeight, QImage::Format_RGB32);
  table.fill(TokenWhite);
  for (int code = 0; code < CardCount; ++code)
    DrawSmallCard(set, table,
                  code % 5 == 0   ? EmptyCellImage
                  : code % 7 == 0 ? JokerCode
                                  : code,
                  TableCellRect(code));
  QImage local(LocalHandWidth, LocalHandHeight, QImage::Format_RGB32);
  const CardStack own = Hand({0, 13, 26, 39, 9, 10, 11, 12, 51, 65, 24, 37, 4}, {2, 9});
  DrawHand(own, set, local, {0, 0, LocalHandWidth, LocalHandHeight}, true);
  QImage small(SmallHandWidth, SmallHandHeight, QImage::Format_RGB32);
  DrawSmallHand(Hand({1, 2, 3, 40, 41, 42}, {4}), set, small,
                {0, 0, SmallHandWidth, SmallHandHeight}, false);
  QImage marks(LocalHandWidth, LocalHandHeight, QImage::Format_ARGB32);
  HandMarks m;
  m.dim[1] = m.dim[5] = 1;
  m.withJoker[3] = 1;
  m.focus = 4;
  DrawHandMarks(own, marks, {0, 0, LocalHandWidth, LocalHandHeight}, m);
  QCryptographicHash drawn(QCryptographicHash::Sha256);
  for (const QImage* i : {&table, &local, &small, &marks}) Digest(drawn, *i);
  EXPECT_EQ(Hex(drawn), "2e6160ea939b969ce073e685040ebf25d38d34a2761712e748b87b5e0ead43d9");
}

// ---------------------------------------------------------------------------
// At ratio 2.

// What the screen would show of a ratio-1 picture: each pixel a square, or
// scaled smoothly.
QImage Blocks(const QImage& image) {
  return image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
QImage Smoothed(const QImage& image) {
  return image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

int Differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

QImage Surface(int w, int h, int ratio, QImage::Format f = QImage::Format_RGB32) {
  QImage s(w * ratio, h * ratio, f);
  s.setDevicePixelRatio(ratio);
  s.fill(TokenWhite);
  return s;
}

class AtTwo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set = new CardsDLL(QString(), 5); }
  static void TearDownTestSuite() {
    delete set;
    set = nullptr;
  }
  static const QImage& Big(int i) { return set->Images(2)[static_cast<size_t>(i)]; }
  static const QImage& Small(int i) { return set->SmallImages(2)[static_cast<size_t>(i)]; }
  static CardsDLL* set;
};
CardsDLL* AtTwo::set = nullptr;

TEST_F(AtTwo, EveryPictureHasTwiceThePixelsEachWay) {
  for (int i = 0; i < ImageCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Big(i).size(), QSize(2 * CardWidth, 2 * CardHeight));
    EXPECT_EQ(Big(i).devicePixelRatio(), 2);
    EXPECT_EQ(Small(i).size(), QSize(2 * SmallWidth, 2 * SmallHeight));
  }
  EXPECT_EQ(&set->Images(2), &set->Images(2)) << "drawn once, then kept";
  EXPECT_EQ(&set->Images(1), &set->images);
}

// Faces are drawn at the finer pixels, not the ratio-1 pictures made larger:
// the suits' curves differ from squares of pixels, and the rank's straight
// strokes keep edges of full contrast where a smooth scaling blurs them.
TEST_F(AtTwo, FacesAreDrawnFinerWithSharpRankStrokes) {
  struct Case {
    int code;
    const char* card;
  };
  for (const Case c : {Case{0, "A clubs"}, Case{12, "K clubs"}, Case{33, "8 hearts"},
                       Case{39, "A spades"}, Case{50, "Q spades"}}) {
    SCOPED_TRACE(c.card);
    const QImage& one = set->images[static_cast<size_t>(c.code)];
    EXPECT_GT(Differing(Big(c.code), Blocks(one)), 100) << "only scaled up";
  }
  // The king's stem: columns 3 and 4 of the card, rows 4 to 11, black on the
  // white of column 2.
  const QImage& king = Big(12);
  const QImage smooth = Smoothed(set->images[12]);
  for (int y = 8; y < 24; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(king.pixel(5, y), 0xffffffffu);
    for (int x = 6; x < 10; ++x) EXPECT_EQ(king.pixel(x, y), 0xff000000u) << x;
  }
  const QRgb blurred = smooth.pixel(5, 16);
  EXPECT_TRUE(blurred != 0xffffffffu && blurred != 0xff000000u)
      << "the check above would pass a blurred edge";
  // The index is turned round into the bottom-right corner pixel for pixel.
  for (int y = 4; y < 68; ++y)
    for (int x = 4; x < 24; ++x)
      ASSERT_EQ(king.pixel(x, y), king.pixel(141 - x, 193 - y)) << x << "," << y;
}

// Woven backs are pixel designs and stay so; curved ones are drawn finer.
TEST_F(AtTwo, BacksKeepTheirDesign) {
  EXPECT_EQ(Big(53), Blocks(set->images[53]));
  EXPECT_GT(Differing(Big(56), Blocks(set->images[56])), 100) << "polka dots";
}

// The small pictures are cut from the large ones as at ratio 1.
TEST_F(AtTwo, SmallPicturesAreCutFromTheLargeOnes) {
  for (int i : {7, 52, JokerCode}) {
    SCOPED_TRACE(i);
    for (int y = 2; y < 66; ++y) {
      for (int x = 2; x < 22; ++x) {
        const QPoint from = i < CardCount ? QPoint(x + 2, y + 2) : QPoint(x + 44, y + 60);
        ASSERT_EQ(Small(i).pixel(x, y), Big(i).pixel(from)) << x << "," << y;
      }
    }
    EXPECT_EQ(Small(i).pixel(0, 0), 0xffffffffu);
    EXPECT_EQ(Small(i).pixel(47, 67), 0xffffffffu);
  }
}

// A cell of the table: its picture copied unscaled, an outline two pixels
// wide, the corners left alone, nothing outside touched.
TEST_F(AtTwo, TableCellsAreDrawnAtTwiceThePixels) {
  QImage table = Surface(TableWidth, TableHeight, 2);
  DrawSmallCard(*set, table, 19, TableCellRect(19));
  const int L = 2 * 144, T = 2 * 34;
  for (int y = 0; y < table.height(); ++y) {
    for (int x = 0; x < table.width(); ++x) {
      const int lx = (x - L) / 2, ly = (y - T) / 2;
      const bool inside = x >= L && y >= T && lx < SmallWidth && ly < SmallHeight;
      const bool corner = (lx == 0 || lx == 23) && (ly == 0 || ly == 33);
      QRgb want = TokenWhite;
      if (inside && !corner) {
        want = lx == 0 || lx == 23 || ly == 0 || ly == 33 ? OutlineBlack
                                                          : Small(19).pixel(x - L, y - T);
      }
      ASSERT_EQ(table.pixel(x, y), want) << x << "," << y;
    }
  }
}

CardStack Thirteen() {
  CardStack h = Hand({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  h[3].selected = 1;
  return h;
}

// The hand covers the same places at both ratios: wherever the hit test
// finds a card at ratio 1, the card's pixels are there at ratio 2, and the
// green shows through exactly where it does at ratio 1.
TEST_F(AtTwo, HandsCoverTheSamePlacesAndHitTestsStay) {
  const CardStack hand = Thirteen();
  const Rect area{0, 0, LocalHandWidth, LocalHandHeight};
  QImage one = Surface(LocalHandWidth, LocalHandHeight, 1);
  QImage two = Surface(LocalHandWidth, LocalHandHeight, 2);
  DrawHand(hand, *set, one, area, true);
  DrawHand(hand, *set, two, area, true);
  ASSERT_EQ(two.size(), one.size() * 2);
  for (int y = 0; y < LocalHandHeight; ++y) {
    for (int x = 0; x < LocalHandWidth; ++x) {
      const bool green1 = one.pixel(x, y) == HandGreen;
      for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
        ASSERT_EQ(two.pixel(2 * x + d.x(), 2 * y + d.y()) == HandGreen, green1) << x << "," << y;
    }
  }
  // The top-left pixels of card 5's picture, inside its outline, under the
  // point the hit test answers 5 for.
  const int step = HandStep(hand.count, LocalHandWidth, CardWidth);
  ASSERT_EQ(HandCardAt(hand, 5 * step + 5, 60, area), 5);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x)
      EXPECT_EQ(two.pixel(2 * (5 * step) + x, 2 * 11 + y), Big(5).pixel(x, y));
}

// The marks lie over the same cards, the focus frame two pixels a line.
TEST_F(AtTwo, MarksLieOverTheirCards) {
  const CardStack hand = Thirteen();
  const Rect area{0, 0, LocalHandWidth, LocalHandHeight};
  HandMarks m;
  m.dim[2] = 1;
  m.withJoker[6] = 1;
  m.focus = 4;
  QImage one = Surface(LocalHandWidth, LocalHandHeight, 1, QImage::Format_ARGB32);
  QImage two = Surface(LocalHandWidth, LocalHandHeight, 2, QImage::Format_ARGB32);
  DrawHandMarks(hand, one, area, m);
  DrawHandMarks(hand, two, area, m);
  EXPECT_EQ(two.convertToFormat(QImage::Format_ARGB32),
            Blocks(one).convertToFormat(QImage::Format_ARGB32))
      << "marks are squares of the layout's pixels";
  EXPECT_EQ(two.devicePixelRatio(), 2);
}

// A library file's bitmaps, made larger smoothly; the joker, a pixel picture
// of ours, with its steps smoothed.
TEST(LibraryAtTwo, BitmapsAreScaledSmoothly) {
  CardsDLL set(QString(), 3);
  for (int i = 0; i < LibraryBitmapCount; ++i) {
    QImage& image = set.images[static_cast<size_t>(i)];
    for (int y = 0; y < CardHeight; ++y)
      for (int x = 0; x < CardWidth; ++x)
        image.setPixel(x, y, qRgb(3 * i, (x * 7) & 255, (y / 8) * 20));
  }
  set.fromLibrary = true;
  for (int i : {0, 30, 64}) {
    SCOPED_TRACE(i);
    const QImage want =
        set.images[static_cast<size_t>(i)]
            .scaled(2 * CardWidth, 2 * CardHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(set.Images(2)[static_cast<size_t>(i)], want);
  }
  EXPECT_EQ(set.Images(2)[JokerCode], ScalePixelArt(set.images[JokerCode], 2));
}

// The pixel pictures' smoothing: straight edges stay as they are, a step
// becomes a slope, and at 1 nothing changes.
TEST(ScalePixelArt, SlopesStepsAndKeepsStraightEdges) {
  const QRgb w = 0xffffffff, b = 0xff000000;
  QImage step(4, 4, QImage::Format_RGB32);
  step.fill(w);
  // A square on the left half, and one more pixel making a step.
  for (int y = 0; y < 4; ++y) step.setPixel(0, y, b);
  for (int y = 0; y < 4; ++y) step.setPixel(1, y, b);
  step.setPixel(2, 3, b);
  EXPECT_EQ(ScalePixelArt(step, 1), step);
  const QImage big = ScalePixelArt(step, 4);
  ASSERT_EQ(big.size(), QSize(16, 16));
  // The straight edge between columns 1 and 2, above the step: sharp.
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(big.pixel(7, y), b) << y;
    EXPECT_EQ(big.pixel(8, y), w) << y;
  }
  // In the corner of the step, the empty pixel (2, 2) takes a half of ink
  // towards (1, 3): its lower-left corner is dark, its upper-right white.
  EXPECT_EQ(qRed(big.pixel(8, 11)), 0);
  EXPECT_EQ(qRed(big.pixel(11, 8)), 255);
  EXPECT_EQ(qRed(big.pixel(9, 10)), 0);
  const int edge = qRed(big.pixel(9, 9));
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255) << "the slope's edge is smoothed";
}

// ---------------------------------------------------------------------------
// The window's table at another scale.

// Seats three and deals; the first seat holds the seven of diamonds, so
// that the window's user moves first and its hand is marked.
void Deal(TForm1& form) {
  form.game.ownHandle = "a";
  const char* handles[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) line::ApplyGameLine(form.game, line::Seat(i, 0, handles[i]));
  const auto hands = HandsHolding({{19, 65, 0, 12}, {6}, {32, 45}}, {18, 18, 17});
  line::ApplyGameLine(form.game, DealLine(DeckFromHands(hands)));
  ASSERT_TRUE(WaitShown(form));
}

std::vector<QImage> Shown(TForm1& form) {
  std::vector<QImage> all = {Ui(form).Image1->canvas()};
  for (ImageView* v : form.seats.handImages) all.push_back(v->canvas());
  for (ImageView* v : form.seats.tokenImages) all.push_back(v->canvas());
  all.push_back(Ui(form).Image2->overlay());
  return all;
}

// A change of scale draws what the table and the hands show again, as if
// they had been drawn at that scale all along; back at 1 they are what they
// were. The pass tokens stay pixel pictures.
TEST(Rescaling, TheTableAndHandsAreDrawnAgainAsIfDrawnAtThatScale) {
  auto changed = MakeWindow();
  auto atTwo = MakeWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(changed.get()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(atTwo.get()));
  atTwo->view.SetPixelScale(2);
  Deal(*changed);
  Deal(*atTwo);
  const std::vector<QImage> before = Shown(*changed);
  ASSERT_FALSE(before.back().isNull()) << "the user's hand is marked on the turn";

  changed->view.SetPixelScale(2);
  const std::vector<QImage> after = Shown(*changed), want = Shown(*atTwo);
  ASSERT_EQ(after.size(), want.size());
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i], want[i]);
    const int scale = i >= 1 + MaxSeats && i < 1 + 2 * MaxSeats ? 1 : 2;
    EXPECT_EQ(after[i].size(), before[i].size() * scale);
  }
  EXPECT_EQ(Ui(*changed).Image2->canvas().devicePixelRatio(), 2);

  changed->view.SetPixelScale(1);
  const std::vector<QImage> back = Shown(*changed);
  for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], before[i]) << i;
}

}  // namespace
}  // namespace karune::testing
