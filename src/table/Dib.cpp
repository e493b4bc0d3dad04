/*
 * Turns uncompressed Windows palette bitmaps held in memory into RGB32 images. DecodeBmpFile
 * checks the headers and then uses DecodeDibPalette and DecodeDibPixels, which also serve callers
 * that parse a header themselves. Refused input gives a null image. DecodeDibPalette checks
 * nothing and relies on its caller for enough bytes.
 */
#include "Dib.h"

#include <algorithm>
#include <cstdlib>

namespace karune {
namespace {

uint32_t Le16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
// The top byte is made unsigned before the shift, since 0x80 or more moved up by 24 does not fit a
// signed int.
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr int kMaxSide = 1 << 14;  // far beyond any picture of ours; keeps sizes in int
constexpr std::size_t kFileHeader = 14, kCoreHeader = 12, kInfoHeader = 40;

}  // namespace

QImage DecodeDibPixels(int width, int height, bool topDown, int bitCount,
                       std::span<const QRgb> palette, std::span<const uint8_t> pixels) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
  if (bitCount != 1 && bitCount != 4 && bitCount != 8) return {};
  const std::size_t stride =
      ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
  if (pixels.size() < stride * static_cast<std::size_t>(height)) return {};
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  const int perByte = 8 / bitCount;
  const unsigned mask = (1u << bitCount) - 1;
  for (int row = 0; row < height; ++row) {
    const uint8_t* in = pixels.data() + stride * static_cast<std::size_t>(row);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(topDown ? row : height - 1 - row));
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel sits in the highest bits: at 4 bits a pixel, x = 0 shifts by 4 and x =
      // 1 by 0.
      const int shift = 8 - bitCount * (x % perByte + 1);
      const unsigned index = (in[x / perByte] >> shift) & mask;
      out[x] = index < palette.size() ? (palette[index] | 0xff000000u) : 0xff000000u;
    }
  }
  return image;
}

void DecodeDibPalette(std::span<const uint8_t> entries, std::size_t entrySize,
                      std::span<QRgb> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const uint8_t* e = entries.data() + i * entrySize;
    out[i] = qRgb(e[2], e[1], e[0]);
  }
}

QImage DecodeBmpFile(std::span<const uint8_t> file) {
  if (file.size() < kFileHeader + kCoreHeader || file[0] != 'B' || file[1] != 'M') return {};
  const uint32_t pixelOffset = Le32(file.data() + 10);
  const uint8_t* h = file.data() + kFileHeader;
  const uint32_t headerSize = Le32(h);
  if (headerSize != kCoreHeader && headerSize < kInfoHeader) return {};
  // After this the header fields read below lie inside the file, and the later subtraction of
  // paletteAt from file.size() cannot wrap.
  if (headerSize > file.size() - kFileHeader) return {};
  int width, height, bitCount;
  bool topDown = false;
  std::size_t entrySize, colours;
  if (headerSize == kCoreHeader) {
    width = static_cast<int>(Le16(h + 4));
    height = static_cast<int>(Le16(h + 6));
    if (Le16(h + 8) != 1) return {};
    bitCount = static_cast<int>(Le16(h + 10));
    entrySize = 3;
    // bitCount is still unchecked here, so the exponent is capped to keep the shift in range.
    colours = std::size_t{1} << std::min(bitCount, 8);
  } else {
    width = static_cast<int32_t>(Le32(h + 4));
    const auto signedHeight = static_cast<int32_t>(Le32(h + 8));
    if (signedHeight < 0) {
      // Tested before the sign is turned, because the lowest 32-bit value has no positive
      // counterpart.
      if (signedHeight < -kMaxSide) return {};
      topDown = true;
      height = -signedHeight;
    } else {
      height = signedHeight;
    }
    if (Le16(h + 12) != 1 || Le32(h + 16) != 0) return {};  // planes, compression
    bitCount = static_cast<int>(Le16(h + 14));
    entrySize = 4;
    const uint32_t used = Le32(h + 32);
    colours = used != 0 ? used : std::size_t{1} << std::min(bitCount, 8);
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8) return {};
  // A header may claim more colours than the pixels can index: at 4 bits a claim of 1000 becomes
  // 16. The limit of 256 at 8 bits also keeps used inside palette.
  colours = std::min(colours, std::size_t{1} << bitCount);
  const std::size_t paletteAt = kFileHeader + headerSize;
  if (colours * entrySize > file.size() - paletteAt || pixelOffset > file.size()) return {};
  QRgb palette[256];
  const std::span<QRgb> used(palette, colours);
  DecodeDibPalette(file.subspan(paletteAt, colours * entrySize), entrySize, used);
  return DecodeDibPixels(width, height, topDown, bitCount, used, file.subspan(pixelOffset));
}

}  // namespace karune
