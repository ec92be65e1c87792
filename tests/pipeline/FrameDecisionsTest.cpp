// The frame driver's per-frame decisions, which need no GL: render scale and working
// size, field height, the inertia precompute switch, the time step, the bar counter
// and the per-second rates of the temporal passes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "pipeline/FrameDecisions.h"
#include "pipeline/MaskField.h"
#include "pipeline/TemporalRates.h"

namespace {

// NaN compares false with everything, so a clamp built on plain comparisons can let it through;
// cases using it check that a usable value comes back.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The name generators must return std::string. gtest allows letters, digits and underscores there
// and needs unique names within a suite.
std::string Named(const char* name) { return name; }

// ---- Render scale and working size.

struct ScaleCase {
  const char* name;
  // Index of the render scale option: 0 is automatic, 1 full size, 2 is 0.75 and 3 is 0.5. The
  // table expects 7 and -3 to act as 0.
  int option;
  int vpW;
  int vpH;
  float scale;
  int workW;
  int workH;
};

class RenderScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(RenderScaleTest, ScaleAndWorkingSize) {
  const ScaleCase& c = GetParam();
  // The computed scale, not the table's, goes on into WorkingSizeFor, so the two functions are
  // tested as a chain.
  const float s = RenderScale(c.option, c.vpW, c.vpH);
  EXPECT_NEAR(s, c.scale, 1e-6f);
  const WorkingSize work = WorkingSizeFor(c.vpW, c.vpH, s);
  EXPECT_EQ(work.width, c.workW);
  EXPECT_EQ(work.height, c.workH);
}

// 7680x4320 has 33,177,600 pixels, so the ratio is 0.25 and the scale 0.5. For 5000x2000 the scale
// gives 4553.68 by 1821.47, rounded to 4554 by 1821. The empty viewport keeps scale 1 and ends at
// the minimum size.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderScaleTest,
    ::testing::Values(
        // Auto: sqrt(8,294,400 / 2,073,600) = 2 is not below 0.92.
        ScaleCase{"Auto1920x1080KeepsFull", 0, 1920, 1080, 1.0f, 1920, 1080},
        ScaleCase{"Auto7680x4320Halves", 0, 7680, 4320, 0.5f, 3840, 2160},
        // sqrt(0.9375) = 0.968 reduces by less than 8 %: kept at full size.
        ScaleCase{"Auto4096x2160KeepsFull", 0, 4096, 2160, 1.0f, 4096, 2160},
        ScaleCase{"Auto3840x2160KeepsFull", 0, 3840, 2160, 1.0f, 3840, 2160},
        // 8,294,400 / (4400 * 2160) = 0.8727: sqrt 0.9342 is still kept.
        ScaleCase{"Auto4400x2160KeepsFull", 0, 4400, 2160, 1.0f, 4400, 2160},
        // sqrt(8,294,400 / 10,000,000) = 0.9107 is below 0.92 and used.
        ScaleCase{"Auto5000x2000Reduces", 0, 5000, 2000, 0.9107360f, 4554, 1821},
        ScaleCase{"AutoEmptyViewport", 0, 0, 0, 1.0f, 16, 16},
        ScaleCase{"Full", 1, 7680, 4320, 1.0f, 7680, 4320},
        ScaleCase{"SeventyFive1920x1080", 2, 1920, 1080, 0.75f, 1440, 810},
        ScaleCase{"Fifty1920x1080", 3, 1920, 1080, 0.5f, 960, 540},
        // The 16 minimum per axis.
        ScaleCase{"SeventyFive100x10", 2, 100, 10, 0.75f, 75, 16},
        // 0.75 * 13 = 9.75 -> 16; 0.75 * 22 = 16.5 rounds away from zero to 17.
        ScaleCase{"SeventyFiveRoundsHalfUp", 2, 22, 13, 0.75f, 17, 16},
        ScaleCase{"UnknownIndexIsAuto", 7, 7680, 4320, 0.5f, 3840, 2160},
        ScaleCase{"NegativeIndexIsAuto", -3, 7680, 4320, 0.5f, 3840, 2160}),
    [](const auto& info) { return Named(info.param.name); });

// ---- Field height.

struct FieldCase {
  const char* name;
  // Unsigned, since the last case uses a height of 4,000,000,000, which does not fit a 32-bit
  // signed int.
  unsigned width;
  unsigned height;
  int fieldH;
};

class FieldHeightTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldHeightTest, FromReportedViewport) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(FieldHeight(c.width, c.height), c.fieldH);
}

// The expected heights follow 480 * height / width, held between 16 and 1,000,000: 480 * 1080 /
// 1920 = 270, and 480 * 10 / 4000 = 1.2 is raised to 16. A zero side counts as 1, so 0 by 10 gives
// 4800.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldHeightTest,
    ::testing::Values(FieldCase{"Landscape1920x1080", 1920, 1080, 270},
                      FieldCase{"Portrait1080x1920", 1080, 1920, 853},
                      FieldCase{"Wide4000x10", 4000, 10, 16}, FieldCase{"Square", 512, 512, 480},
                      FieldCase{"ZeroSizeCountsAsOne", 0, 0, 480},
                      FieldCase{"ZeroWidth", 0, 10, 4800},
                      // Bounded before the conversion; such a field cannot be allocated
                      // and the frame fails later, cleanly.
                      FieldCase{"ExtremePortraitBounded", 1, 4000000000u, 1000000}),
    [](const auto& info) { return Named(info.param.name); });

// ---- Inertia precompute.

struct InertiaCase {
  const char* name;
  bool generic;
  int width;
  int height;
  bool on;
};

class InertiaPrecomputeTest : public ::testing::TestWithParam<InertiaCase> {};

TEST_P(InertiaPrecomputeTest, AboveFourMillionPixels) {
  const InertiaCase& c = GetParam();
  EXPECT_EQ(InertiaPrecompute(c.generic, {c.width, c.height}), c.on);
}

// The limit is exclusive: 4,000,000 is off and 4,002,000 is on. 70000 * 70000 = 4,900,000,000 is
// above the int maximum of 2,147,483,647.
INSTANTIATE_TEST_SUITE_P(
    Table, InertiaPrecomputeTest,
    ::testing::Values(InertiaCase{"Area4002000On", true, 2001, 2000, true},
                      InertiaCase{"Area4000000Off", true, 2000, 2000, false},
                      InertiaCase{"FullHdOff", true, 1920, 1080, false},
                      InertiaCase{"UhdOn", true, 3840, 2160, true},
                      InertiaCase{"NoGenericInertiaOff", false, 3840, 2160, false},
                      // The product is taken in double precision, not int.
                      InertiaCase{"LargeProductDoesNotOverflow", true, 70000, 70000, true}),
    [](const auto& info) { return Named(info.param.name); });

// ---- Time step.

struct DtCase {
  const char* name;
  double now;
  // Host time of the frame before. The first frame passes -1.0, while 0.0 is a real time, as the
  // FromZero case checks.
  double last;
  float dt;
};

class TimeStepTest : public ::testing::TestWithParam<DtCase> {};

TEST_P(TimeStepTest, ClampedHostStep) {
  const DtCase& c = GetParam();
  const float dt = FrameTimeStep(c.now, c.last);
  EXPECT_TRUE(std::isfinite(dt));
  EXPECT_NEAR(dt, c.dt, 1e-6f);
}

constexpr double kDNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDInf = std::numeric_limits<double>::infinity();

// A difference that is zero, negative or NaN falls back to 1/60 s; a positive one is clamped to
// between 1/240 and 1/15 s. So 0.5 s gives 1/15, 0.001 s gives 1/240, and 0.02 s passes unchanged.
INSTANTIATE_TEST_SUITE_P(Table, TimeStepTest,
                         ::testing::Values(DtCase{"FirstFrame", 10.0, -1.0, 1.0f / 60.0f},
                                           DtCase{"HostTimeGoesBack", 4.0, 5.0, 1.0f / 60.0f},
                                           DtCase{"SameTime", 5.0, 5.0, 1.0f / 60.0f},
                                           DtCase{"HalfSecondGapClamped", 5.5, 5.0, 1.0f / 15.0f},
                                           DtCase{"OneMillisecondClamped", 5.001, 5.0,
                                                  1.0f / 240.0f},
                                           DtCase{"ThirtyFps", 1.0 + 1.0 / 30.0, 1.0, 1.0f / 30.0f},
                                           DtCase{"FromZero", 0.02, 0.0, 0.02f},
                                           DtCase{"NaNNow", kDNaN, 5.0, 1.0f / 60.0f},
                                           DtCase{"NaNLast", 5.0, kDNaN, 1.0f / 60.0f}),
                         [](const auto& info) { return Named(info.param.name); });

// The parameterised cases run as Table/TimeStepTest, so this plain test can share the name without
// mixing fixtures.
TEST(TimeStepTest, NonFiniteHostTimesGiveAFiniteStepInRange) {
  for (double now : {kDInf, -kDInf, kDNaN}) {
    for (double last : {-1.0, 0.0, 5.0, kDInf, kDNaN}) {
      // Infinity minus infinity is NaN and infinity minus a finite time stays infinite, so the
      // loops reach both kinds of bad difference.
      const float dt = FrameTimeStep(now, last);
      EXPECT_TRUE(std::isfinite(dt)) << now << " after " << last;
      EXPECT_GE(dt, 1.0f / 240.0f - 1e-7f);
      EXPECT_LE(dt, 1.0f / 15.0f + 1e-7f);
    }
  }
}

// ---- Bar counter.

struct BarCase {
  const char* name;
  float from;
  float to;
  float barsAdded;
};

class BarClockTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarClockTest, CountsWrapsThatDropMoreThanHalf) {
  const BarCase& c = GetParam();
  BarClock clock;
  clock.Advance(c.from);
  // Read after the first Advance, so whatever that call did to the count stays out of the
  // difference.
  const float before = clock.barCount;
  const float beat = clock.Advance(c.to);
  EXPECT_EQ(clock.barCount - before, c.barsAdded);
  // The result joins whole bars from the count with the phase just passed in: one bar at phase 0.1
  // reads as 1.1.
  EXPECT_FLOAT_EQ(beat, clock.barCount + c.to);
}

TEST(BarClockTest, NaNPhaseKeepsTheClockFinite) {
  BarClock clock;
  clock.Advance(0.4f);
  EXPECT_TRUE(std::isfinite(clock.Advance(kNaN)));
  EXPECT_TRUE(std::isfinite(clock.barCount));
  EXPECT_TRUE(std::isfinite(clock.Advance(0.2f)));
}

// 0.9 to 0.1 falls by 0.8 and counts as a new bar. 0.75 and 0.25 are exact in binary, so their
// difference is exactly 0.5 and tests that the comparison is strict.
INSTANTIATE_TEST_SUITE_P(Table, BarClockTest,
                         ::testing::Values(BarCase{"WrapCounts", 0.9f, 0.1f, 1.0f},
                                           BarCase{"SmallDropDoesNotCount", 0.3f, 0.0f, 0.0f},
                                           BarCase{"ExactlyHalfDoesNotCount", 0.75f, 0.25f, 0.0f},
                                           BarCase{"Forward", 0.1f, 0.6f, 0.0f}),
                         [](const auto& info) { return Named(info.param.name); });

TEST(BarClockTest, WrapsAtAPowerOfTwoAndKeepsThePhaseExact) {
  BarClock clock;
  // The state is set by hand to the last bar before the period. The next phase falls by 0.8875,
  // counts as a wrap, and the count must return to 0 instead of reaching 4096.
  clock.barCount = BarClock::kBarPeriod - 1.0f;
  clock.lastBarPhase = 0.95f;
  const float beat = clock.Advance(0.0625f);
  EXPECT_EQ(clock.barCount, 0.0f) << "bar 4096 is bar 0 again";
  EXPECT_EQ(beat, 0.0625f);
  // A day of bars later the fraction of the bar is still the host's phase exactly.
  for (int bar = 0; bar < 100000; ++bar) {
    // Each round rises to 0.9 and falls to 0.1, which is one wrap. 100,000 bars on from 0, the
    // count is 100,000 - 24 * 4096 = 1696.
    clock.Advance(0.9f);
    clock.Advance(0.1f);
  }
  // Near 1696 neighbouring floats are about 0.00012 apart, so the phase survives within 0.001.
  // Near 100,000, without the period, they would be about 0.0078 apart and the last check would
  // fail.
  const float late = clock.Advance(0.3f);
  EXPECT_LT(clock.barCount, BarClock::kBarPeriod);
  EXPECT_NEAR(late - clock.barCount, 0.3f, 0.001f);
}

TEST(BarClockTest, CountsAcrossManyBars) {
  BarClock clock;
  for (int bar = 0; bar < 3; ++bar)
    for (float phase : {0.0f, 0.25f, 0.5f, 0.75f}) clock.Advance(phase);
  // Wraps 0.75 -> 0.0 happened twice (bars two and three).
  EXPECT_EQ(clock.barCount, 2.0f);
  // From 0.75 to 0.1 is a fall of 0.65, so this call adds the third bar before it returns.
  EXPECT_FLOAT_EQ(clock.Advance(0.1f), 3.1f);
}

// ---- Option rounding.

struct RoundCase {
  const char* name;
  float value;
  int expected;
};

class RoundedOptionTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundedOptionTest, HalvesAwayFromZero) {
  // -7 is the fallback; no rounded value in the table equals it, so it cannot be mistaken for a
  // result.
  EXPECT_EQ(RoundedOption(GetParam().value, -7), GetParam().expected);
}

// Rounding to even would give 0 for both halves. NaN, infinity and 1.0e20 have no int value and
// converting them is undefined behaviour, so the fallback has to be picked before the conversion.
INSTANTIATE_TEST_SUITE_P(Table, RoundedOptionTest,
                         ::testing::Values(RoundCase{"Half", 0.5f, 1},
                                           RoundCase{"NegativeHalf", -0.5f, -1},
                                           RoundCase{"Below", 2.49f, 2}, RoundCase{"NaN", kNaN, -7},
                                           RoundCase{"Infinity", -kInf, -7},
                                           RoundCase{"BeyondInt", 1.0e20f, -7}),
                         [](const auto& info) { return Named(info.param.name); });

// ---- Per-second rates of the temporal passes.

struct RateCase {
  const char* name;
  float edgeSmooth;
  float dt;
  float amin;
};

class SmoothingRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(SmoothingRateTest, FollowRate) {
  const RateCase& c = GetParam();
  const float amin = FieldSmoothingRate(c.edgeSmooth, c.dt);
  EXPECT_TRUE(std::isfinite(amin));
  EXPECT_NEAR(amin, c.amin, 1e-5f);
}

// At 60 frames per second the kept part is 0.9 times the setting, so 0.8 keeps 0.72 and the rate
// is 0.28. At other steps the kept part is raised to dt * 60. A setting of 0.001 counts as off and
// gives 1, not 0.9991.
INSTANTIATE_TEST_SUITE_P(
    Table, SmoothingRateTest,
    ::testing::Values(RateCase{"OffFollowsAtOnce", 0.0f, 1.0f / 60.0f, 1.0f},
                      RateCase{"BarelyOnIsOff", 0.001f, 1.0f / 60.0f, 1.0f},
                      RateCase{"FullAt60Fps", 1.0f, 1.0f / 60.0f, 0.1f},
                      // Twice the step: the kept part is squared, so per second alike.
                      RateCase{"FullAt30Fps", 1.0f, 1.0f / 30.0f, 1.0f - 0.81f},
                      RateCase{"DefaultAt60Fps", 0.8f, 1.0f / 60.0f, 1.0f - 0.72f}),
    [](const auto& info) { return Named(info.param.name); });

// Hostile values a host may send for "Edge_Smooth" (the range is not enforced) must
// still give a usable rate: the shaders clamp the rate, but a NaN survives clamp.
TEST(SmoothingRateTest, HostileEdgeSmoothGivesFiniteRate) {
  // A negative number raised to a fractional power is NaN, and 1/240 s gives the exponent 0.25, so
  // the negative values meet whole and fractional exponents.
  for (float e : {-0.5f, -1.0f, 1.5f, 10.0f}) {
    for (float dt : {1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 240.0f}) {
      EXPECT_TRUE(std::isfinite(SmoothingRate(e, dt))) << "Edge_Smooth " << e << ", dt " << dt;
    }
  }
}

struct DecayCase {
  const char* name;
  float decay;
  float dt;
  float perFrame;
};

class DecayPerFrameTest : public ::testing::TestWithParam<DecayCase> {};

TEST_P(DecayPerFrameTest, KeptPerFrame) {
  const DecayCase& c = GetParam();
  EXPECT_NEAR(DecayPerFrame(c.decay, c.dt), c.perFrame, 1e-5f);
}

// The share is raised to dt * 60, so one 30 Hz frame keeps as much as two 60 Hz frames: 0.99 *
// 0.99 = 0.9801. A decay of 1 is held at 0.999, so old content still fades.
INSTANTIATE_TEST_SUITE_P(Table, DecayPerFrameTest,
                         ::testing::Values(DecayCase{"At60Fps", 0.99f, 1.0f / 60.0f, 0.99f},
                                           DecayCase{"At30FpsSquared", 0.99f, 1.0f / 30.0f,
                                                     0.9801f},
                                           DecayCase{"ZeroKeepsNothing", 0.0f, 1.0f / 60.0f, 0.0f},
                                           DecayCase{"CappedBelowOne", 1.0f, 1.0f / 60.0f, 0.999f},
                                           DecayCase{"NegativeIsZero", -2.0f, 1.0f / 60.0f, 0.0f},
                                           DecayCase{"NaNIsZero", kNaN, 1.0f / 60.0f, 0.0f}),
                         [](const auto& info) { return Named(info.param.name); });

}  // namespace
