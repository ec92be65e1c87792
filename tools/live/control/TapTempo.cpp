#include "TapTempo.h"

#include <cmath>

namespace noxlive {

std::optional<double> TapTempo::Tap(double seconds) {
  if (!taps_.empty()) {
    const double gap = seconds - taps_.back();
    bool newRow = gap <= 0.0 || gap > kLongestBeat;
    if (!newRow && taps_.size() >= 2) {
      // Off by more than a third of the row's beat: the performer follows new music.
      const double beat = (taps_.back() - taps_.front()) / double(taps_.size() - 1);
      newRow = std::fabs(gap - beat) > beat / 3.0;
    }
    if (newRow) {
      taps_.clear();
      tapsInRow_ = 0;
    }
  }
  taps_.push_back(seconds);
  ++tapsInRow_;
  while (taps_.size() > kTapsAveraged) taps_.pop_front();
  if (taps_.size() < 2) return std::nullopt;
  const double beat = (taps_.back() - taps_.front()) / double(taps_.size() - 1);
  return 60.0 / beat;
}

}  // namespace noxlive
