#include "net/Connector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
namespace karune {
CancelSignal::CancelSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
CancelSignal::~CancelSignal() {
  if (fd_ >= 0) close(fd_);
}
void CancelSignal::Cancel() {
  cancelled_.store(true);
  uint64_t one = 1;
  [[maybe_unused]] auto n = write(fd_, &one, sizeof one);
}
bool CancelSignal::cancelled() const {
  return cancelled_.load();
}
ConnectResult ConnectTo(const std::string& host, int port, const ConnectOptions& options,
                        const CancelSignal& cancel,
                        const std::function<void(const std::string&)>& trying) {
  ConnectResult r;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string p = std::to_string(port);
  if (getaddrinfo(host.c_str(), p.c_str(), &hints, &list) != 0) {
    r.failure = ConnectFailure::NameUnknown;
    return r;
  }
  r.failure = ConnectFailure::Other;
  for (addrinfo* a = list; a; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    r.address = text;
    if (trying) trying(r.address);
    int fd = socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
      r.error = errno;
      close(fd);
      r.failure = errno == ECONNREFUSED ? ConnectFailure::Refused : ConnectFailure::Other;
      continue;
    }
    pollfd fds[2] = {{fd, POLLOUT, 0}, {cancel.fd(), POLLIN, 0}};
    int n = poll(fds, 2, static_cast<int>(options.perAddress.count()));
    if (fds[1].revents) {
      close(fd);
      r.failure = ConnectFailure::Cancelled;
      freeaddrinfo(list);
      return r;
    }
    if (n == 0) {
      close(fd);
      r.failure = ConnectFailure::TimedOut;
      continue;
    }
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      r.error = err;
      close(fd);
      r.failure = err == ECONNREFUSED ? ConnectFailure::Refused : ConnectFailure::Other;
      continue;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    r.fd = fd;
    r.failure = ConnectFailure::None;
    break;
  }
  freeaddrinfo(list);
  return r;
}
}  // namespace karune
