// Tempo from a performer tapping the beat: the average interval of the last taps in a
// row. A long pause starts a new row, and so does a tap far off the row's beat (the
// music changed), so a new tempo needs no waiting.
#pragma once

#include <deque>
#include <optional>

namespace noxlive {

class TapTempo {
 public:
  // Pauses longer than this (a beat slower than 30 per minute) start a new row.
  static constexpr double kLongestBeat = 2.0;
  // Taps kept: the average spans up to this many minus one intervals.
  static constexpr size_t kTapsAveraged = 9;

  // A tap at `seconds` (any steady clock). Answers beats per minute from the second
  // tap of a row on, and nothing for a row's first tap.
  std::optional<double> Tap(double seconds);
  // Taps in the current row (0 before the first); the first one is the bar's start.
  int tapsInRow() const { return tapsInRow_; }

 private:
  std::deque<double> taps_;
  int tapsInRow_ = 0;
};

}  // namespace noxlive
