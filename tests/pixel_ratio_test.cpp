// The table drawn at the screen's pixel ratio: at 1 exactly as before, at 2
// with twice the pixels each way and sharp pictures, hit tests unchanged.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <memory>
#include <string>

#include "table/Cardsdll.h"
#include "table/Drawing.h"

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

}  // namespace
}  // namespace karune::testing
