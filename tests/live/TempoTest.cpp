// The session's tempo: taps within 1 % over 8 taps at any stage tempo, a new row after
// a pause or a change of music, MIDI clock at 24 ticks a beat, and a bar phase that
// wraps and follows the frame clock, the taps and the clock's Start, Stop, Continue.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MidiClock.h"
#include "TapTempo.h"
#include "Tempo.h"

namespace noxlive {
namespace {

// A human's taps: on the beat give or take `jitter` seconds, in a fixed pattern that
// puts the first and last taps on opposite sides (the worst case for an average).
std::vector<double> HumanTaps(double bpm, int count, double jitter, double start = 100.0) {
  const double pattern[] = {-1.0, 0.5, -0.25, 1.0, -0.5, 0.25, -1.0, 1.0, 0.0};
  std::vector<double> taps;
  for (int i = 0; i < count; ++i) {
    const double offset = i == count - 1 ? 1.0 : pattern[i % 9];
    taps.push_back(start + i * 60.0 / bpm + offset * jitter);
  }
  return taps;
}

TEST(TempoTest, EightTapsGiveTheTempoWithinOnePercent) {
  struct Case {
    const char* name;
    double bpm;
  } cases[] = {{"slow ballad", 60.0}, {"hip-hop", 90.0}, {"pop", 120.0},
               {"house", 128.0},      {"techno", 140.0}, {"drum and bass", 174.0},
               {"fast punk", 200.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tempo tempo;
    tempo.SetBpm(c.bpm < 100.0 ? 160.0 : 70.0);  // far from the tapped tempo
    for (const double t : HumanTaps(c.bpm, 8, 0.008)) tempo.Tap(t);
    EXPECT_NEAR(tempo.bpm(), c.bpm, c.bpm * 0.01);
  }
}

TEST(TempoTest, APauseOrANewTempoStartsANewRowOfTaps) {
  struct Case {
    const char* name;
    double gapBeforeSecondRow;  // seconds after the first row's last tap
  } cases[] = {{"after a long pause", 3.0}, {"at once, on the new music's beat", 60.0 / 90.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TapTempo taps;
    std::vector<double> first = HumanTaps(150.0, 6, 0.0);
    for (const double t : first) taps.Tap(t);
    std::optional<double> bpm;
    for (const double t : HumanTaps(90.0, 5, 0.0, first.back() + c.gapBeforeSecondRow)) {
      bpm = taps.Tap(t);
    }
    ASSERT_TRUE(bpm.has_value());
    EXPECT_NEAR(*bpm, 90.0, 0.01);
  }
}

TEST(TempoTest, TheFirstTapOfARowGivesNoTempoAndStartsTheBar) {
  TapTempo taps;
  EXPECT_FALSE(taps.Tap(10.0).has_value());
  EXPECT_EQ(taps.tapsInRow(), 1);
  Tempo tempo;
  tempo.Advance(0.7);
  for (int i = 0; i < 6; ++i) {
    tempo.Tap(20.0 + 0.5 * i);
    // Taps mark beats 1, 2, 3, 4, 1, 2 of the bar.
    EXPECT_DOUBLE_EQ(tempo.barPhase(), double(i % 4) / 4.0) << "tap " << i;
  }
}

TEST(TempoTest, MidiClockGivesTheSendersTempo) {
  struct Case {
    const char* name;
    double bpm;
    double jitter;  // seconds, alternating early and late
  } cases[] = {{"a drum machine at 100", 100.0, 0.0},
               {"a sequencer at 125", 125.0, 0.0},
               {"a laptop at 150, stamped with a millisecond of jitter", 150.0, 0.001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tempo tempo;
    const double tick = 60.0 / (c.bpm * MidiClock::kTicksPerBeat);
    for (int i = 0; i < 3 * MidiClock::kTicksPerBeat; ++i) {
      tempo.ClockTick(50.0 + i * tick + (i % 2 == 0 ? -c.jitter : c.jitter));
    }
    EXPECT_NEAR(tempo.bpm(), c.bpm, c.bpm * 0.01);
  }
}

TEST(TempoTest, TheBarPhaseFollowsTheFrameClockAndWraps) {
  struct Case {
    const char* name;
    double bpm;
    std::vector<double> frames;  // seconds between frames
    double phase;
  } cases[] = {
      {"a beat at 120", 120.0, {0.25, 0.25}, 0.25},
      {"a whole bar at 120 comes back to the start", 120.0, {0.5, 0.5, 0.5, 0.5}, 0.0},
      {"a bar and a half at 90", 90.0, {1.0, 1.0, 1.0, 1.0}, 0.5},
      {"sixty frames of a second at 150", 150.0, std::vector<double>(60, 1.0 / 60.0), 0.625},
      {"a standing frame clock keeps the phase", 120.0, {0.5, 0.0, -1.0}, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tempo tempo;
    tempo.SetBpm(c.bpm);
    for (const double dt : c.frames) tempo.Advance(dt);
    EXPECT_NEAR(tempo.barPhase(), c.phase, 1e-9);
    EXPECT_GE(tempo.barPhase(), 0.0);
    EXPECT_LT(tempo.barPhase(), 1.0);
  }
}

TEST(TempoTest, ARunningClockOwnsThePhaseAndItsStopHoldsTheBar) {
  Tempo tempo;
  tempo.Advance(0.3);
  tempo.ClockStart();
  EXPECT_EQ(tempo.barPhase(), 0.0);
  double t = 0.0;
  for (int i = 0; i < 30; ++i) tempo.ClockTick(t += 0.02);  // 125 bpm
  EXPECT_DOUBLE_EQ(tempo.barPhase(), 30.0 / 96.0);
  tempo.Advance(0.5);  // frames between ticks do not move a clock's phase
  EXPECT_DOUBLE_EQ(tempo.barPhase(), 30.0 / 96.0);
  tempo.ClockStop();
  for (int i = 0; i < 10; ++i) tempo.ClockTick(t += 0.02);
  tempo.Advance(0.5);
  EXPECT_DOUBLE_EQ(tempo.barPhase(), 30.0 / 96.0) << "a stopped clock holds the bar";
  EXPECT_TRUE(tempo.heldByClock());
  tempo.ClockContinue();
  for (int i = 0; i < 66; ++i) tempo.ClockTick(t += 0.02);
  EXPECT_DOUBLE_EQ(tempo.barPhase(), 0.0) << "96 ticks make a bar";
  tempo.ClockStop();
  tempo.SetBpm(100.0);
  EXPECT_FALSE(tempo.heldByClock()) << "a tempo set by hand hands the phase to the frames";
  tempo.Advance(0.6);
  EXPECT_NEAR(tempo.barPhase(), 0.25, 1e-9);
}

TEST(TempoTest, TheTempoStaysInAPlayableRange) {
  struct Case {
    const char* name;
    double asked;
    double kept;
  } cases[] = {{"too slow", 5.0, Tempo::kSlowest},
               {"too fast", 1000.0, Tempo::kFastest},
               {"not a number", std::nan(""), 120.0},
               {"in range", 87.5, 87.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tempo tempo;
    tempo.SetBpm(c.asked);
    EXPECT_EQ(tempo.bpm(), c.kept);
  }
}

}  // namespace
}  // namespace noxlive
