/*
 * Decodes BMP files that have a palette and compares the result with Qt's own reader. A small
 * writer turns a few header fields into the bytes of a file; those bytes go both to DecodeBmpFile
 * and to Qt, and the two images are compared pixel by pixel. Damaged or unsupported files must
 * come out as a null image. The last test passes pixel rows straight to DecodeDibPixels, with an
 * index beyond the palette.
 */
#include "table/Dib.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace karune {
namespace {

// A .BMP file written field by field, with a pattern that touches every
// index and the padding at the end of each row.
struct Bmp {
  int headerSize = 40;
  int width = 7, height = 5;
  bool topDown = false;
  int bitCount = 4;
  int colours = 16;  // entries written; biClrUsed says so too
  uint32_t compression = 0;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b;
    const auto put16 = [&](uint32_t v) {
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto put32 = [&](uint32_t v) {
      put16(v & 0xffff);
      put16(v >> 16);
    };
    // Palette entries take three bytes after the 12-byte header and four after the longer ones.
    // With 16 colours the pixels start at 14 + 12 + 48 = 74 or, for a 40-byte header, at 14 + 40 +
    // 64 = 118.
    const int entry = headerSize == 12 ? 3 : 4;
    // Rows are rounded up to whole groups of four bytes: 71 pixels of 4 bits are 284 bits, (284 +
    // 31) / 32 = 9 groups, so 36 bytes of which the pixels fill 35.5.
    const int stride = ((width * bitCount + 31) / 32) * 4;
    const uint32_t pixelAt = 14 + static_cast<uint32_t>(headerSize + colours * entry);
    b.push_back('B');
    b.push_back('M');
    put32(pixelAt + static_cast<uint32_t>(stride * height));
    put32(0);
    put32(pixelAt);
    put32(static_cast<uint32_t>(headerSize));
    // The short header holds 16-bit sizes and has no compression or colour count, so topDown and
    // compression have no effect with it.
    if (headerSize == 12) {
      put16(static_cast<uint32_t>(width));
      put16(static_cast<uint32_t>(height));
      put16(1);
      put16(static_cast<uint32_t>(bitCount));
    } else {
      put32(static_cast<uint32_t>(width));
      // A negative height is how the format says that the top row is stored first.
      put32(static_cast<uint32_t>(topDown ? -height : height));
      put16(1);
      put16(static_cast<uint32_t>(bitCount));
      put32(compression);
      put32(static_cast<uint32_t>(stride * height));
      put32(3779);
      put32(3779);
      put32(static_cast<uint32_t>(colours));
      put32(static_cast<uint32_t>(colours));
      while (b.size() < 14u + static_cast<std::size_t>(headerSize)) b.push_back(0);
    }
    // The casts keep the low eight bits, so larger tables wrap: entry 7 has blue 7 * 37 = 259,
    // stored as 3.
    for (int i = 0; i < colours; ++i) {
      b.push_back(static_cast<uint8_t>(i * 37));        // blue
      b.push_back(static_cast<uint8_t>(255 - i * 11));  // green
      b.push_back(static_cast<uint8_t>(i * 5 + 1));     // red
      if (entry == 4) b.push_back(0);
    }
    // Padding gets the same running pattern as the pixels rather than zeros, so padding read as
    // pixels shows up as wrong colours.
    for (int row = 0; row < height; ++row)
      for (int i = 0; i < stride; ++i) b.push_back(static_cast<uint8_t>(row * 29 + i * 53 + 7));
    return b;
  }
};

QImage WithQt(const std::vector<uint8_t>& bytes) {
  QImage image;
  image.loadFromData(
      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
      "BMP");
  // A failed load stays null through the conversion, and the test asserts against that.
  return image.convertToFormat(QImage::Format_RGB32);
}

struct ReadCase {
  const char* name;
  Bmp bmp;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class DibMatchesQt : public ::testing::TestWithParam<ReadCase> {};

// Qt's own reader is the reference: every pixel must come out the same.
TEST_P(DibMatchesQt, PixelForPixel) {
  const std::vector<uint8_t> bytes = GetParam().bmp.Bytes();
  const QImage ours = DecodeBmpFile(bytes);
  const QImage qt = WithQt(bytes);
  // Two null images would have equal sizes and leave the loops below nothing to compare.
  ASSERT_FALSE(qt.isNull());
  ASSERT_EQ(ours.size(), qt.size());
  ASSERT_EQ(ours.format(), QImage::Format_RGB32);
  for (int y = 0; y < qt.height(); ++y)
    for (int x = 0; x < qt.width(); ++x)
      ASSERT_EQ(ours.pixel(x, y), qt.pixel(x, y)) << x << "," << y;
}

Bmp Make(int headerSize, int width, int height, int bitCount, int colours, bool topDown = false) {
  Bmp b;
  b.headerSize = headerSize;
  b.width = width;
  b.height = height;
  b.bitCount = bitCount;
  b.colours = colours;
  b.topDown = topDown;
  return b;
}

// Every row here ends in padding: 20 pixels of 4 bits fill 10 bytes of 12, and 13 pixels of 1 bit
// fill 13 bits of 32.
INSTANTIATE_TEST_SUITE_P(Files, DibMatchesQt,
                         ::testing::Values(ReadCase{"Sixteen_OddWidth", Make(40, 71, 9, 4, 16)},
                                           ReadCase{"Sixteen_RowOfTwelveBytes",
                                                    Make(40, 20, 5, 4, 16)},
                                           ReadCase{"TwoColours_Padded", Make(40, 13, 6, 1, 2)},
                                           ReadCase{"Byte_Indexes", Make(40, 5, 4, 8, 256)},
                                           ReadCase{"CoreHeader", Make(12, 9, 7, 4, 16)},
                                           ReadCase{"TopDown", Make(40, 10, 6, 4, 16, true)},
                                           ReadCase{"LongerHeader", Make(108, 11, 3, 4, 16)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that would make a reader go past the data, or that are not the kind
// of picture read here, give a null image.
TEST(Dib, RefusedFilesGiveNull) {
  // 40 pixels of 4 bits fill exactly 20 bytes, so the last byte of this 338-byte file holds pixels
  // and dropping it loses picture data, not padding.
  const std::vector<uint8_t> good = Make(40, 40, 11, 4, 16).Bytes();
  ASSERT_FALSE(DecodeBmpFile(good).isNull());

  const std::vector<uint8_t> shortPixels(good.begin(), good.end() - 1);
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[0] = 'X';
  std::vector<uint8_t> offsetPastEnd = good;
  // Bytes 10 to 13 are the pixel offset, low byte first: 118 becomes 65535.
  offsetPastEnd[10] = 0xff;
  offsetPastEnd[11] = 0xff;
  std::vector<uint8_t> headerPastEnd = good;
  headerPastEnd[14] = 0xff;
  headerPastEnd[15] = 0xff;
  std::vector<uint8_t> oddHeader = good;
  oddHeader[14] = 20;
  // The cut leaves 30 of the 64 palette bytes, seven and a half entries.
  const std::vector<uint8_t> cutInPalette(good.begin(), good.begin() + 14 + 40 + 30);
  Bmp compressed = Make(40, 8, 8, 4, 16);
  compressed.compression = 2;
  Bmp trueColour = Make(40, 8, 8, 24, 0);
  Bmp hugeTopDown = Make(40, 8, 8, 4, 16, true);
  std::vector<uint8_t> huge = hugeTopDown.Bytes();
  // Bytes 22 to 25 are the height. INT32_MIN has no positive counterpart in 32 bits, so flipping
  // its sign to get a row count would overflow.
  huge[22] = 0x00;
  huge[23] = 0x00;
  huge[24] = 0x00;
  huge[25] = 0x80;  // height INT32_MIN

  // The last entry keeps 26 bytes: its header claims 40 bytes but has 12.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"short pixels", shortPixels},
      {"wrong magic", wrongMagic},
      {"offset past end", offsetPastEnd},
      {"header past end", headerPastEnd},
      {"odd header", oddHeader},
      {"cut in palette", cutInPalette},
      {"compressed", compressed.Bytes()},
      {"true colour", trueColour.Bytes()},
      {"INT32_MIN height", huge},
      {"empty", {}},
      {"headers only", std::vector<uint8_t>(good.begin(), good.begin() + 26)},
  };
  for (const auto& [name, bytes] : cases) EXPECT_TRUE(DecodeBmpFile(bytes).isNull()) << name;
}

TEST(Dib, IndexPastPaletteIsBlack) {
  const QRgb palette[2] = {qRgb(255, 255, 255), qRgb(10, 20, 30)};
  // The high half of a byte is the left pixel. Two bytes hold the four pixels and two more pad the
  // row.
  const uint8_t pixels[4] = {0x01, 0xf0, 0, 0};  // indexes 0, 1, 15, 0
  const QImage image = DecodeDibPixels(4, 1, false, 4, palette, pixels);
  ASSERT_EQ(image.size(), QSize(4, 1));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(1, 0), qRgb(10, 20, 30));
  EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace karune
