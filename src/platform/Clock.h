#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds from an arbitrary start; never goes backwards.
int64_t MonotonicNanoseconds();

// Nanoseconds since the Unix epoch from the system clock.
int64_t WallClockNanoseconds();

}  // namespace platform
