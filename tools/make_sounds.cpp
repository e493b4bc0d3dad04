// Makes the two default sound cues as 16-bit mono PCM wave files:
// CAUTION.WAV, a soft two-tone chime for "your turn", and FIRE.WAV, the
// whoosh and crackle of a pass token burning.
//   karune_make_sounds <output directory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 22050;
constexpr double Pi = std::numbers::pi;

void Put16(std::vector<unsigned char>& b, unsigned v) {
  b.push_back(static_cast<unsigned char>(v & 0xff));
  b.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}
void Put32(std::vector<unsigned char>& b, unsigned v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
void PutTag(std::vector<unsigned char>& b, const char* tag) {
  b.insert(b.end(), tag, tag + 4);
}

// Scales the samples to the given peak and writes the canonical 44-byte header.
bool WriteWave(const std::string& path, std::vector<double> samples, double peak) {
  double top = 0;
  for (double s : samples) top = std::max(top, std::abs(s));
  const double gain = top > 0 ? peak / top : 0;
  const unsigned dataBytes = static_cast<unsigned>(samples.size() * 2);
  std::vector<unsigned char> b;
  PutTag(b, "RIFF");
  Put32(b, 36 + dataBytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, Rate);
  Put32(b, Rate * 2);
  Put16(b, 2);
  Put16(b, 16);
  PutTag(b, "data");
  Put32(b, dataBytes);
  for (double s : samples) {
    const long v = std::lround(std::clamp(s * gain, -1.0, 1.0) * 32767.0);
    Put16(b, static_cast<unsigned>(v) & 0xffff);
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

// Soft fade at both ends so the player starts and stops without a click.
void Fade(std::vector<double>& s, double inSeconds, double outSeconds) {
  const auto in = static_cast<std::size_t>(inSeconds * Rate),
             out = static_cast<std::size_t>(outSeconds * Rate);
  for (std::size_t i = 0; i < in && i < s.size(); ++i)
    s[i] *= static_cast<double>(i) / static_cast<double>(in);
  for (std::size_t i = 0; i < out && i < s.size(); ++i)
    s[s.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

// Two bell-like notes, the second lower and overlapping the first.
std::vector<double> Chime() {
  std::vector<double> s(static_cast<std::size_t>(0.7 * Rate));
  struct Note {
    double start, freq;
  };
  for (const Note n : {Note{0.0, 987.77}, Note{0.2, 783.99}}) {
    for (std::size_t i = static_cast<std::size_t>(n.start * Rate); i < s.size(); ++i) {
      const double t = static_cast<double>(i) / Rate - n.start;
      const double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.16);
      const double w = 2 * Pi * n.freq * t;
      s[i] += env *
              (std::sin(w) + 0.22 * std::sin(2 * w) * std::exp(-t / 0.05) + 0.06 * std::sin(3 * w));
    }
  }
  Fade(s, 0.002, 0.04);
  return s;
}

// Noise through a low-pass filter that opens and closes (the whoosh), with
// sharp decaying clicks scattered over it (the crackle).
std::vector<double> Burn() {
  std::vector<double> s(static_cast<std::size_t>(0.55 * Rate));
  uint32_t seed = 0x2545f491u;
  auto random = [&seed] {  // 0..1, fixed sequence so every build makes the same file
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  double low = 0, band = 0, click = 0, clickDecay = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / Rate;
    const double rise = std::min(1.0, t / 0.08), fall = std::exp(-std::max(0.0, t - 0.08) / 0.16);
    const double cutoff = 300 + 2600 * rise * fall;
    const double a = 1 - std::exp(-2 * Pi * cutoff / Rate);
    const double noise = random() * 2 - 1;
    low += a * (noise - low);
    band += a * (low - band);
    double v = (low - 0.6 * band) * rise * fall * 1.6;
    if (random() < 0.0022 * (0.3 + fall)) {
      click = (random() * 2 - 1) > 0 ? 1.0 : -1.0;
      click *= 0.5 + random() * 0.5;
      clickDecay = 0.82 + random() * 0.1;
    }
    v += click * (random() * 0.6 + 0.4);
    click *= clickDecay;
    s[i] = v;
  }
  Fade(s, 0.003, 0.05);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  if (!WriteWave(dir + "/CAUTION.WAV", Chime(), 0.5) ||
      !WriteWave(dir + "/FIRE.WAV", Burn(), 0.6)) {
    std::fprintf(stderr, "%s: cannot write the wave files in %s\n", argv[0], dir.c_str());
    return 1;
  }
  return 0;
}
