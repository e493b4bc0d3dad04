/*
 * Turns texts into CR LF lines for sending and cuts a received byte stream back into lines.
 * Outgoing text is cut at its first NUL, converted, terminated and only then measured, since
 * conversion can change its length. On the receiving side, Read and Prefetch share one buffer,
 * where start_ to end_ marks bytes not yet consumed, and a failure in either ends both for good.
 */
#include "net/LineFraming.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace karune {

std::string_view UpToNul(std::string_view text) {
  const size_t end = text.find('\0');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

bool EveryLineFits(std::string_view wire) {
  size_t start = 0;
  while (start < wire.size()) {
    const size_t end = wire.find("\r\n", start);
    if (end == std::string_view::npos || end - start > static_cast<size_t>(MaxWireLine))
      return false;
    start = end + 2;
  }
  return true;
}

std::string WireLine(Conversion convert, std::string_view text) {
  text = UpToNul(text);
  std::string wire = convert != nullptr ? convert(text) : std::string(text);
  wire += "\r\n";
  // The text or its conversion may itself contain CR LF, so this can be several lines; one that is
  // too long drops them all.
  if (!EveryLineFits(wire)) wire.clear();
  return wire;
}

int DeliverLine(std::string_view received, Conversion convert, char* destination, int maximum) {
  const std::string_view text = UpToNul(received);
  std::string converted;
  std::string_view result = text;
  if (convert != nullptr) {
    converted = convert(text);
    // Cut again, so that the returned length matches the C string even if the conversion produced
    // a NUL.
    result = UpToNul(converted);
  }
  // A conversion that grows the text must still not overrun the caller.
  const size_t length = std::min(result.size(), static_cast<size_t>(maximum - 1));
  std::memcpy(destination, result.data(), length);
  destination[length] = '\0';
  return static_cast<int>(length);
}

int LineReader::Read(int fd, std::string& text, int maximum, const std::atomic<bool>& stop) {
  text.clear();
  if (failed_ || stop.load()) {
    failed_ = true;
    return -1;
  }
  // The byte-wise framing below is what defines a line; the buffer only saves
  // system calls. A line is complete as soon as its last two bytes are CR LF,
  // and too long as soon as it fills maximum bytes without being complete.
  for (;;) {
    while (start_ < end_) {
      text.push_back(pending_[start_++]);
      const size_t n = text.size();
      // Tested before the length: with maximum 5, "abc" and its CR LF fill all 5 bytes and still
      // return 3.
      if (n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n') {
        text.resize(n - 2);
        return static_cast<int>(text.size());
      }
      if (n >= static_cast<size_t>(maximum)) {
        failed_ = true;
        return -1;
      }
    }
    start_ = end_ = 0;
    ssize_t got;
    do {
      got = recv(fd, pending_, sizeof pending_, 0);
    } while (got < 0 && errno == EINTR && !stop.load());
    if (got <= 0 || stop.load()) {
      failed_ = true;
      return -1;
    }
    end_ = static_cast<int>(got);
  }
}

int LineReader::Prefetch(int fd) {
  for (;;) {
    if (failed_) return -1;
    const std::string_view held(pending_ + start_, static_cast<size_t>(end_ - start_));
    if (held.find("\r\n") != std::string_view::npos) return 1;
    if (end_ - start_ >= LineBufferSize) {
      failed_ = true;
      return -1;
    }
    // Moving the unread bytes to the front frees room behind them. With end_ at the buffer's end,
    // recv would be asked for 0 bytes and its 0 taken for a close.
    if (start_ > 0) {
      std::memmove(pending_, pending_ + start_, static_cast<size_t>(end_ - start_));
      end_ -= start_;
      start_ = 0;
    }
    const ssize_t got =
        recv(fd, pending_ + end_, sizeof pending_ - static_cast<size_t>(end_), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (got <= 0) {
      failed_ = true;
      return -1;
    }
    end_ += static_cast<int>(got);
  }
}

}  // namespace karune
