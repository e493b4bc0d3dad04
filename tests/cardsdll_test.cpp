/*
 * Tests the card pictures from the library file to the finished set, along with the built-in
 * bitmaps and the sound files. Colours and pixels come from formulas, which feed both a synthetic
 * library file and the images expected from it, so no real library is needed. The reader must
 * decode that file exactly and refuse damaged variants as a whole, after which the card set must
 * equal the program's own. Further tests check the small images pixel by pixel against the full
 * ones, and the program's own drawings for legibility and difference.
 */
#include "table/Cardsdll.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "table/CardArt.h"
#include "table/Resources.h"

namespace karune {
namespace {

// ------------------------------------------------------------------ fixtures

constexpr uint32_t Offsets[65] = {
    0xC8B0,  0xCD50,  0xD1F0,  0xD690,  0xDB30,  0xDFD0,  0xE470,  0xE910,  0xEDB0,  0xF250,
    0xF6F0,  0x104C0, 0x11290, 0x12060, 0x12510, 0x129C0, 0x12E70, 0x13320, 0x137D0, 0x13C80,
    0x14130, 0x145E0, 0x14A90, 0x14F40, 0x15D10, 0x16AE0, 0x178B0, 0x17D60, 0x18210, 0x186C0,
    0x18B70, 0x19020, 0x194D0, 0x19980, 0x19E30, 0x1A2E0, 0x1A790, 0x1B560, 0x1C330, 0x1D100,
    0x1D5A0, 0x1DA40, 0x1DEE0, 0x1E380, 0x1E820, 0x1ECC0, 0x1F160, 0x1F600, 0x1FAA0, 0x1FF40,
    0x20D10, 0x21AE0, 0xBD70,  0x1800,  0x25D0,  0x33A0,  0x4160,  0x4F50,  0x5D10,  0x6AD0,
    0x78A0,  0x8670,  0x9430,  0xA1F0,  0xAFB0,
};

// A header of 12 bytes is the old core bitmap header with 16-bit sizes and 3-byte palette entries;
// one of 40 bytes is the info header with 32-bit sizes and 4-byte entries.
struct Layout {
  int headerSize;
  int bitCount;
};

// As the gaps between the offsets imply: the pip cards and the first back
// are two-colour (red suits with the long header), courts and the other
// backs sixteen-colour with the short one, except entry 56.
Layout LayoutOf(int entry) {
  if (entry == 56) return {40, 4};
  if (entry == 52) return {12, 1};
  // entry / 13 is the suit and entry % 13 the rank, so ranks 0 to 9 are the pip cards and suits 1
  // and 2 the red ones. Entry 20 is suit 1, rank 7 and gets {40, 1}; entry 23 is rank 10, a court,
  // and falls through to {12, 4}.
  if (entry < 52 && entry % 13 <= 9) return {entry / 13 == 1 || entry / 13 == 2 ? 40 : 12, 1};
  return {12, 4};
}

// The red channel alone separates the 16 indices of one entry, since k * 16 takes 16 different
// values modulo 256. A wrong palette index therefore always shows as a wrong colour.
QRgb PaletteColour(int entry, int k) {
  return qRgb((entry * 3 + k * 16) & 0xff, (k * 37 + entry * 5) & 0xff,
              (200 + k * 11 + entry) & 0xff);
}

// Palette index of pixel x in stored row r (row 0 is the bottom one).
int PixelIndex(int entry, int bitCount, int x, int r) {
  return bitCount == 1 ? ((x * 7 + r * 3 + entry) % 5 < 2 ? 1 : 0) : (x + 2 * r + entry * 3) % 16;
}

QImage Expected(int entry) {
  const Layout l = LayoutOf(entry);
  QImage img(71, 96, QImage::Format_RGB32);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 71; ++x)
      img.setPixel(x, y, PaletteColour(entry, PixelIndex(entry, l.bitCount, x, 95 - y)));
  return img;
}

// Appends v with the lowest byte first. Beyond four bytes it writes zeros instead of shifting,
// because shifting a 32-bit value by 32 or more is undefined; the 16-byte run of zeros in the long
// header depends on this.
void Le(QByteArray& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(static_cast<char>(i < 4 ? (v >> (8 * i)) & 0xff : 0));
}

QByteArray LibraryBitmap(int entry, Layout l) {
  QByteArray b;
  Le(b, static_cast<uint32_t>(l.headerSize), 4);
  if (l.headerSize == 12) {
    Le(b, 71, 2);
    Le(b, 96, 2);
  } else {
    Le(b, 71, 4);
    Le(b, 96, 4);
  }
  Le(b, 1, 2);
  Le(b, static_cast<uint32_t>(l.bitCount), 2);
  const int colours = l.bitCount == 1 ? 2 : 16;
  // Bitmap rows are padded to a multiple of four bytes: 71 pixels at one bit need 9 bytes and take
  // 12, while at four bits they need 36, which is already a multiple.
  const int stride = l.bitCount == 1 ? 12 : 36;
  if (l.headerSize == 40) {
    Le(b, 0, 4);
    Le(b, static_cast<uint32_t>(stride * 96), 4);
    // These are the last four 32-bit fields of the header: two resolutions and two colour counts.
    // A count of zero means the full palette for the bit depth, so all 2 or 16 entries must
    // follow.
    Le(b, 0, 16);
  }
  for (int k = 0; k < colours; ++k) {
    const QRgb c = PaletteColour(entry, k);
    b.append(static_cast<char>(qBlue(c)));
    b.append(static_cast<char>(qGreen(c)));
    b.append(static_cast<char>(qRed(c)));
    if (l.headerSize == 40) b.append('\x5a');  // the reserved byte is not a colour
  }
  for (int r = 0; r < 96; ++r) {
    QByteArray row(stride, '\0');
    for (int x = 0; x < 71; ++x) {
      // The leftmost pixel sits in the highest bits of its byte. At one bit, x = 9 goes to byte 1
      // with a shift of 6; at four bits, an even x takes the high half and an odd x the low half.
      const int i = PixelIndex(entry, l.bitCount, x, r);
      if (l.bitCount == 1)
        row[x / 8] = static_cast<char>(row[x / 8] | (i << (7 - x % 8)));
      else
        row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? i : i << 4));
    }
    b.append(row);
  }
  return b;
}

// A library file with our own bitmaps at the table's offsets. change may
// alter a bitmap before it is placed.
QByteArray LibraryFile(const std::function<void(int, QByteArray&)>& change = {}) {
  // The start size is the offset of entry 51, the bitmap that lies last in the file, so the file
  // grows when that one is placed. The gaps hold 0x33 rather than zero, so bytes read from outside
  // a bitmap do not pass for empty pixels.
  QByteArray file(0x21AE0, '\x33');
  std::vector<std::pair<uint32_t, uint32_t>> used;
  for (int i = 0; i < 65; ++i) {
    QByteArray bmp = LibraryBitmap(i, LayoutOf(i));
    if (change) change(i, bmp);
    const uint32_t at = Offsets[i], end = at + static_cast<uint32_t>(bmp.size());
    // A changed bitmap that outgrew its slot would silently damage its neighbour and make a test
    // fail for the wrong reason. Ranges that merely touch are fine.
    for (const auto& [a, e] : used)
      EXPECT_TRUE(end <= a || at >= e) << "fixture bitmaps overlap at entry " << i;
    used.emplace_back(at, end);
    if (file.size() < static_cast<qsizetype>(end)) file.resize(end, '\x33');
    file.replace(at, bmp.size(), bmp);
  }
  return file;
}

// Each test gets its own temporary directory, which is deleted with the fixture. Write closes the
// file on return, as f goes out of scope, so the data is on disk before the caller hands the path
// to the reader.
class CardFiles : public ::testing::Test {
 protected:
  QString Write(const QString& name, const QByteArray& data) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_EQ(f.write(data), data.size());
    return path;
  }
  QTemporaryDir dir_;
};

// Images of different formats never compare equal, so both sides are converted first and only size
// and pixels decide.
bool SameImage(const QImage& a, const QImage& b) {
  return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// ------------------------------------------------------------------ reader

TEST_F(CardFiles, ReaderDecodesBothHeadersAndBothDepths) {
  std::array<QImage, ImageCount> images;
  ASSERT_TRUE(ReadCardLibrary(Write("CARDS.DLL", LibraryFile()), images));
  std::set<std::pair<int, int>> layoutsSeen;
  for (int i = 0; i < 65; ++i) {
    const Layout l = LayoutOf(i);
    layoutsSeen.insert({l.headerSize, l.bitCount});
    SCOPED_TRACE(testing::Message()
                 << "entry " << i << ", header " << l.headerSize << ", " << l.bitCount << " bit");
    ASSERT_EQ(images[static_cast<std::size_t>(i)].size(), QSize(71, 96));
    EXPECT_EQ(images[static_cast<std::size_t>(i)].format(), QImage::Format_RGB32);
    EXPECT_TRUE(SameImage(images[static_cast<std::size_t>(i)], Expected(i)));
  }
  // The four are both headers at both depths. Entry 56 is the only long sixteen-colour one, so the
  // count would drop to three without it.
  EXPECT_EQ(layoutsSeen.size(), 4u);
  EXPECT_TRUE(images[65].isNull()) << "the joker is not the library's";
}

TEST_F(CardFiles, FirstStoredRowIsTheBottomOne) {
  std::array<QImage, ImageCount> images;
  // Entry 0 two-colour, entry 56 sixteen-colour: a top and a bottom band.
  auto bands = [](int i, QByteArray& bmp) {
    const Layout l = LayoutOf(i);
    const int stride = l.bitCount == 1 ? 12 : 36;
    // Counting back from the end finds the pixels behind either header and palette: 1170 - 1152 =
    // 18 for entry 0, and 3560 - 3456 = 104 for entry 56.
    const int pixels = bmp.size() - stride * 96;
    for (int r = 0; r < 96; ++r)
      for (int x = 0; x < stride; ++x)
        bmp[pixels + r * stride + x] = r < 48 ? (l.bitCount == 1 ? '\xff' : '\x55') : '\0';
  };
  ASSERT_TRUE(ReadCardLibrary(Write("CARDS.DLL", LibraryFile(bands)), images));
  // The first 48 stored rows are filled with 0xff, index 1 for every pixel, or 0x55, index 5 in
  // both halves of a byte. They must appear at the bottom, y = 95, and the zero rows at the top.
  EXPECT_EQ(images[0].pixel(10, 95), PaletteColour(0, 1));
  EXPECT_EQ(images[0].pixel(10, 0), PaletteColour(0, 0));
  EXPECT_EQ(images[56].pixel(10, 95), PaletteColour(56, 5));
  EXPECT_EQ(images[56].pixel(10, 0), PaletteColour(56, 0));
}

struct BadFile {
  const char* what;
  std::function<QByteArray()> bytes;
};

class RefusedFiles : public CardFiles, public ::testing::WithParamInterface<BadFile> {};

// A refusal must be all or nothing: even when a single entry is bad and the others decode, no
// image may be handed over. Slot 3 is filled beforehand, and its cache key shows whether it was
// replaced; the other slots must stay null.
TEST_P(RefusedFiles, GiveFalseLeaveImagesAndFallBackToOwnSet) {
  const QString path = Write("CARDS.DLL", GetParam().bytes());
  std::array<QImage, ImageCount> images;
  images[3] = QImage(5, 5, QImage::Format_RGB32);
  images[3].fill(Qt::red);
  const qint64 key = images[3].cacheKey();
  EXPECT_FALSE(ReadCardLibrary(path, images));
  EXPECT_EQ(images[3].cacheKey(), key);
  for (int i = 0; i < ImageCount; ++i)
    if (i != 3) {
      EXPECT_TRUE(images[static_cast<std::size_t>(i)].isNull()) << i;
    }

  const CardsDLL cards(path, 1);
  const CardsDLL own(QString(), 1);
  EXPECT_FALSE(cards.fromLibrary);
  for (int i = 0; i < ImageCount; ++i)
    EXPECT_EQ(cards.images[static_cast<std::size_t>(i)], own.images[static_cast<std::size_t>(i)])
        << i;
}

QByteArray Truncated(qsizetype size) {
  return LibraryFile().left(size);
}

// At 0x22900 bytes this is longer than a complete fixture file, which ends at 0x2289C, so the
// refusal has to come from the contents and not from the length. The fixed seed makes the bytes
// the same on each run.
QByteArray RandomBytes() {
  QByteArray b(0x22900, '\0');
  uint32_t s = 12345;
  for (auto& c : b) {
    s = s * 1103515245u + 12345u;
    c = static_cast<char>(s >> 23);
  }
  return b;
}

// A fixture file with one field of one bitmap's header changed.
QByteArray Patched(int entry, int at, uint32_t value, int bytes) {
  return LibraryFile([=](int i, QByteArray& bmp) {
    if (i != entry) return;
    for (int k = 0; k < bytes; ++k) bmp[at + k] = static_cast<char>((value >> (8 * k)) & 0xff);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Reader, RefusedFiles,
    ::testing::Values(
        BadFile{"empty", [] { return QByteArray(); }},
        BadFile{"cut inside the first bitmap read (entry 0)",
                [] { return Truncated(0xC8B0 + 30); }},
        BadFile{"cut inside the last bitmap's pixels", [] { return Truncated(0x21AE0 + 1000); }},
        BadFile{"one byte short", [] { return Truncated(0x21AE0 + 12 + 48 + 3456 - 1); }},
        BadFile{"random bytes", RandomBytes},
        BadFile{"header size neither 12 nor 40", [] { return Patched(5, 0, 0x7fffffff, 4); }},
        BadFile{"a foreign width", [] { return Patched(20, 4, 640, 4); }},
        BadFile{"a foreign height", [] { return Patched(3, 6, 480, 2); }},
        BadFile{"eight bits a pixel", [] { return Patched(60, 10, 8, 2); }},
        BadFile{"two planes", [] { return Patched(30, 12, 2, 2); }},
        BadFile{"compressed", [] { return Patched(56, 16, 2, 4); }},
        BadFile{"entry 56 with the short header",
                [] {
                  // This bitmap is well formed in itself; it is wrong only because entry 56 is
                  // expected to have the long header. The reader must compare with the layout of
                  // the entry, not just accept any valid header.
                  return LibraryFile([](int i, QByteArray& bmp) {
                    if (i == 56) bmp = LibraryBitmap(56, {12, 4});
                  });
                }},
        // Cut to its slot: the reader must refuse it at the header.
        BadFile{"a long sixteen-colour header where the short one belongs",
                [] {
                  // Uncut, the bitmap takes 40 + 64 + 3456 = 3560 bytes, but the slot of entry 60
                  // has only 3536, so it would run into entry 61 and trip the overlap check in
                  // LibraryFile.
                  return LibraryFile([](int i, QByteArray& bmp) {
                    if (i == 60) bmp = LibraryBitmap(60, {40, 4}).left(3500);
                  });
                }}),
    [](const auto& info) {
      // Test names may not contain spaces or punctuation, so those become underscores. The
      // descriptions must still differ after that, since duplicate names are rejected. The cast
      // matters because isalnum is undefined for negative char values.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(CardFiles, MissingFileOrDirectoryGivesFalse) {
  std::array<QImage, ImageCount> images;
  EXPECT_FALSE(ReadCardLibrary(dir_.filePath("none.dll"), images));
  EXPECT_FALSE(ReadCardLibrary(dir_.path(), images));
  EXPECT_FALSE(ReadCardLibrary(QString(), images));
  EXPECT_FALSE(CardsDLL(dir_.filePath("none.dll"), 1).fromLibrary);
}

TEST_F(CardFiles, LibraryFacesAndBacksWithOwnJoker) {
  const QString path = Write("CARDS.DLL", LibraryFile());
  const CardsDLL cards(path, 1);
  EXPECT_TRUE(cards.fromLibrary);
  for (int i = 0; i < 65; ++i)
    EXPECT_TRUE(SameImage(cards.images[static_cast<std::size_t>(i)], Expected(i))) << i;
  EXPECT_TRUE(SameImage(cards.images[65], ProgramBitmap("JOKER")));
}

// Puts KARUNE_CARDS back after each test, so that a changed value does not leak into later ones.
// had_ is kept apart from the value because qgetenv returns an empty array both for an unset
// variable and for an empty one.
class Environment : public CardFiles {
 protected:
  void SetUp() override {
    had_ = qEnvironmentVariableIsSet("KARUNE_CARDS");
    old_ = qgetenv("KARUNE_CARDS");
  }
  void TearDown() override {
    if (had_)
      qputenv("KARUNE_CARDS", old_);
    else
      qunsetenv("KARUNE_CARDS");
  }
  bool had_ = false;
  QByteArray old_;
};

TEST_F(Environment, KaruneCardsNamesTheLibrary) {
  qputenv("KARUNE_CARDS", Write("elsewhere.dll", LibraryFile()).toLocal8Bit());
  EXPECT_TRUE(CardsDLL().fromLibrary);
  qputenv("KARUNE_CARDS", dir_.filePath("missing.dll").toLocal8Bit());
  EXPECT_FALSE(CardsDLL().fromLibrary);
  qunsetenv("KARUNE_CARDS");
  EXPECT_FALSE(CardsDLL().fromLibrary) << "no application, so no directory beside it";
}

// ------------------------------------------------------------------ small images

// Where each small pixel comes from in the full image, or nothing (white).
std::optional<QPoint> SmallSource(int index, int x, int y) {
  if (y < 1 || y > 32) return std::nullopt;
  if (index < 52) {
    if (x >= 1 && x <= 10) return QPoint(x + 1, y + 1);
    if (x >= 13 && x <= 22) return QPoint(x + 46, y + 62);
    return std::nullopt;
  }
  if (x >= 1 && x <= 22) return QPoint(x + 22, y + 30);
  return std::nullopt;
}

void ExpectSmallCutExactly(const CardsDLL& cards) {
  for (int i = 0; i < ImageCount; ++i) {
    const QImage& full = cards.images[static_cast<std::size_t>(i)];
    const QImage& small = cards.smallImages[static_cast<std::size_t>(i)];
    // Size and format are asserted first because the pixel reads below rely on them. Differences
    // are counted, so a bad image gives one failure and not one for each of its 816 pixels.
    ASSERT_EQ(small.size(), QSize(24, 34)) << i;
    ASSERT_EQ(small.format(), QImage::Format_RGB32) << i;
    int wrong = 0;
    for (int y = 0; y < 34; ++y)
      for (int x = 0; x < 24; ++x) {
        const auto from = SmallSource(i, x, y);
        const QRgb want = from ? full.pixel(*from) : 0xffffffff;
        if (small.pixel(x, y) != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "image " << i;
  }
}

TEST_F(CardFiles, SmallImagesAreExactCopiesOfLibraryImages) {
  // The fixture's pixels differ everywhere, so a shifted copy shows.
  ExpectSmallCutExactly(CardsDLL(Write("CARDS.DLL", LibraryFile()), 1));
}

// ------------------------------------------------------------------ the own set

class OwnSet : public ::testing::Test {
 protected:
  // The set is built once with seed 7 and shared by the whole suite, so tests must only read it; a
  // change made by one would reach those that run later.
  static void SetUpTestSuite() { cards_ = new CardsDLL(QString(), 7); }
  static void TearDownTestSuite() {
    delete cards_;
    cards_ = nullptr;
  }
  static const QImage& Image(int i) { return cards_->images[static_cast<std::size_t>(i)]; }
  static const QImage& Small(int i) { return cards_->smallImages[static_cast<std::size_t>(i)]; }
  static CardsDLL* cards_;
};
CardsDLL* OwnSet::cards_ = nullptr;

TEST_F(OwnSet, FieldsAfterConstruction) {
  EXPECT_FALSE(cards_->fromLibrary);
  EXPECT_EQ(cards_->backIndex, 53);
  EXPECT_EQ(cards_->jokerCode, 65);
  ASSERT_EQ(cards_->deck.count, 53);
  std::set<int> codes;
  for (int i = 0; i < 53; ++i) codes.insert(cards_->deck[i].card);
  std::set<int> want;
  for (int c = 0; c < 52; ++c) want.insert(c);
  want.insert(65);
  // With 53 cards and 53 different codes wanted, equal sets also rule out duplicates.
  EXPECT_EQ(codes, want);
  // Shuffled once, with the generator the deck keeps for the next games.
  const DeckSource same(7);
  for (int i = 0; i < 53; ++i) EXPECT_EQ(cards_->deck[i].card, same.deck[i].card) << i;
  // Equal states show that construction used the same number of draws as a DeckSource with that
  // seed, so the next shuffle would match as well.
  EXPECT_EQ(cards_->deckSource.random.state(), same.random.state());
  // Comparing addresses proves that deck is another name for the deck inside deckSource; a copy
  // with equal cards would fail.
  EXPECT_EQ(&cards_->deck, &cards_->deckSource.deck);
}

TEST_F(OwnSet, EveryImageHasItsSizeAndFormat) {
  for (int i = 0; i < ImageCount; ++i) {
    EXPECT_EQ(Image(i).size(), QSize(71, 96)) << i;
    EXPECT_EQ(Image(i).format(), QImage::Format_RGB32) << i;
  }
}

TEST_F(OwnSet, SmallImagesAreExactCopies) {
  ExpectSmallCutExactly(*cards_);
}

TEST_F(OwnSet, FacesBacksAndTheirSmallImagesAllDiffer) {
  struct Group {
    const char* what;
    int first, last;
  };
  // Each image becomes a byte string in a set, so two identical pictures collapse into one and the
  // set ends up smaller than the group. The joker, 65, belongs to neither group.
  for (const Group g : {Group{"faces", 0, 51}, Group{"backs", 52, 64}}) {
    QSet<QByteArray> full, small;
    for (int i = g.first; i <= g.last; ++i) {
      full.insert(
          QByteArray(reinterpret_cast<const char*>(Image(i).constBits()), Image(i).sizeInBytes()));
      small.insert(
          QByteArray(reinterpret_cast<const char*>(Small(i).constBits()), Small(i).sizeInBytes()));
    }
    const auto n = static_cast<qsizetype>(g.last - g.first + 1);
    EXPECT_EQ(full.size(), n) << g.what;
    EXPECT_EQ(small.size(), n) << g.what
                               << ": small images must tell every card apart on the table";
  }
}

// The two ink tests cannot both hold, as one needs red above 150 and the other below 100. White
// and the paler shades between ink and paper count as neither.
bool IsRedInk(QRgb c) {
  return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}
bool IsDarkInk(QRgb c) {
  return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100;
}

TEST_F(OwnSet, FaceIndexIsInkedInSuitColourAndTurnedRoundBelow) {
  for (int code = 0; code < 52; ++code) {
    SCOPED_TRACE(code);
    const QImage& card = Image(code);
    const bool red = code / 13 == 1 || code / 13 == 2;
    int suitInk = 0, otherInk = 0, mismatched = 0;
    // This is the region SmallSource copies into the left strip. Turning (x, y) into (70 - x, 96 -
    // y) maps it onto the right strip: (2, 2) goes to (68, 94) and (11, 33) to (59, 63).
    for (int y = 2; y < 34; ++y)
      for (int x = 2; x < 12; ++x) {
        const QRgb c = card.pixel(x, y);
        if (red ? IsRedInk(c) : IsDarkInk(c)) ++suitInk;
        if (red ? IsDarkInk(c) : IsRedInk(c)) ++otherInk;
        if (card.pixel(70 - x, 96 - y) != c) ++mismatched;
      }
    EXPECT_GT(suitInk, 40) << "rank and suit need ink";
    EXPECT_EQ(otherInk, 0);
    EXPECT_EQ(mismatched, 0) << "bottom-right index is the top-left one upside down";
  }
}

TEST_F(OwnSet, FaceIndexFitsInsideTheCutRegion) {
  // Ink touching the region's edge would be cut off in the small image.
  for (int code = 0; code < 52; ++code) {
    const QImage& card = Image(code);
    // Columns 1 and 12 and rows 1 and 34 form the frame just outside the cut region of columns 2
    // to 11 and rows 2 to 33.
    for (int y = 1; y <= 34; ++y) {
      EXPECT_EQ(card.pixel(1, y), 0xffffffffu) << code << " y " << y;
      EXPECT_EQ(card.pixel(12, y), 0xffffffffu) << code << " y " << y;
    }
    for (int x = 1; x <= 12; ++x) {
      EXPECT_EQ(card.pixel(x, 1), 0xffffffffu) << code << " x " << x;
      EXPECT_EQ(card.pixel(x, 34), 0xffffffffu) << code << " x " << x;
    }
  }
}

TEST_F(OwnSet, FacesAreWhiteCardsAndBacksArePatterned) {
  for (int i = 0; i < 65; ++i) {
    const QImage& card = Image(i);
    EXPECT_EQ(card.pixel(0, 48), 0xffffffffu) << i;
    EXPECT_EQ(card.pixel(35, 1), 0xffffffffu) << i;
    std::set<QRgb> middle;
    // These are exactly the pixels SmallSource takes for a back, so a pattern found here also
    // appears in the small image.
    for (int y = 31; y < 63; ++y)
      for (int x = 23; x < 45; ++x) middle.insert(card.pixel(x, y));
    if (i >= 52) {
      EXPECT_GE(middle.size(), 2u) << "back " << i << " has a pattern where the small back is cut";
    }
  }
}

// Not a check: writes every picture to a PNG for a person to look at when
// KARUNE_CARD_SHEET names the file.
TEST_F(OwnSet, WriteSheetForViewing) {
  const QString path = qEnvironmentVariable("KARUNE_CARD_SHEET");
  if (path.isEmpty()) GTEST_SKIP() << "set KARUNE_CARD_SHEET to a PNG path";
  // An unset, non-numeric or non-positive scale falls back to 1.
  const int scale = qEnvironmentVariableIntValue("KARUNE_CARD_SHEET_SCALE") > 0
                        ? qEnvironmentVariableIntValue("KARUNE_CARD_SHEET_SCALE")
                        : 1;
  // Large pictures stand 13 to a row in cells of 75 by 100, and 66 of them need six rows. Small
  // ones stand 33 to a row in cells of 29 by 38, which needs two.
  QImage sheet(13 * 75 + 4, 6 * 100 + 2 * 38 + 8, QImage::Format_RGB32);
  sheet.fill(QColor(0, 128, 0));
  QPainter p(&sheet);
  for (int i = 0; i < ImageCount; ++i) p.drawImage(4 + (i % 13) * 75, 4 + (i / 13) * 100, Image(i));
  for (int i = 0; i < ImageCount; ++i)
    p.drawImage(4 + (i % 33) * 29, 4 + 6 * 100 + (i / 33) * 38, Small(i));
  // The painter has to finish before the sheet is scaled and saved.
  p.end();
  ASSERT_TRUE(sheet.scaled(sheet.size() * scale).save(path));
}

// ------------------------------------------------------------------ resources

struct BitmapSize {
  const char* name;
  int width, height;
};

class ProgramBitmaps : public ::testing::TestWithParam<BitmapSize> {};

TEST_P(ProgramBitmaps, SizeSixteenColoursOnWhite) {
  const BitmapSize b = GetParam();
  const QImage img = ProgramBitmap(b.name);
  ASSERT_EQ(img.size(), QSize(b.width, b.height));
  std::set<QRgb> colours;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) colours.insert(img.pixel(x, y) | 0xff000000u);
  EXPECT_LE(colours.size(), 16u);
  EXPECT_GE(colours.size(), 3u) << "a picture, not a blank";
  for (const QPoint corner : {QPoint(0, 0), QPoint(b.width - 1, 0), QPoint(0, b.height - 1),
                              QPoint(b.width - 1, b.height - 1)})
    EXPECT_EQ(img.pixel(corner) | 0xff000000u, 0xffffffffu)
        << "the window shows exact white as transparent";

  // Built in as a real sixteen-colour bitmap.
  QFile raw(QStringLiteral(":/bitmaps/") + b.name);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray head = raw.read(30);
  ASSERT_EQ(head.size(), 30);
  EXPECT_EQ(head.left(2), "BM");
  EXPECT_EQ(head[28], 4);
}

INSTANTIATE_TEST_SUITE_P(Resources, ProgramBitmaps,
                         ::testing::Values(BitmapSize{"JOKER", 71, 96}, BitmapSize{"MATCH", 40, 11},
                                           BitmapSize{"MATCHS", 20, 5}, BitmapSize{"FIRE", 40, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// Names must match in case as well: JOKER exists, joker does not.
TEST(ProgramBitmap, UnknownNameIsNull) {
  EXPECT_TRUE(ProgramBitmap("CARDS").isNull());
  EXPECT_TRUE(ProgramBitmap("joker").isNull());
}

TEST_F(OwnSet, JokerImageIsTheProgramBitmap) {
  EXPECT_TRUE(SameImage(Image(65), ProgramBitmap("JOKER")));
}

// ------------------------------------------------------------------ sounds

class WaveFiles : public ::testing::TestWithParam<const char*> {};

// Each byte goes through uint8_t so that values from 0x80 up are not sign-extended. The top byte
// is widened to uint32_t before its shift, as shifting it by 24 in a signed int could overflow.
uint32_t U32(const QByteArray& b, int at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint32_t U16(const QByteArray& b, int at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

TEST_P(WaveFiles, ShortPcm16MonoRiffWave) {
  QFile f(QStringLiteral(KARUNE_WAV_DIR "/") + GetParam());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
  const QByteArray b = f.readAll();
  ASSERT_GE(b.size(), 44);
  EXPECT_EQ(b.left(4), "RIFF");
  // The RIFF size leaves out the 8 bytes of its own tag and length field.
  EXPECT_EQ(U32(b, 4), static_cast<uint32_t>(b.size() - 8));
  EXPECT_EQ(b.mid(8, 4), "WAVE");
  EXPECT_EQ(b.mid(12, 4), "fmt ");
  EXPECT_EQ(U32(b, 16), 16u);
  EXPECT_EQ(U16(b, 20), 1u) << "PCM";
  EXPECT_EQ(U16(b, 22), 1u) << "mono";
  const uint32_t rate = U32(b, 24);
  EXPECT_GE(rate, 8000u);
  // One channel of 16 bits makes 2 bytes per sample frame, so the byte rate is twice the sample
  // rate and the block size is 2.
  EXPECT_EQ(U32(b, 28), rate * 2);
  EXPECT_EQ(U16(b, 32), 2u);
  EXPECT_EQ(U16(b, 34), 16u);
  EXPECT_EQ(b.mid(36, 4), "data");
  const uint32_t data = U32(b, 40);
  // Requiring the data to fill everything after byte 44 rules out extra chunks, which keeps the
  // fixed offsets used here valid.
  EXPECT_EQ(data, static_cast<uint32_t>(b.size() - 44));
  const double seconds = data / 2.0 / rate;
  EXPECT_GT(seconds, 0.1);
  EXPECT_LT(seconds, 1.0);
  int peak = 0;
  // The cast to int16_t restores the sign, and abs then works on an int, so -32768 gives 32768
  // without overflow and fails the clipping check.
  for (int i = 44; i + 1 < b.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(U16(b, i))));
  EXPECT_GT(peak, 3000) << "audible";
  EXPECT_LT(peak, 32767) << "not clipped";
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, WaveFiles, ::testing::Values("CAUTION.WAV", "FIRE.WAV"), [](const auto& info) {
      // The extension is cut off because a dot is not allowed in a test name.
      return std::string(info.param).substr(0, std::string(info.param).find('.'));
    });

}  // namespace
}  // namespace karune
