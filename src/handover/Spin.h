// A short wait on a condition that stays awake, for the few places where the
// condition usually comes true within microseconds and a sleep and wake-up
// would cost more than the wait.
#pragma once

#include <chrono>
#include <thread>

namespace karune {

// Tests pred until it holds or `spin` has passed; whether it held. Between
// tests the thread yields, which costs little while processors are free and
// lets the thread that makes pred true run where they are not (two cores, a
// machine busy with other work). A loop of pause instructions instead keeps
// the processor, and in a virtual machine the hypervisor takes it for a lock
// holder's waiter and runs another guest: slower in measurements.
template <typename Pred>
bool SpinUntil(Pred pred, std::chrono::microseconds spin) {
  const auto until = std::chrono::steady_clock::now() + spin;
  do {
    if (pred()) return true;
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < until);
  return pred();
}

}  // namespace karune
