#include "pipeline/FrameDecisions.h"

#include <algorithm>
#include <cmath>

int RoundedOption(float value, int fallback) {
  if (!std::isfinite(value) || std::fabs(value) > 1.0e9f) return fallback;
  return static_cast<int>(std::lround(value));
}

float RenderScale(float option, int viewportWidth, int viewportHeight) {
  switch (RoundedOption(option, 0)) {
    case 1:
      return 1.0f;
    case 2:
      return 0.75f;
    case 3:
      return 0.5f;
    default: {
      const double area = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
      if (area > 1.0) {
        const double s = std::sqrt(8294400.0 / area);
        if (s < 0.92) return static_cast<float>(s);
      }
      return 1.0f;
    }
  }
}

WorkingSize WorkingSizeFor(int viewportWidth, int viewportHeight, float scale) {
  const float w = static_cast<float>(viewportWidth) * scale;
  const float h = static_cast<float>(viewportHeight) * scale;
  return {std::max(16, static_cast<int>(std::lroundf(w))),
          std::max(16, static_cast<int>(std::lroundf(h)))};
}

int FieldHeight(unsigned reportedWidth, unsigned reportedHeight) {
  const double w = std::max(1.0, static_cast<double>(reportedWidth));
  const double h = std::max(1.0, static_cast<double>(reportedHeight));
  // Bounded before the conversion to int; a height GL cannot allocate fails later,
  // when the targets are created.
  const double rows = std::min(480.0 * h / w, 1.0e6);
  return std::max(16, static_cast<int>(std::lround(rows)));
}

bool InertiaPrecompute(bool genericInertia, const WorkingSize& work) {
  return genericInertia &&
         static_cast<double>(work.width) * static_cast<double>(work.height) > 4000000.0;
}

float FrameTimeStep(double now, double last) {
  if (!std::isfinite(now) || !std::isfinite(last) || last < 0.0 || last >= now)
    return 1.0f / 60.0f;
  return static_cast<float>(std::clamp(now - last, 1.0 / 240.0, 1.0 / 15.0));
}

float BarClock::Advance(float phase) {
  if (!std::isfinite(phase)) phase = 0.0f;
  if (lastBarPhase - 0.5f > phase) barCount += 1.0f;
  if (!(barCount < kBarPeriod)) barCount = std::fmod(barCount, kBarPeriod);
  if (!(barCount >= 0.0f)) barCount = 0.0f;
  lastBarPhase = phase;
  return barCount + phase;
}
