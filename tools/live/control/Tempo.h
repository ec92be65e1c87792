// The session's tempo and bar phase (4 beats a bar), which the plug-in gets every
// frame as the host's beat information. The frame clock moves the phase on; taps,
// a typed or sent BPM and MIDI clock set the tempo. A running MIDI clock (after
// Start or Continue) owns the phase, tick by tick, and its Stop holds the bar where
// it is until the clock starts again or the performer taps or sets a tempo.
#pragma once

#include "MidiClock.h"
#include "TapTempo.h"

namespace noxlive {

class Tempo {
 public:
  static constexpr double kSlowest = 20.0;
  static constexpr double kFastest = 300.0;
  static constexpr int kBeatsPerBar = 4;

  double bpm() const { return bpm_; }
  // 0 at the bar's first beat, up to (not including) 1.
  double barPhase() const { return phase_; }
  // 1 to 4.
  int beat() const { return int(phase_ * kBeatsPerBar) + 1; }
  bool heldByClock() const { return clockState_ == ClockState::kStopped; }
  bool followsClock() const { return clockState_ == ClockState::kRunning; }

  // Kept between kSlowest and kFastest; anything else (not a number) is ignored.
  void SetBpm(double bpm);
  // A tap at `seconds` on a steady clock: the row's first tap starts the bar, the
  // following ones give the tempo and put the phase on their beat.
  void Tap(double seconds);
  // The frame clock: `seconds` passed since the last frame.
  void Advance(double seconds);

  // MIDI real-time messages, `seconds` on a steady clock.
  void ClockTick(double seconds);
  void ClockStart();
  void ClockContinue();
  void ClockStop();

 private:
  enum class ClockState { kFree, kRunning, kStopped };

  double bpm_ = 120.0;
  double phase_ = 0.0;
  TapTempo taps_;
  MidiClock clock_;
  ClockState clockState_ = ClockState::kFree;
  long clockTicks_ = 0;  // ticks since Start, while running
};

}  // namespace noxlive
