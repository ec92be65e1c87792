/*
 * Turns the sizes, option values and times a host reports into bounded numbers for the GL passes.
 * Sizes are worked out in floating point, then rounded and held to a minimum, so a report of zero
 * still gives a positive size. Only the bar clock carries state from call to call; the other
 * functions depend on their arguments alone.
 */
#include "pipeline/FrameDecisions.h"

#include <algorithm>
#include <cmath>

int RoundedOption(float value, int fallback) {
  if (!std::isfinite(value) || std::fabs(value) > 1.0e9f) return fallback;
  return static_cast<int>(std::lround(value));
}

float RenderScale(int option, int viewportWidth, int viewportHeight) {
  switch (option) {
    case 1:
      return 1.0f;
    case 2:
      return 0.75f;
    case 3:
      return 0.5f;
    default: {
      const double area = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
      if (area > 1.0) {
        // A 7680 x 4320 viewport has four times this area, so s is 0.5; 4096 x 2160 gives about
        // 0.97 and stays at full scale.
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

WorkingSize StabiliserSize(unsigned pictureWidth, unsigned pictureHeight, unsigned allocatedWidth,
                           unsigned allocatedHeight, const WorkingSize& work, float scale) {
  const double allocW = std::clamp(static_cast<double>(allocatedWidth), 1.0, 65536.0);
  const double allocH = std::clamp(static_cast<double>(allocatedHeight), 1.0, 65536.0);
  // Written as a negation so that a NaN scale also keeps the allocated size.
  if (!(scale < 0.999f)) return {static_cast<int>(allocW), static_cast<int>(allocH)};
  // The picture, not the allocation, is what must fit; padding shrinks with it.
  const double picW = std::clamp(static_cast<double>(pictureWidth), 1.0, allocW);
  const double picH = std::clamp(static_cast<double>(pictureHeight), 1.0, allocH);
  // A 1920 x 1080 picture in a 2048 x 1088 allocation, with a working size of 960 x 540, gives f =
  // 0.5 and a 1024 x 544 target.
  const double f = std::min({1.0, static_cast<double>(std::max(1, work.width)) / picW,
                             static_cast<double>(std::max(1, work.height)) / picH});
  return {std::max(1, static_cast<int>(std::lround(allocW * f))),
          std::max(1, static_cast<int>(std::lround(allocH * f)))};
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
  // A clock that stands still or runs back gives 1/60, not the 1/240 the clamp would make of it.
  if (!std::isfinite(now) || !std::isfinite(last) || last < 0.0 || last >= now) return 1.0f / 60.0f;
  return static_cast<float>(std::clamp(now - last, 1.0 / 240.0, 1.0 / 15.0));
}

float BarClock::Advance(float phase) {
  if (!std::isfinite(phase)) phase = 0.0f;
  // A phase going from 0.98 to 0.02 counts a bar (0.48 > 0.02); a slip from 0.60 to 0.55 does not.
  if (lastBarPhase - 0.5f > phase) barCount += 1.0f;
  if (!(barCount < kBarPeriod)) barCount = std::fmod(barCount, kBarPeriod);
  // A NaN count passes through fmod as NaN and fails this comparison too, so it restarts at zero.
  if (!(barCount >= 0.0f)) barCount = 0.0f;
  lastBarPhase = phase;
  return barCount + phase;
}
