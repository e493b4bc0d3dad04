/*
 * Turns the game lines a copy applies into one text file per game, and turns such a file back into
 * a replayable record. GameRecorder::Apply collects lines from the first seat line until the game
 * ends; Keep then builds the record, Write stores it through FormatRecord, and Trim enforces the
 * cap. In the other direction ReadRecordFile passes the text to ParseRecord, and ReplayRecord
 * applies the lines to a game. Both directions rest on Escape and Unescape being exact inverses,
 * and the digest is taken at the moment the game ends.
 */
#include "client/Record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "net/Catalogue.h"
#include "net/Sjis.h"

namespace karune {

namespace {

constexpr std::string_view kMagic = "karune-record 1";

// Tab and newline count as control bytes, so escaped text can never contain the separators that
// ParseRecord splits on.
bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '\\';
}

void AppendHex(std::string& out, unsigned char c) {
  static const char digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[c >> 4];
  out += digits[c & 15];
}

// Shift-JIS to the file's UTF-8, every byte recoverable.
std::string Escape(std::string_view sjis) {
  // Most lines are plain and survive the round trip whole.
  if (const auto whole = sjis::ToUtf8(sjis)) {
    const bool plain = std::none_of(whole->begin(), whole->end(),
                                    [](char c) { return NeedsEscape(static_cast<uint8_t>(c)); });
    // A successful conversion is not enough: the UTF-8 must also convert back to the same bytes,
    // or the text is handled character by character below.
    if (plain && sjis::FromUtf8(*whole) == std::optional<std::string>(std::string(sjis)))
      return *whole;
  }
  std::string out;
  for (size_t pos = 0; pos < sjis.size();) {
    // Going by whole characters matters because the second byte of a Shift-JIS character can be
    // 0x5C, the backslash: 95 5C is one character and must not be split.
    const size_t n = sjis::CharLength(sjis, pos);
    const std::string_view ch = sjis.substr(pos, n);
    pos += n;
    const auto c = static_cast<unsigned char>(ch[0]);
    if (n == 1 && c < 0x80) {
      if (c == '\\') {
        out += "\\\\";
      } else if (NeedsEscape(c)) {
        AppendHex(out, c);
      } else {
        out += ch;
      }
      continue;
    }
    const auto u = sjis::ToUtf8(ch);
    const bool exact = u && sjis::FromUtf8(*u) == std::optional<std::string>(std::string(ch)) &&
                       std::none_of(u->begin(), u->end(),
                                    [](char b) { return NeedsEscape(static_cast<uint8_t>(b)); });
    if (exact) {
      out += *u;
    } else {
      // Each byte is written on its own, so bytes 81 FF without an exact round trip would become
      // \x81\xff.
      for (char b : ch) AppendHex(out, static_cast<unsigned char>(b));
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Plain text gathers in run and is converted from UTF-8 at each escape and at the end. Escaped
// bytes go straight to out, since they are already Shift-JIS bytes and may not be valid text by
// themselves.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out, run;
  const auto flush = [&]() {
    if (run.empty()) return true;
    const auto s = sjis::FromUtf8(run);
    if (!s) return false;
    out += *s;
    run.clear();
    return true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '\\') {
      // Escape never leaves a control byte bare, so one found here means the text was not written
      // by it.
      if (c < 0x20 || c == 0x7f) return std::nullopt;
      run += static_cast<char>(c);
      continue;
    }
    if (!flush()) return std::nullopt;
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    // An escape needs four characters: with a backslash at index 5, index 8 must still exist.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const int hi = HexDigit(text[i + 2]), lo = HexDigit(text[i + 3]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 3;
  }
  if (!flush()) return std::nullopt;
  return out;
}

// There is always at least one part, and a trailing separator yields a last empty one. The parts
// are views, so the text must outlive them.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string NowIso() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string s = buf;
  // ISO 8601's extended form writes the offset as +hh:mm.
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

// yyyymmdd-hhmmss-nnn.txt: in the order the games were kept.
constexpr size_t kNameLength = 23;
// The fixed width makes name order equal to stamp and number order, which Trim relies on. Files
// with other names are neither counted nor removed.
bool IsRecordName(std::string_view name) {
  if (name.size() != kNameLength || name.substr(19) != ".txt") return false;
  for (size_t i = 0; i < 19; ++i) {
    const bool dash = i == 8 || i == 15;
    if (dash ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return false;
  }
  return true;
}

bool MakeFolder(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    // Stops at each slash and at the end: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the
    // root slash.
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // EEXIST also comes back for a plain file, so the result is checked to be a folder.
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop continues from what was taken, and a call
    // interrupted by a signal is repeated.
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Damaged(size_t lineNumber) {
  return "棋譜が壊れています（" + std::to_string(lineNumber) + " 行目）";
}

}  // namespace

// The time goes in unescaped because NowIso yields no tab or backslash. The digest is padded to 16
// lowercase digits, the only form ParseRecord accepts.
std::string FormatRecord(const GameRecord& r) {
  std::string out(kMagic);
  out += "\twhen=" + r.when;
  out += "\town=" + Escape(r.ownHandle);
  for (const std::string& s : r.seats) out += "\tseat=" + Escape(s);
  out += "\tgame=" + std::to_string(r.number);
  char digest[32];
  std::snprintf(digest, sizeof digest, "\tdigest=%016" PRIx64, r.digest);
  out += digest;
  out += r.finished ? "\tfinished\n" : "\tunfinished\n";
  for (const std::string& l : r.lines) out += Escape(l) + "\n";
  return out;
}

// Header fields may come in any order and unknown keys are skipped. A repeated key overwrites the
// earlier value, except seat, which adds another player.
std::optional<GameRecord> ParseRecord(std::string_view text, std::string& error) {
  std::vector<std::string_view> rows = Split(text, '\n');
  if (!rows.empty() && rows.back().empty()) rows.pop_back();
  for (std::string_view& r : rows) {
    // Accepts files with CRLF line ends. Nothing of a game line is lost, since Escape writes a
    // carriage return of its own as \x0d.
    if (!r.empty() && r.back() == '\r') r.remove_suffix(1);
  }
  const std::vector<std::string_view> fields =
      rows.empty() ? std::vector<std::string_view>{} : Split(rows[0], '\t');
  if (fields.empty() || fields[0] != kMagic) {
    error = "karune の棋譜ではありません（1 行目が棋譜の見出しではありません）";
    return std::nullopt;
  }
  GameRecord r;
  bool when = false, own = false, number = false, digest = false, end = false;
  for (size_t i = 1; i < fields.size(); ++i) {
    const std::string_view f = fields[i];
    if (f == "finished" || f == "unfinished") {
      r.finished = f == "finished";
      end = true;
      continue;
    }
    const size_t eq = f.find('=');
    if (eq == std::string_view::npos) return error = Damaged(1), std::nullopt;
    const std::string_view key = f.substr(0, eq), value = f.substr(eq + 1);
    if (key == "when") {
      r.when = std::string(value);
      when = true;
    } else if (key == "own" || key == "seat") {
      const auto h = Unescape(value);
      if (!h) return error = Damaged(1), std::nullopt;
      if (key == "own") {
        r.ownHandle = *h;
        own = true;
      } else {
        r.seats.push_back(*h);
      }
    } else if (key == "game") {
      // Nine digits at most keep the value at 999999999, which fits a 32-bit int, so atoi cannot
      // overflow.
      if (value.empty() || value.size() > 9 ||
          value.find_first_not_of("0123456789") != std::string_view::npos)
        return error = Damaged(1), std::nullopt;
      r.number = std::atoi(std::string(value).c_str());
      number = true;
    } else if (key == "digest") {
      if (value.size() != 16 || value.find_first_not_of("0123456789abcdef") != std::string::npos)
        return error = Damaged(1), std::nullopt;
      r.digest = std::strtoull(std::string(value).c_str(), nullptr, 16);
      digest = true;
    }
  }
  if (!when || !own || !number || !digest || !end) return error = Damaged(1), std::nullopt;
  for (size_t i = 1; i < rows.size(); ++i) {
    const auto l = Unescape(rows[i]);
    if (!l || !line::IsGameLine(line::Kind(*l))) return error = Damaged(i + 1), std::nullopt;
    r.lines.push_back(*l);
  }
  const auto first = r.lines.empty() ? std::nullopt : line::ReadSeat(r.lines.front());
  // A record must open with the seat line for seat 0, the same line that makes GameRecorder::Apply
  // begin a game.
  if (!first || first->seat != 0 || r.lines.front()[0] != 'S') {
    error = "棋譜にゲームの行がありません";
    return std::nullopt;
  }
  return r;
}

std::optional<GameRecord> ReadRecordFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "棋譜 " + path + " を開けません";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) {
    error = "棋譜 " + path + " を読めません";
    return std::nullopt;
  }
  return ParseRecord(text.str(), error);
}

ReplayOutcome ReplayRecord(const GameRecord& record, GameState& game, int count) {
  ReplayOutcome out;
  game.ownHandle = record.ownHandle;
  std::function<void(const GameState&)> chained = std::move(game.onGameEnd);
  // The hook refers to locals of this function, so the game's own handler must be put back before
  // returning. The digest is taken inside it because lines after the end could still change the
  // state.
  game.onGameEnd = [&](const GameState& g) {
    out.ended = true;
    out.digest = g.Digest();
    if (chained) chained(g);
  };
  const size_t n =
      count < 0 ? record.lines.size() : std::min(record.lines.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < n; ++i) line::ApplyGameLine(game, record.lines[i]);
  game.onGameEnd = std::move(chained);
  if (!out.ended) out.digest = game.Digest();
  return out;
}

std::string RecordsFolder() {
  std::string base;
  // A relative XDG path is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    // An empty folder keeps GameRecorder::on() false, so nothing is recorded.
    return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/karune/records";
}

void GameRecorder::Configure(const RecordSettings& settings, std::string folder) {
  settings_ = settings;
  // With a cap of 0, Trim would delete the file just written; a negative one would turn into a
  // huge size_t and never trim.
  if (settings_.max < 1) settings_.max = 1;
  folder_ = std::move(folder);
}

// Every path applies the line exactly once; the paths differ only in what is kept around it.
bool GameRecorder::Apply(GameState& game, std::string_view l) {
  if (!on()) return line::ApplyGameLine(game, l);
  if (line::Kind(l) == 'S') {
    if (const auto seat = line::ReadSeat(l); seat && seat->seat == 0) {
      // A new game over one that never ended: the old one is kept as it stands.
      if (inGame_) Keep(game, false, game.Digest());
      inGame_ = true;
      lines_.clear();
    }
  }
  // Without a seat 0 line seen first, as when recording is configured during a game, lines are
  // applied but not kept.
  if (!inGame_) return line::ApplyGameLine(game, l);
  bool ended = false;
  uint64_t digest = 0;
  std::function<void(const GameState&)> chained = std::move(game.onGameEnd);
  // Only notes the end and its digest. Keep has to wait until the ending line has been added to
  // lines_, or the file would lack it.
  game.onGameEnd = [&](const GameState& g) {
    ended = true;
    digest = g.Digest();
    if (chained) chained(g);
  };
  const bool applied = line::ApplyGameLine(game, l);
  game.onGameEnd = std::move(chained);
  // A line the game did not accept is left out, so a replay applies only what took effect.
  if (applied) lines_.emplace_back(l);
  if (ended) {
    // Must precede Keep, which uses the raised count as this game's number.
    ++finished_;
    Keep(game, true, digest);
  }
  return applied;
}

// Needs the game as its last line left it, because the digest of an unfinished game is computed
// here.
void GameRecorder::ConnectionEnded(const GameState& game) {
  if (on() && inGame_) Keep(game, false, game.Digest());
  inGame_ = false;
  lines_.clear();
}

void GameRecorder::Keep(const GameState& game, bool finished, uint64_t digest) {
  GameRecord r;
  r.when = NowIso();
  r.ownHandle = game.ownHandle;
  for (const std::string& l : lines_) {
    if (line::Kind(l) != 'S') continue;
    if (const auto seat = line::ReadSeat(l)) r.seats.emplace_back(seat->handle);
  }
  // After two finished games, the third is number 3 whether it finishes (finished_ is already 3)
  // or is cut short (2 + 1). A cut game does not use up its number.
  r.number = finished ? finished_ : finished_ + 1;
  r.digest = digest;
  r.finished = finished;
  r.lines = std::move(lines_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly for the next game.
  lines_.clear();
  inGame_ = false;
  if (Write(r)) {
    Trim();
  } else if (!warned_) {
    warned_ = true;
    if (onCannotWrite) onCannotWrite(folder_);
  }
}

bool GameRecorder::Write(const GameRecord& r) {
  if (!MakeFolder(folder_)) return false;
  // The name comes from the clock alone: handles are other people's text.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[20];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string text = FormatRecord(r);
  // After every record of the same second, even one the cap has removed
  // since: the names keep the order in which the games were kept.
  int first = 1;
  if (DIR* dir = opendir(folder_.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string_view name = e->d_name;
      // With numbers 001 and 004 present for this second, first becomes 5; gaps are not filled.
      if (IsRecordName(name) && name.substr(0, 15) == stamp)
        first = std::max(first, std::atoi(std::string(name.substr(16, 3)).c_str()) + 1);
    }
    closedir(dir);
  }
  if (lastStamp_ == stamp) first = std::max(first, lastNumber_ + 1);
  for (int k = first; k <= 999; ++k) {
    char name[48];
    std::snprintf(name, sizeof name, "%s-%03d.txt", stamp, k);
    const std::string path = folder_ + "/" + name;
    // O_EXCL makes creation fail if the name exists, so a file another process has just made is
    // never overwritten and the next number is tried.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool ok = WriteAll(fd, text);
    // close comes first in the test so that the descriptor is released even after a failed write.
    // Its own error counts too, and the partial file is removed.
    if (close(fd) != 0 || !ok) {
      unlink(path.c_str());
      return false;
    }
    lastWritten_ = path;
    lastStamp_ = stamp;
    lastNumber_ = k;
    return true;
  }
  // All numbers up to 999 for this second are taken, which counts as a failed write.
  return false;
}

void GameRecorder::Trim() {
  DIR* dir = opendir(folder_.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    if (IsRecordName(e->d_name)) names.emplace_back(e->d_name);
  }
  closedir(dir);
  if (names.size() <= static_cast<size_t>(settings_.max)) return;
  std::sort(names.begin(), names.end());
  // With a cap of 100 and 103 records, the first three names in sorted order, the earliest stamps,
  // are removed.
  const size_t extra = names.size() - static_cast<size_t>(settings_.max);
  for (size_t i = 0; i < extra; ++i) unlink((folder_ + "/" + names[i]).c_str());
}

}  // namespace karune
