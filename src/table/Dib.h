// Palette bitmaps as Windows stores them: a 12-byte (core) or 40-byte and
// longer (info) header, a palette of 3- or 4-byte entries, then the rows,
// bottom row first unless the height is negative, each padded to 4 bytes.
// Read here rather than through Qt's image readers, whose first use loads
// the format plugins: a millisecond of the window's start-up for four
// small pictures.
#pragma once

#include <QImage>
#include <cstdint>
#include <span>

namespace karune {

// Rows of 1-, 4- or 8-bit indexes into an RGB32 image; null when the pixels
// are too few for the size. An index past the palette is black.
QImage DecodeDibPixels(int width, int height, bool topDown, int bitCount,
                       std::span<const QRgb> palette, std::span<const uint8_t> pixels);

// Palette entries as stored, blue, green and red first; entrySize is 3 after
// the core header and 4 after the longer ones. Reads out.size() entries.
void DecodeDibPalette(std::span<const uint8_t> entries, std::size_t entrySize, std::span<QRgb> out);

// A whole uncompressed palette .BMP file; null for anything else, or when a
// field points outside the file.
QImage DecodeBmpFile(std::span<const uint8_t> file);

}  // namespace karune
