// A short wait on a condition that stays awake, for the few places where the
// condition usually comes true within microseconds and a sleep and wake-up
// would cost more than the wait.
#pragma once

#include <chrono>

namespace karune {

// Tells the processor that this is a wait loop: the other hardware thread of
// the core runs on meanwhile.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Tests pred until it holds or `spin` has passed; whether it held. The
// processor is kept, not yielded: on a busy machine a yield hands it to
// another program for a whole time slice, far longer than the wait.
template <typename Pred>
bool SpinUntil(Pred pred, std::chrono::microseconds spin) {
  const auto until = std::chrono::steady_clock::now() + spin;
  do {
    for (int i = 0; i < 16; ++i) {
      if (pred()) return true;
      CpuRelax();
    }
  } while (std::chrono::steady_clock::now() < until);
  return pred();
}

}  // namespace karune
