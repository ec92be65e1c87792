/*
 * Lets one of two sources move the bar phase between taps, as the clock state says: elapsed frame
 * time while free, the count of MIDI ticks while running, and neither while stopped.
 */
#include "Tempo.h"

#include <algorithm>
#include <cmath>

namespace noxlive {
namespace {

double Wrapped(double phase) { return phase - std::floor(phase); }

}  // namespace

void Tempo::SetBpm(double bpm) {
  if (!std::isfinite(bpm)) return;
  bpm_ = std::clamp(bpm, kSlowest, kFastest);
  if (clockState_ == ClockState::kStopped) clockState_ = ClockState::kFree;
}

void Tempo::Tap(double seconds) {
  const std::optional<double> bpm = taps_.Tap(seconds);
  if (bpm) SetBpm(*bpm);
  // A row's first tap yields no tempo, so SetBpm has not run to end the hold.
  if (clockState_ == ClockState::kStopped) clockState_ = ClockState::kFree;
  // Taps mark beats: the first of a row is the bar's start.
  phase_ = double((taps_.tapsInRow() - 1) % kBeatsPerBar) / kBeatsPerBar;
}

void Tempo::Advance(double seconds) {
  if (clockState_ != ClockState::kFree || !(seconds > 0.0)) return;
  // At 120 BPM, half a second adds 0.5 * 120 / 240 = 0.25 of a bar, which is one beat.
  phase_ = Wrapped(phase_ + seconds * bpm_ / (60.0 * kBeatsPerBar));
}

void Tempo::ClockTick(double seconds) {
  if (const std::optional<double> bpm = clock_.Tick(seconds)) {
    // Set directly, since SetBpm would free a stopped phase on ticks that still arrive after Stop.
    bpm_ = std::clamp(*bpm, kSlowest, kFastest);
  }
  if (clockState_ != ClockState::kRunning) return;
  ++clockTicks_;
  const long perBar = long(MidiClock::kTicksPerBeat) * kBeatsPerBar;
  phase_ = double(clockTicks_ % perBar) / double(perBar);
}

void Tempo::ClockStart() {
  clockState_ = ClockState::kRunning;
  clockTicks_ = 0;
  phase_ = 0.0;
}

void Tempo::ClockContinue() { clockState_ = ClockState::kRunning; }

void Tempo::ClockStop() { clockState_ = ClockState::kStopped; }

}  // namespace noxlive
