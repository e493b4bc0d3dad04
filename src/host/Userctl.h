// The host's registry of its connection threads and the copied snapshot of
// the logged-in users that every broadcast works from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "net/Socktcp.h"

namespace karune {

class HostProc;

inline constexpr int MaxUsers = 64;

// The connections are shared: a broadcast keeps each one alive until it has
// sent, even if its thread ends meanwhile.
struct type_ulist {
  int count = 0;
  std::array<std::shared_ptr<SockDesc>, MaxUsers> conn;
  std::array<std::string, MaxUsers> handle;
  std::array<int32_t, MaxUsers> score{};
};

class UserCTL {
 public:
  enum class Login { In, Taken, Full };

  // Appends the thread; false (nothing added) when the registry is full.
  bool Add(HostProc* proc);
  void Remove(HostProc* proc);
  int Count();
  int Snapshot(type_ulist& out);
  void SetScore(std::string_view handle, int32_t score);
  void ClearScores();

  // Logs the thread's user in under one lock, so that two logins with the
  // same handle cannot both pass: Taken when a logged-in user has it, Full
  // when every place is taken. A thread logged in is added in the order in
  // which the connections were accepted (acceptOrder), if it is not an entry
  // yet; only logged-in users take places.
  Login LogIn(HostProc* proc, std::string_view handle, uint64_t acceptOrder);

 private:
  std::mutex mutex_;
  int count_ = 0;
  std::array<HostProc*, MaxUsers> entries_{};
  std::array<uint64_t, MaxUsers> order_{};
};

}  // namespace karune
