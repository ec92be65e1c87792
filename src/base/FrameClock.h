#pragma once

#include <cstdint>

namespace ffglqs {

// The "time", "deltaTime" and "frame" an effect sees. Runs either on the wall clock
// from the object's construction, or (host-clock mode) on the host's transport time.
class FrameClock {
 public:
  // Both modes wrap "time" here (4096 s, about 68 minutes): at 4096 a float still
  // resolves 0.5 ms, while an unwrapped clock after a day of show resolves only 8 ms,
  // so at 240 frames per second every other frame would see no time pass.
  static constexpr double kWallPeriod = 4096.0;

  explicit FrameClock(int64_t startNanoseconds) : start_(startNanoseconds) {}

  // Wall-clock mode: seconds since construction, wrapped at kWallPeriod so that a
  // float "time" keeps sub-millisecond steps however long the show runs.
  void AdvanceWall(int64_t nowNanoseconds);
  // Host-clock mode: the host's time wrapped at 4096 s, steps limited to [0, 0.25].
  void AdvanceHost(double hostSeconds);

  float Time() const { return time_; }
  float DeltaTime() const { return deltaTime_; }
  int32_t Frame() const { return frame_; }

 private:
  int64_t start_;
  float time_ = 0.0f;
  float deltaTime_ = 0.0f;
  float previous_ = 0.0f;
  // Unwrapped seconds of the previous wall-clock frame: steps are taken before the
  // wrap, so the frame that wraps gets its true step, not a negative one.
  double previousWall_ = 0.0;
  int32_t frame_ = 0;
};

// Whether FX_DEMO_CLOCK was set when the first frame of the process was drawn.
bool HostClockMode();

}  // namespace ffglqs
