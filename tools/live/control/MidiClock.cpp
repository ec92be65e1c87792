/*
 * Averages the spacing of recent clock ticks into a tempo.
 */
#include "MidiClock.h"

namespace noxlive {

std::optional<double> MidiClock::Tick(double seconds) {
  if (!ticks_.empty()) {
    const double gap = seconds - ticks_.back();
    if (gap < 0.0 || gap > kLongestTickGap) ticks_.clear();
  }
  ticks_.push_back(seconds);
  while (ticks_.size() > kTicksAveraged) ticks_.pop_front();
  if (ticks_.size() < 2) return std::nullopt;
  const double tick = (ticks_.back() - ticks_.front()) / double(ticks_.size() - 1);
  // At 120 beats a minute, 49 ticks span 48 gaps in 1 s: 60 / (1/48 * 24) = 120.
  return 60.0 / (tick * kTicksPerBeat);
}

}  // namespace noxlive
