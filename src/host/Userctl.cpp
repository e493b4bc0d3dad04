/*
 * Keeps the connections packed at the front of a fixed table, beside a parallel table of accept
 * numbers that decides where a login is placed. Every method holds the one mutex for its whole
 * run, so no caller sees a half-made change. LogIn turns a connection into a user, Snapshot copies
 * the users out for work after the lock is released, and Remove closes the gap. The entries are
 * plain pointers, so each must be removed before its object is destroyed.
 */
#include "host/Userctl.h"

#include <algorithm>

#include "host/Hostunit.h"

namespace karune {

bool UserCTL::Add(HostProc* proc) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ >= MaxUsers) return false;
  // Takes over the last entry's number, or 0 in an empty table, so the numbers never fall from
  // slot to slot; LogIn's search from the end relies on that.
  order_[static_cast<size_t>(count_)] = count_ > 0 ? order_[static_cast<size_t>(count_ - 1)] : 0;
  entries_[static_cast<size_t>(count_++)] = proc;
  return true;
}

void UserCTL::Remove(HostProc* proc) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto end = entries_.begin() + count_;
  auto it = std::find(entries_.begin(), end, proc);
  if (it == end) return;
  const auto at = it - entries_.begin();
  std::move(it + 1, end, it);
  // Shifted in step with the entries, or a number would end up beside another connection.
  std::move(order_.begin() + at + 1, order_.begin() + count_, order_.begin() + at);
  entries_[static_cast<size_t>(--count_)] = nullptr;
}

int UserCTL::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

int UserCTL::Snapshot(type_ulist& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (int i = 0; i < count_; ++i) {
    const HostProc* p = entries_[static_cast<size_t>(i)];
    if (!p->loggedIn) continue;
    out.conn[static_cast<size_t>(n)] = p->conn;
    out.handle[static_cast<size_t>(n)] = p->handle;
    out.score[static_cast<size_t>(n)] = p->score;
    ++n;
  }
  // Drop references a reused snapshot still held past its new end.
  for (int i = n; i < out.count; ++i) out.conn[static_cast<size_t>(i)].reset();
  out.count = n;
  return n;
}

void UserCTL::SetScore(std::string_view handle, int32_t score) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < count_; ++i) {
    HostProc* p = entries_[static_cast<size_t>(i)];
    if (p->loggedIn && p->handle == handle) {
      p->score = score;
      return;
    }
  }
}

void UserCTL::ClearScores() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < count_; ++i) {
    HostProc* p = entries_[static_cast<size_t>(i)];
    if (p->loggedIn) p->score = 0;
  }
}

UserCTL::Login UserCTL::LogIn(HostProc* proc, std::string_view handle, uint64_t acceptOrder) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool entry = false;
  for (int i = 0; i < count_; ++i) {
    const HostProc* p = entries_[static_cast<size_t>(i)];
    if (p->loggedIn && p->handle == handle) return Login::Taken;
    entry = entry || p == proc;
  }
  // A connection that already has an entry keeps its place and logs in even when the table is
  // full.
  if (!entry) {
    if (count_ >= MaxUsers) return Login::Full;
    // With numbers 3 and 7 stored, a login numbered 5 stops at slot 1; 7 moves to slot 2.
    int at = count_;
    while (at > 0 && order_[static_cast<size_t>(at - 1)] > acceptOrder) --at;
    std::move_backward(entries_.begin() + at, entries_.begin() + count_,
                       entries_.begin() + count_ + 1);
    std::move_backward(order_.begin() + at, order_.begin() + count_, order_.begin() + count_ + 1);
    entries_[static_cast<size_t>(at)] = proc;
    order_[static_cast<size_t>(at)] = acceptOrder;
    ++count_;
  }
  proc->handle.assign(handle);
  proc->loggedIn = true;
  return Login::In;
}

}  // namespace karune
