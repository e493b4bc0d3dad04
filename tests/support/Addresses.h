// Sockets and address lists for the connector's tests: a loopback port of
// one family that listens or refuses, and numeric addresses chained as
// getaddrinfo chains a name's.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>

namespace karune::testing {

// A loopback socket of one family on a free port, listening or (so that the
// port refuses, and no other test takes it meanwhile) only bound.
struct Port {
  int fd = -1;
  int port = -1;
  Port(int family, bool listening) {
    fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage a{};
    socklen_t size;
    if (family == AF_INET6) {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(a);
      v6.sin6_family = AF_INET6;
      v6.sin6_addr = in6addr_loopback;
      const int on = 1;
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
      size = sizeof v6;
    } else {
      auto& v4 = reinterpret_cast<sockaddr_in&>(a);
      v4.sin_family = AF_INET;
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof v4;
    }
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
        (listening && listen(fd, 16) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(a).sin6_port
                                    : reinterpret_cast<sockaddr_in&>(a).sin_port);
  }
  ~Port() {
    if (fd >= 0) close(fd);
  }
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  // Whether a connection waits to be accepted.
  bool Answered() const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return false;
    const int c = accept(fd, nullptr, nullptr);
    if (c >= 0) close(c);
    return c >= 0;
  }
};

// Numeric addresses chained as getaddrinfo chains them.
class AddressList {
 public:
  AddressList() = default;
  explicit AddressList(std::initializer_list<const char*> addresses) {
    for (const char* text : addresses) Add(text);
  }
  // Appends the literal's addresses; nothing if it is none.
  void Add(const char* text) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* one = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &one) != 0) return;
    addrinfo** tail = &head_;
    while (*tail) tail = &(*tail)->ai_next;
    *tail = one;
  }
  ~AddressList() {
    if (head_) freeaddrinfo(head_);
  }
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;
  const addrinfo* get() const { return head_; }

 private:
  addrinfo* head_ = nullptr;
};

}  // namespace karune::testing
