// TEMP stand-in until the connector branch lands.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
namespace karune {
class CancelSignal {
 public:
  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;
  void Cancel();
  bool cancelled() const;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::atomic<bool> cancelled_{false};
};
enum class ConnectFailure {
  None,
  NameUnknown,
  Refused,
  TimedOut,
  NetworkUnreachable,
  Cancelled,
  Other
};
struct ConnectOptions {
  std::chrono::milliseconds perAddress{10000};
  std::chrono::milliseconds stagger{250};
  std::chrono::milliseconds lookupLimit{10000};
};
struct ConnectResult {
  int fd = -1;
  ConnectFailure failure = ConnectFailure::None;
  std::string address;
  int error = 0;
};
ConnectResult ConnectTo(const std::string& host, int port, const ConnectOptions& options,
                        const CancelSignal& cancel,
                        const std::function<void(const std::string& address)>& trying = {});
}  // namespace karune
