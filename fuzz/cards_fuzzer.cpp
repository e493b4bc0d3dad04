// The card library reader on arbitrary files. Most random files are far too
// short for the library's fixed offsets, so an input whose first byte is 'T'
// is taken as one bitmap record and written at every offset of an otherwise
// empty file of the library's size; any other input is the file itself.
// Every input is also read as a whole .BMP file, as the program's own
// bitmaps are.
#include <unistd.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "Check.h"
#include "table/Cardsdll.h"
#include "table/Dib.h"

namespace {

using karune::CardLibraryOffsets;

std::vector<uint8_t> FileFor(const uint8_t* data, size_t size) {
  if (size == 0 || data[0] != 'T') return {data, data + size};
  const uint8_t* record = data + 1;
  const size_t length = size - 1;
  uint32_t end = 0;
  for (uint32_t o : CardLibraryOffsets)
    end = std::max<uint32_t>(end, o + static_cast<uint32_t>(length));
  std::vector<uint8_t> file(end, 0);
  // In rising order, as in the library: a record too long for its place
  // runs into the next one, whose header stays whole.
  std::array<uint32_t, std::size(CardLibraryOffsets)> sorted;
  std::copy(std::begin(CardLibraryOffsets), std::end(CardLibraryOffsets), sorted.begin());
  std::sort(sorted.begin(), sorted.end());
  for (uint32_t o : sorted) std::copy(record, record + length, file.begin() + o);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace karune;
  const QImage bmp = DecodeBmpFile(std::span(data, size));
  FUZZ_CHECK(bmp.isNull() || (bmp.format() == QImage::Format_RGB32 && !bmp.size().isEmpty()));

  const std::vector<uint8_t> file = FileFor(data, size);
  const std::string& path = ScratchPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f);
  FUZZ_CHECK(std::fwrite(file.data(), 1, file.size(), f) == file.size());
  std::fclose(f);

  std::array<QImage, ImageCount> images;
  if (ReadCardLibrary(QString::fromStdString(path), images)) {
    for (size_t i = 0; i < std::size(CardLibraryOffsets); ++i) {
      const QImage& im = images[i];
      FUZZ_CHECK(im.width() == CardWidth && im.height() == CardHeight);
      FUZZ_CHECK(im.format() == QImage::Format_RGB32);
    }
  } else {
    for (const QImage& im : images) FUZZ_CHECK(im.isNull());  // untouched
  }
  return 0;
}
