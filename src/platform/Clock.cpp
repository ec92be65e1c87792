/*
 * Reads two clocks in nanoseconds; intervals belong to the steady one, because the system clock
 * can be set back while the program runs.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t WallClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace platform
