// Line framing: cutting CR LF lines out of a byte stream into a buffer of
// LineBufferSize bytes, the wire form of a line to send, and the conversion
// hooks applied on the way.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "net/Wire.h"

namespace karune {

// The text up to its first NUL byte.
std::string_view UpToNul(std::string_view text);

// Whether a receiver can take every line of the wire bytes (which end in
// CR LF) without giving up on the connection.
bool EveryLineFits(std::string_view wire);

// The wire form of a text (up to its first NUL), converted when a conversion
// is given, with CR LF; empty when a line of it would not fit.
std::string WireLine(Conversion convert, std::string_view text);

// Copies the received text, converted when a conversion is given, into the
// caller's buffer of maximum bytes, NUL-terminated and cut to fit. Returns
// the length copied.
int DeliverLine(std::string_view received, Conversion convert, char* destination, int maximum);

// Reads lines from one socket. Bytes received past a line's LF wait in the
// buffer for the next call, so a line may arrive in any number of pieces and
// several lines in one. Belongs to the one thread that reads the socket.
class LineReader {
 public:
  // One line without its CR LF into text. -1 when the peer closed, the read
  // failed, stop is set, or the line ran past maximum - 2 bytes; after -1
  // every later call gives -1.
  int Read(int fd, std::string& text, int maximum, const std::atomic<bool>& stop);
  // Takes what has arrived without waiting: 1 once a whole line is in the
  // buffer (Read then returns it at once), 0 not yet, -1 when the peer
  // closed, the read failed or LineBufferSize bytes hold no line end.
  int Prefetch(int fd);

 private:
  bool failed_ = false;
  char pending_[LineBufferSize];
  int start_ = 0;
  int end_ = 0;
};

}  // namespace karune
