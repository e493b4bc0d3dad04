// The card library reader on arbitrary files. Most random files are far too
// short for the library's fixed offsets, so an input whose first byte is 'T'
// is taken as one bitmap record and written at every offset of an otherwise
// empty file of the library's size; any other input is the file itself.
#include <unistd.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Check.h"
#include "table/Cardsdll.h"

namespace {

// Where the library keeps its 65 bitmaps (the reader's own table).
constexpr uint32_t kOffsets[] = {
    0xC8B0,  0xCD50,  0xD1F0,  0xD690,  0xDB30,  0xDFD0,  0xE470,  0xE910,  0xEDB0,  0xF250,  0xF6F0,
    0x104C0, 0x11290, 0x12060, 0x12510, 0x129C0, 0x12E70, 0x13320, 0x137D0, 0x13C80, 0x14130, 0x145E0,
    0x14A90, 0x14F40, 0x15D10, 0x16AE0, 0x178B0, 0x17D60, 0x18210, 0x186C0, 0x18B70, 0x19020, 0x194D0,
    0x19980, 0x19E30, 0x1A2E0, 0x1A790, 0x1B560, 0x1C330, 0x1D100, 0x1D5A0, 0x1DA40, 0x1DEE0, 0x1E380,
    0x1E820, 0x1ECC0, 0x1F160, 0x1F600, 0x1FAA0, 0x1FF40, 0x20D10, 0x21AE0, 0xBD70,  0x1800,  0x25D0,
    0x33A0,  0x4160,  0x4F50,  0x5D10,  0x6AD0,  0x78A0,  0x8670,  0x9430,  0xA1F0,  0xAFB0,
};

const std::string& ScratchPath() {
  static const std::string path = [] {
    char name[] = "/tmp/karune-cards-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
    std::atexit([] { std::remove(ScratchPath().c_str()); });
    return std::string(name);
  }();
  return path;
}

std::vector<uint8_t> FileFor(const uint8_t* data, size_t size) {
  if (size == 0 || data[0] != 'T') return {data, data + size};
  const uint8_t* record = data + 1;
  const size_t length = size - 1;
  uint32_t end = 0;
  for (uint32_t o : kOffsets) end = std::max<uint32_t>(end, o + static_cast<uint32_t>(length));
  std::vector<uint8_t> file(end, 0);
  // In rising order, as in the library: a record too long for its place
  // runs into the next one, whose header stays whole.
  std::array<uint32_t, std::size(kOffsets)> sorted;
  std::copy(std::begin(kOffsets), std::end(kOffsets), sorted.begin());
  std::sort(sorted.begin(), sorted.end());
  for (uint32_t o : sorted) std::copy(record, record + length, file.begin() + o);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace karune;
  const std::vector<uint8_t> file = FileFor(data, size);
  const std::string& path = ScratchPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f);
  FUZZ_CHECK(std::fwrite(file.data(), 1, file.size(), f) == file.size());
  std::fclose(f);

  std::array<QImage, ImageCount> images;
  if (ReadCardLibrary(QString::fromStdString(path), images)) {
    for (size_t i = 0; i < std::size(kOffsets); ++i) {
      const QImage& im = images[i];
      FUZZ_CHECK(im.width() == CardWidth && im.height() == CardHeight);
      FUZZ_CHECK(im.format() == QImage::Format_RGB32);
    }
  } else {
    for (const QImage& im : images) FUZZ_CHECK(im.isNull());  // untouched
  }
  return 0;
}
