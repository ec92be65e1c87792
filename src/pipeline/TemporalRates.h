#pragma once

#include <algorithm>
#include <cmath>

// Per-frame factors of the temporal passes, raised to 60 * dt so that fades and
// follow rates are defined per second, whatever the frame rate.

// Follow rate of the edge smoothing for small changes. The host may send a negative
// "Edge_Smooth"; a negative base to a fractional power is NaN, which would survive the
// shaders' clamp, so such a value follows at once like no smoothing.
inline float SmoothingRate(float edgeSmooth, float dt) {
  const double base = std::max(0.0, 0.9 * static_cast<double>(edgeSmooth));
  return static_cast<float>(1.0 - std::pow(base, 60.0 * static_cast<double>(dt)));
}

// How much of a trail survives one frame.
inline float DecayPerFrame(float decay, float dt) {
  const double d = std::clamp(static_cast<double>(decay), 0.0, static_cast<double>(0.999f));
  return static_cast<float>(std::pow(std::isnan(d) ? 0.0 : d, 60.0 * dt));
}
