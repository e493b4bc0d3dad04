// A bare host for window tests: accepts one connection on loopback, sends
// whatever lines the test gives it and reads the lines the window sends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/RawClient.h"

namespace karune::testing {

class FakeHost {
 public:
  FakeHost() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0) {
      return;
    }
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~FakeHost() {
    if (listener_ >= 0) ::close(listener_);
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  int port() const { return port_; }

  bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return false;
    peer_ = std::make_unique<RawClient>(fd, RawClient::Adopt{});
    return true;
  }

  // Sends a line in its wire form (the caller converts non-ASCII text).
  void SendLine(std::string_view text) {
    if (peer_) peer_->SendLine(text);
  }

  // Sends bytes as they stand: a line in pieces, say.
  void Send(std::string_view bytes) {
    if (peer_) peer_->Send(bytes);
  }

  // Ends the connection in order (a FIN), or with a reset.
  void ClosePeer() {
    if (peer_) peer_->Close();
  }
  void ResetPeer() {
    if (peer_) peer_->Reset();
  }

  // The next line without CR LF; nothing on timeout or when the peer closed.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return peer_ ? peer_->ReadLine(timeout) : std::nullopt;
  }

 private:
  int listener_ = -1;
  std::unique_ptr<RawClient> peer_;
  int port_ = 0;
};

}  // namespace karune::testing
