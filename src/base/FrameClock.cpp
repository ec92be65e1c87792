#include "base/FrameClock.h"

#include <cmath>
#include <mutex>

#include "platform/Environment.h"

namespace ffglqs {

void FrameClock::AdvanceWall(int64_t nowNanoseconds) {
  frame_ = frame_ == INT32_MAX ? 1 : frame_ + 1;
  // Elapsed time in double: nanoseconds since construction stay exact for centuries.
  const double elapsed = static_cast<double>(nowNanoseconds - start_) / 1.0e9;
  deltaTime_ = static_cast<float>(elapsed - previousWall_);
  previousWall_ = elapsed;
  time_ = static_cast<float>(std::fmod(elapsed, kWallPeriod));
  // Just below the period the float rounds up onto it; that instant is the next lap's 0.
  if (time_ >= static_cast<float>(kWallPeriod)) time_ = 0.0f;
  previous_ = time_;
}

void FrameClock::AdvanceHost(double hostSeconds) {
  frame_ = frame_ == INT32_MAX ? 1 : frame_ + 1;
  // fmod of NaN or infinity is NaN; the picture then holds still at 0.
  double wrapped = std::fmod(hostSeconds, 4096.0);
  if (!std::isfinite(wrapped)) wrapped = 0.0;
  const float t = static_cast<float>(wrapped);
  const float d = t - previous_;
  if (d > 0.25f)
    deltaTime_ = 0.25f;
  else if (d > 0.0f)
    deltaTime_ = d;
  else
    deltaTime_ = 0.0f;
  time_ = t;
  previous_ = t;
}

bool HostClockMode() {
  static std::once_flag once;
  static bool enabled = false;
  std::call_once(once, [] { enabled = platform::GetEnvironment("FX_DEMO_CLOCK").has_value(); });
  return enabled;
}

}  // namespace ffglqs
