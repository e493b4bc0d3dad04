/*
 * Builds the 66 card pictures at start-up and hands out larger sets for denser screens. The
 * constructor tries the library file first: ReadCardLibrary walks the offset table, and ReadBitmap
 * checks one header and passes palette and pixels to the DIB decoder. If one bitmap fails, the
 * whole own set is drawn instead. The joker comes from the program's resources in both cases, and
 * the small images are cut last because they copy from the full ones. Images and SmallImages share
 * At, which builds an enlarged set on the first request.
 */
#include "Cardsdll.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <span>

#include "CardArt.h"
#include "Dib.h"
#include "Resources.h"

namespace karune {
namespace {

// The one sixteen-colour bitmap stored with the long header.
constexpr int LongHeaderEntry = 56;

constexpr int CoreHeaderSize = 12, InfoHeaderSize = 40;
// Rows are padded to 4 bytes: 71 pixels of 1 bit take 3 words, or 12 bytes, and 71 pixels of 4
// bits (284 bits) take 9 words, or 36 bytes.
constexpr int MonoPixelBytes = 96 * 12, ColourPixelBytes = 96 * 36;

uint32_t Le16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class BitmapFile {
 public:
  explicit BitmapFile(const QString& path) : file_(path) {}
  bool Open() { return file_.open(QIODevice::ReadOnly); }
  // QFile can accept a position past the end, so the size is compared first and a short file fails
  // here.
  bool Seek(uint32_t offset) { return offset < file_.size() && file_.seek(offset); }
  bool Read(void* buf, qint64 n) { return file_.read(static_cast<char*>(buf), n) == n; }

 private:
  QFile file_;
};

// Reads the palette in the entry size of the header: 3 bytes after the short
// one, 4 after the long one.
bool ReadPalette(BitmapFile& f, int headerSize, std::span<QRgb> out) {
  const std::size_t entry = headerSize == InfoHeaderSize ? 4 : 3;
  uint8_t raw[16 * 4];
  if (!f.Read(raw, static_cast<qint64>(out.size() * entry))) return false;
  DecodeDibPalette(std::span<const uint8_t>(raw, out.size() * entry), entry, out);
  return true;
}

// The header lies straight at the offset, with no BMP file header before it. image is assigned in
// the last step, so an earlier failure leaves it as it was.
bool ReadBitmap(BitmapFile& f, int entry, QImage& image) {
  uint8_t head[InfoHeaderSize];
  if (!f.Seek(CardLibraryOffsets[static_cast<std::size_t>(entry)]) || !f.Read(head, 4))
    return false;
  const uint32_t headerSize = Le32(head);
  // Has to come before the next read: head holds 40 bytes, and both accepted sizes, 12 and 40, fit
  // in it.
  if (headerSize != CoreHeaderSize && headerSize != InfoHeaderSize) return false;
  if (!f.Read(head + 4, static_cast<qint64>(headerSize) - 4)) return false;
  int32_t width, height;
  uint32_t planes, bitCount;
  if (headerSize == CoreHeaderSize) {
    width = static_cast<int32_t>(Le16(head + 4));
    height = static_cast<int32_t>(Le16(head + 6));
    planes = Le16(head + 8);
    bitCount = Le16(head + 10);
  } else {
    width = static_cast<int32_t>(Le32(head + 4));
    height = static_cast<int32_t>(Le32(head + 8));
    planes = Le16(head + 12);
    bitCount = Le16(head + 14);
    if (Le32(head + 16) != 0) return false;  // compressed: not a card bitmap
  }
  // The pixels are read as 96 rows of a 71-pixel card, bottom row first.
  if (width != 71 || height != 96 || planes != 1) return false;

  QRgb palette[16];
  uint8_t pixels[ColourPixelBytes];
  int colours, pixelBytes;
  if (bitCount == 1) {
    colours = 2;
    pixelBytes = MonoPixelBytes;
  } else if (bitCount == 4) {
    // The table knows which header each one has; a file that disagrees is
    // another build, whose pixels would be misread.
    const uint32_t expected = entry == LongHeaderEntry ? InfoHeaderSize : CoreHeaderSize;
    if (headerSize != expected) return false;
    colours = 16;
    pixelBytes = ColourPixelBytes;
  } else {
    return false;
  }
  const std::span<QRgb> used(palette, static_cast<std::size_t>(colours));
  if (!ReadPalette(f, static_cast<int>(headerSize), used) || !f.Read(pixels, pixelBytes))
    return false;
  image = DecodeDibPixels(CardWidth, CardHeight, false, static_cast<int>(bitCount), used,
                          std::span<const uint8_t>(pixels, static_cast<std::size_t>(pixelBytes)));
  return !image.isNull();
}

// KARUNE_CARDS wins over the file beside the executable. applicationDirPath needs an application
// object; without one the path is empty, ReadCardLibrary returns false and the own set is drawn.
QString DefaultLibraryPath() {
  const QByteArray env = qgetenv("KARUNE_CARDS");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  if (QCoreApplication::instance())
    return QCoreApplication::applicationDirPath() + QStringLiteral("/CARDS.DLL");
  return {};
}

// In card pixels of scale x scale pixels each.
void CopyRect(const QImage& from, int fx, int fy, int w, int h, QImage& to, int tx, int ty,
              int scale) {
  // Both images must have 4-byte pixels and hold the whole rectangle, since nothing is clipped
  // here. At scale 2 a 10 x 32 piece is 64 rows of 80 bytes.
  for (int y = 0; y < h * scale; ++y)
    std::memcpy(to.scanLine(ty * scale + y) + tx * scale * 4,
                from.constScanLine(fy * scale + y) + fx * scale * 4,
                static_cast<std::size_t>(w * scale) * 4);
}

// Small images are pixel copies, never scaled: a face shows its two corner
// indexes side by side, a back or the joker a patch from its middle.
QImage CutSmall(const QImage& full, int index, int scale) {
  QImage small(SmallWidth * scale, SmallHeight * scale, QImage::Format_RGB32);
  if (scale != 1) small.setDevicePixelRatio(scale);
  small.fill(0xffffffff);
  if (index < CardCount) {
    CopyRect(full, 2, 2, 10, 32, small, 1, 1, scale);
    CopyRect(full, 59, 63, 10, 32, small, 13, 1, scale);
  } else {
    CopyRect(full, 23, 31, 22, 32, small, 1, 1, scale);
  }
  return small;
}

}  // namespace

bool ReadCardLibrary(const QString& path, std::array<QImage, ImageCount>& images) {
  if (path.isEmpty()) return false;
  BitmapFile file(path);
  if (!file.Open()) return false;
  // Collected here first, so that a failure at, say, bitmap 40 has not yet replaced any of the
  // caller's images.
  std::array<QImage, LibraryBitmapCount> read;
  for (int i = 0; i < LibraryBitmapCount; ++i)
    if (!ReadBitmap(file, i, read[static_cast<std::size_t>(i)])) return false;
  for (int i = 0; i < LibraryBitmapCount; ++i)
    images[static_cast<std::size_t>(i)] = std::move(read[static_cast<std::size_t>(i)]);
  return true;
}

CardsDLL::CardsDLL() : CardsDLL(DefaultLibraryPath(), static_cast<uint32_t>(std::time(nullptr))) {}

CardsDLL::CardsDLL(const QString& libraryPath, uint32_t seed) : deckSource(seed) {
  fromLibrary = ReadCardLibrary(libraryPath, images);
  if (!fromLibrary) DrawOwnSet(std::span<QImage, OwnArtCount>(images.data(), OwnArtCount));
  QImage joker = ProgramBitmap(QStringLiteral("JOKER"));
  // The joker's slot must hold a card-sized picture, since CutSmall copies from it unchecked; a
  // null image or one of another size is replaced by a blank white card.
  if (joker.size() == QSize(CardWidth, CardHeight)) {
    images[JokerCode] = joker.convertToFormat(QImage::Format_RGB32);
  } else {
    images[JokerCode] = QImage(CardWidth, CardHeight, QImage::Format_RGB32);
    images[JokerCode].fill(0xffffffff);
  }
  for (int i = 0; i < ImageCount; ++i)
    smallImages[static_cast<std::size_t>(i)] = CutSmall(images[static_cast<std::size_t>(i)], i, 1);
}

// Null means that the scale-1 arrays serve. scaled_ has nine slots, so the clamped scale, 2 to 8,
// is itself the index. The cache is filled inside a const method without a lock, so calls must not
// overlap between threads. A stored set is not replaced, so references to it last as long as this
// object.
const CardsDLL::Scaled* CardsDLL::At(int scale) const {
  if (scale <= 1) return nullptr;
  scale = std::min(scale, MaxPictureScale);
  std::unique_ptr<Scaled>& kept = scaled_[static_cast<std::size_t>(scale)];
  if (kept) return kept.get();
  auto made = std::make_unique<Scaled>();
  if (fromLibrary) {
    for (int i = 0; i < LibraryBitmapCount; ++i) {
      QImage& to = made->images[static_cast<std::size_t>(i)];
      // Smooth scaling may return another pixel format, while CutSmall counts on 4-byte pixels,
      // hence the conversion. At scale 2 a picture is 142 x 192.
      to = images[static_cast<std::size_t>(i)]
               .scaled(CardWidth * scale, CardHeight * scale, Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation)
               .convertToFormat(QImage::Format_RGB32);
      to.setDevicePixelRatio(scale);
    }
  } else {
    DrawOwnSet(std::span<QImage, OwnArtCount>(made->images.data(), OwnArtCount), scale);
  }
  made->images[JokerCode] = ScalePixelArt(images[JokerCode], scale);
  for (int i = 0; i < ImageCount; ++i)
    made->smallImages[static_cast<std::size_t>(i)] =
        CutSmall(made->images[static_cast<std::size_t>(i)], i, scale);
  kept = std::move(made);
  return kept.get();
}

const std::array<QImage, ImageCount>& CardsDLL::Images(int scale) const {
  const Scaled* s = At(scale);
  return s ? s->images : images;
}

const std::array<QImage, ImageCount>& CardsDLL::SmallImages(int scale) const {
  const Scaled* s = At(scale);
  return s ? s->smallImages : smallImages;
}

}  // namespace karune
