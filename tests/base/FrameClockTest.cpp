// The frame clock in both modes, and the once-per-process choice between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "BaseTestEffects.h"
#include "ChildProcess.h"
#include "TestContext.h"
#include "base/FrameClock.h"

namespace {

using ffglqs::FrameClock;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One frame: the host time sent, in seconds, and the time and step the clock must then report.
struct HostStep {
  double host;
  float time;
  float deltaTime;
};

struct HostSequenceCase {
  const char* name;
  std::vector<HostStep> steps;
};

class HostClockSequenceTest : public ::testing::TestWithParam<HostSequenceCase> {};

// One clock runs through all the steps of a case, so each expected step depends on the host time
// before it. The large constructor argument is a wall clock start and must not show in host mode.
TEST_P(HostClockSequenceTest, FollowsTheHostTime) {
  FrameClock clock(123456789);
  int frame = 0;
  for (const HostStep& step : GetParam().steps) {
    SCOPED_TRACE("host time " + std::to_string(step.host));
    clock.AdvanceHost(step.host);
    ++frame;
    EXPECT_EQ(clock.Frame(), frame);
    EXPECT_NEAR(clock.Time(), step.time, 1e-4f);
    EXPECT_NEAR(clock.DeltaTime(), step.deltaTime, 1e-4f);
    EXPECT_GE(clock.DeltaTime(), 0.0f);
    // The host clock limits a step to a quarter of a second, so a seek or a stall cannot make an
    // effect leap.
    EXPECT_LE(clock.DeltaTime(), 0.25f);
  }
}

// In the first case 10.0 to 10.1 gives 0.1, the jump of 0.9 to 11.0 is cut to 0.25, and going back
// to 10.5 gives 0. Times wrap at 4096: 5000 becomes 904, and 3 * 4096 + 904.05 becomes 904.05. The
// step there is 0.05, so it is taken between wrapped times.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HostClockSequenceTest,
    ::testing::Values(
        HostSequenceCase{
            "ForwardJumpsAndBackwards",
            {{10.0, 10.0f, 0.25f}, {10.1, 10.1f, 0.1f}, {11.0, 11.0f, 0.25f}, {10.5, 10.5f, 0.0f}}},
        HostSequenceCase{"WrapsAt4096",
                         {{5000.0, 904.0f, 0.25f}, {4096.0 * 3 + 904.05, 904.05f, 0.05f}}},
        HostSequenceCase{"ExactWrapIsZero", {{4096.0, 0.0f, 0.0f}}},
        HostSequenceCase{"NeverSentIsZero", {{0.0, 0.0f, 0.0f}, {0.0, 0.0f, 0.0f}}},
        HostSequenceCase{"NegativeHostTime", {{-5.0, -5.0f, 0.0f}, {-4.9, -4.9f, 0.1f}}},
        HostSequenceCase{"SmallSteps",
                         {{1.0, 1.0f, 0.25f}, {1.016, 1.016f, 0.016f}, {1.032, 1.032f, 0.016f}}}),
    [](const ::testing::TestParamInfo<HostSequenceCase>& info) {
      // Googletest allows only letters, digits and underscores in these names, so the case names
      // contain no spaces.
      return std::string(info.param.name);
    });

struct HostileCase {
  const char* name;
  double host;
};

class HostClockHostileTest : public ::testing::TestWithParam<HostileCase> {};

// The bad value arrives between two ordinary frames, so the test covers both the frame that
// receives it and whatever it leaves behind in the clock. Only bounds are checked for the bad
// frame, not an exact time.
TEST_P(HostClockHostileTest, NeverProducesNaNOrInfinity) {
  FrameClock clock(0);
  clock.AdvanceHost(10.0);
  clock.AdvanceHost(GetParam().host);
  EXPECT_TRUE(std::isfinite(clock.Time())) << clock.Time();
  EXPECT_TRUE(std::isfinite(clock.DeltaTime())) << clock.DeltaTime();
  EXPECT_GE(clock.DeltaTime(), 0.0f);
  EXPECT_LE(clock.DeltaTime(), 0.25f);
  // And the next ordinary frame is ordinary again.
  clock.AdvanceHost(20.0);
  EXPECT_FLOAT_EQ(clock.Time(), 20.0f);
  EXPECT_TRUE(std::isfinite(clock.DeltaTime()));
  // The bad frame counts too: 10, the bad value and 20 make three.
  EXPECT_EQ(clock.Frame(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HostClockHostileTest,
    ::testing::Values(HostileCase{"NaN", kNaN}, HostileCase{"PlusInfinity", kInf},
                      HostileCase{"MinusInfinity", -kInf}, HostileCase{"Huge", 1e300}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(FrameClockTest, StartsAtZero) {
  FrameClock clock(42);
  EXPECT_EQ(clock.Time(), 0.0f);
  EXPECT_EQ(clock.DeltaTime(), 0.0f);
  EXPECT_EQ(clock.Frame(), 0);
}

// The counter follows calls, not elapsed time: the host clock moves 0.1 s per call here and the
// wall clock only 1 ms, yet both reach 10.
TEST(FrameClockTest, FrameCounterCountsFromOne) {
  FrameClock host(0);
  FrameClock wall(0);
  for (int i = 1; i <= 10; ++i) {
    host.AdvanceHost(i * 0.1);
    wall.AdvanceWall(int64_t(i) * 1000000);
    if (i == 1) {
      EXPECT_EQ(host.Frame(), 1);
      EXPECT_EQ(wall.Frame(), 1);
    }
  }
  EXPECT_EQ(host.Frame(), 10);
  EXPECT_EQ(wall.Frame(), 10);
}

TEST(FrameClockTest, WallClockIsSecondsSinceConstructionWithUnlimitedSteps) {
  // A start far from zero shows that the time is measured from construction and is not the raw
  // reading.
  const int64_t start = 987654321000LL;
  FrameClock clock(start);
  clock.AdvanceWall(start + 1500000000LL);
  EXPECT_FLOAT_EQ(clock.Time(), 1.5f);
  EXPECT_FLOAT_EQ(clock.DeltaTime(), 1.5f) << "the first step is the whole time since start";
  clock.AdvanceWall(start + 2000000000LL);
  EXPECT_FLOAT_EQ(clock.Time(), 2.0f);
  EXPECT_FLOAT_EQ(clock.DeltaTime(), 0.5f);
  clock.AdvanceWall(start + 62000000000LL);
  EXPECT_FLOAT_EQ(clock.Time(), 62.0f);
  EXPECT_FLOAT_EQ(clock.DeltaTime(), 60.0f) << "not limited like the host clock";
  EXPECT_EQ(clock.Frame(), 3);
}

// A long show on the wall clock: late in the show every frame still sees its own step
// and "time" still moves by it, within one float step below the wrap (0.5 ms); a float
// of a day's seconds resolves only 8 ms.
struct LateWallCase {
  const char* name;
  double hoursIn;
  int fps;
};

class LateWallClockTest : public ::testing::TestWithParam<LateWallCase> {};

// Jumps to a late point of the show, then checks two seconds of frames one by one. The first
// advance covers hours and is left unchecked, because wall steps have no limit.
TEST_P(LateWallClockTest, EveryFrameSeesItsStep) {
  const LateWallCase c = GetParam();
  const int64_t start = 5000000000LL;
  FrameClock clock(start);
  // Whole nanoseconds: at 240 fps this is 4166666, less than one nanosecond short of the true step
  // and far inside the tolerance.
  const int64_t stepNs = 1000000000LL / c.fps;
  int64_t now = start + static_cast<int64_t>(c.hoursIn * 3600.0 * 1.0e9);
  clock.AdvanceWall(now);
  for (int i = 0; i < 2 * c.fps; ++i) {
    const float before = clock.Time();
    now += stepNs;
    clock.AdvanceWall(now);
    const float step = 1.0f / static_cast<float>(c.fps);
    // The step has a tighter tolerance than the difference of two times below, which also carries
    // the rounding of both floats.
    ASSERT_NEAR(clock.DeltaTime(), step, 1.0e-5f) << "frame " << i;
    ASSERT_LT(clock.Time(), static_cast<float>(FrameClock::kWallPeriod));
    if (clock.Time() > before) {
      ASSERT_NEAR(clock.Time() - before, step, 6.0e-4f) << "frame " << i;
    } else {
      // The one frame that wraps lands near the start of the next period.
      ASSERT_LT(clock.Time(), 1.0f) << "frame " << i;
    }
  }
}

// AtTheWrap60 starts 0.1 s before 4096 s, so it crosses the wrap after about six frames. A full
// day is 21 periods and 384 s.
INSTANTIATE_TEST_SUITE_P(Table, LateWallClockTest,
                         ::testing::Values(LateWallCase{"TwoHours240", 2.0, 240},
                                           LateWallCase{"Day240", 24.0, 240},
                                           LateWallCase{"Day144", 24.0, 144},
                                           LateWallCase{"AtTheWrap60", 4095.9 / 3600.0, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// The shown time falls from 4095.99 to 0.01, so subtracting shown times would give about -4096;
// the step must still be 0.02.
TEST(FrameClockTest, WallClockWrapsWithATrueStep) {
  const int64_t start = 0;
  FrameClock clock(start);
  clock.AdvanceWall(static_cast<int64_t>(4095.99 * 1.0e9));
  clock.AdvanceWall(static_cast<int64_t>(4096.01 * 1.0e9));
  EXPECT_NEAR(clock.Time(), 0.01f, 1.0e-4f);
  EXPECT_NEAR(clock.DeltaTime(), 0.02f, 1.0e-5f) << "the step across the wrap is not negative";
}

// ---- FX_DEMO_CLOCK, read once per process -------------------------------------------

// Sets or removes an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // Copied before the variable changes, since setenv may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnvironment() {
    // The optional keeps "was absent" apart from "was empty", which matters because an empty
    // FX_DEMO_CLOCK still counts as set.
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass literals.
  const char* name_;
  std::optional<std::string> saved_;
};

// Must match the suite and test name below. The DISABLED_ prefix keeps the test out of ordinary
// runs.
constexpr const char* kChildTest = "HostClockModeChild.DISABLED_ModeIsReadOncePerProcess";

// Runs a frame of a fresh effect whose host sent 5000 s and answers its "time".
float FirstFrameTime(basetest::SmallEffect& effect, double* deltaTime) {
  const ffgl::Viewport viewport{0, 0, 32, 32};
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  effect.SetTime(5000.0);
  ffgl::ProcessOpenGLData data{0, nullptr, 0};
  EXPECT_EQ(effect.ProcessOpenGL(&data), FF_SUCCESS);
  *deltaTime = effect.Clock().DeltaTime();
  // Read before DeInitGL, so the answer does not depend on what the teardown does to the clock.
  const float time = effect.Clock().Time();
  effect.DeInitGL();
  return time;
}

// Only meaningful in a process of its own, started by the test below.
TEST(HostClockModeChild, DISABLED_ModeIsReadOncePerProcess) {
  if (!noxtest::InFreshChild()) GTEST_SKIP() << "runs only in a fresh process";
  // The parent test passes its expectation through the environment, which the child inherits.
  const char* expectText = std::getenv("NOX_EXPECT_HOST_CLOCK");
  ASSERT_NE(expectText, nullptr);
  const bool expected = std::string(expectText) == "1";
  std::string error;
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;

  // The second round uses a new effect after the variable has been flipped, so a choice made per
  // instance would fail there.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first instance" : "after the variable changed");
    basetest::SmallEffect effect;
    double deltaTime = -1.0;
    const float time = FirstFrameTime(effect, &deltaTime);
    if (expected) {
      // 5000 wraps to 904, and the first step, measured from zero, is cut to 0.25.
      EXPECT_FLOAT_EQ(time, 904.0f);
      EXPECT_FLOAT_EQ(deltaTime, 0.25f);
    } else {
      EXPECT_GE(time, 0.0f);
      // Generous enough for a slow start, yet far below the 904 that the host clock would show.
      EXPECT_LT(time, 60.0f) << "seconds since construction";
      // On the wall clock the first step is the whole time since construction, so both values
      // agree.
      EXPECT_FLOAT_EQ(static_cast<float>(deltaTime), time);
    }
    EXPECT_EQ(ffglqs::HostClockMode(), expected);
    // The setting was taken at the first frame; changing the variable now does nothing.
    if (expected)
      unsetenv("FX_DEMO_CLOCK");
    else
      setenv("FX_DEMO_CLOCK", "1", 1);
    EXPECT_EQ(ffglqs::HostClockMode(), expected);
  }
}

struct ModeCase {
  const char* name;
  const char* value;  // null: variable absent
  bool hostClock;
};

class HostClockModeTest : public ::testing::TestWithParam<ModeCase> {};

// The choice is made once per process, so each case needs a new one. Both variables are set before
// the child starts and are restored when the test ends.
TEST_P(HostClockModeTest, VariablePresenceChoosesTheClock) {
  const ModeCase& c = GetParam();
  ScopedEnvironment demo("FX_DEMO_CLOCK", c.value);
  ScopedEnvironment expect("NOX_EXPECT_HOST_CLOCK", c.hostClock ? "1" : "0");
  const noxtest::ChildResult result = noxtest::RunTestInFreshProcess(kChildTest);
  EXPECT_TRUE(result.Succeeded()) << result.Describe();
  // A run that matched no test, or skipped it, can still exit with success; only the OK line
  // proves that the child's checks ran.
  EXPECT_NE(result.output.find(std::string("[       OK ] ") + kChildTest), std::string::npos)
      << "the child test did not run:\n"
      << result.Describe();
}

// Presence alone decides: "0" and the empty string choose the host clock just as "1" does, and
// only an absent variable gives the wall clock.
INSTANTIATE_TEST_SUITE_P(Environment, HostClockModeTest,
                         ::testing::Values(ModeCase{"Absent", nullptr, false},
                                           ModeCase{"Set", "1", true}, ModeCase{"Zero", "0", true},
                                           ModeCase{"EmptyCounts", "", true}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
