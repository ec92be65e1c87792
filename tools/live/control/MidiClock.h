// Tempo from MIDI clock: 24 ticks a beat, their average interval over the last two
// beats. A clock that went quiet for a second starts over, so a sender restarted at
// another tempo is followed at once.
#pragma once

#include <deque>
#include <optional>

namespace noxlive {

class MidiClock {
 public:
  static constexpr int kTicksPerBeat = 24;
  static constexpr size_t kTicksAveraged = 2 * kTicksPerBeat + 1;
  static constexpr double kLongestTickGap = 1.0;

  // A tick at `seconds`; answers beats per minute from the second tick on.
  std::optional<double> Tick(double seconds);

 private:
  std::deque<double> ticks_;
};

}  // namespace noxlive
