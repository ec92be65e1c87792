#pragma once

#include <cstdint>

namespace ffglqs {

// The "time", "deltaTime" and "frame" an effect sees. Runs either on the wall clock
// from the object's construction, or (host-clock mode) on the host's transport time.
class FrameClock {
 public:
  explicit FrameClock(int64_t startNanoseconds) : start_(startNanoseconds) {}

  // Wall-clock mode: seconds since construction.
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
  int32_t frame_ = 0;
};

// Whether FX_DEMO_CLOCK was set when the first frame of the process was drawn.
bool HostClockMode();

}  // namespace ffglqs
