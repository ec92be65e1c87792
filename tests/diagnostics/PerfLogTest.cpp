#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "GLTest.h"
#include "PerfTestSupport.h"
#include "base/gl/GL.h"
#include "diagnostics/PerfLog.h"

namespace diagtest {
namespace {

constexpr double kFrame = 1.0 / 60.0;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The fields of one log line after the time stamp and the name.
struct LineValues {
  int width = 0;
  int height = 0;
  int percent = 0;
  double fps = 0, gpuAverage = 0, gpuMax = 0, cpuAverage = 0, cpuMax = 0;
};

// "YYYY-MM-DD hh:mm:ss".
bool IsTimeStamp(const std::string& text) {
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

// Splits a log line into its values; the exact spacing is checked by the format tests.
bool ParseLine(const std::string& line, LineValues* v) {
  constexpr size_t kStamp = 19, kName = 16;
  if (line.size() < kStamp + 2 + kName + 2 || !IsTimeStamp(line.substr(0, kStamp)) ||
      line.compare(kStamp, 2, "  ") != 0 || line.compare(kStamp + 2 + kName, 2, "  ") != 0)
    return false;
  const std::string rest = line.substr(kStamp + 2 + kName + 2);
  int consumed = 0;
  const int n = std::sscanf(
      rest.c_str(), "%dx%d scale %d%%  %lf fps  gpu %lf ms (max %lf)  cpu %lf ms (max %lf)%n",
      &v->width, &v->height, &v->percent, &v->fps, &v->gpuAverage, &v->gpuMax, &v->cpuAverage,
      &v->cpuMax, &consumed);
  return n == 8 && static_cast<size_t>(consumed) == rest.size();
}

std::string LocalStamp(int64_t wallNanoseconds) {
  const std::time_t t = static_cast<std::time_t>(wallNanoseconds / 1000000000);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

class PerfLogTest : public noxtest::GLTest {
 protected:
  void SetUp() override {
    savedName_ = PerfLogPluginName();
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(scratch_.path().empty());
    // A line meant for the current folder, or one sent there by a fault, lands in the
    // scratch folder rather than wherever the tests were started.
    ASSERT_NE(getcwd(previousFolder_, sizeof previousFolder_), nullptr);
    ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
    SetPerfLogPluginName("Nox Tessel");
    env().documents = scratch_.path() + "/Docs";
    start_ = env().now;
  }
  void TearDown() override {
    PerfRelease(a_);
    PerfRelease(b_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    SetPerfLogPluginName(savedName_.c_str());
    if (previousFolder_[0]) {
      EXPECT_EQ(chdir(previousFolder_), 0);
    }
  }

  FakePerfEnvironment& env() { return fake_.env; }
  std::string Path(const std::string& relative) const { return scratch_.path() + "/" + relative; }

  // One host frame of `cpuMs` inside Render; the clock then runs on to the next 1/60 s.
  void Frame(PerfState& state, double cpuMs = 4.0, int width = 1920, int height = 1080,
             float scale = 1.0f) {
    const double begin = env().now;
    PerfFrameBegin(state);
    env().now = begin + cpuMs / 1000.0;
    PerfFrameEnd(state, width, height, scale);
    env().now = begin + kFrame;
  }
  // Frames until the clock reaches `seconds` after the test's start.
  void RunUntil(PerfState& state, double seconds) {
    while (env().now < start_ + seconds) Frame(state);
  }

  ScratchFolder scratch_;
  ScopedFakeEnvironment fake_;
  std::string savedName_;
  char previousFolder_[PATH_MAX] = {};
  double start_ = 0.0;
  PerfState a_;
  PerfState b_;
};

TEST_F(PerfLogTest, OffWithoutVariableOrMarkerAndTouchesNoGL) {
  scratch_.MakeFolder("Docs/NoxFX");
  RunUntil(a_, 12.0);
  EXPECT_FALSE(a_.perfActive);
  EXPECT_FALSE(a_.perfQueriesCreated);
  EXPECT_EQ(a_.perfFrames, 0);
  EXPECT_FALSE(Exists(Path("Docs/NoxFX/perf.log")));
}

TEST_F(PerfLogTest, MarkerInSecondCandidateWins) {
  env().variables["OneDrive"] = Path("Cloud");
  env().variables["USERPROFILE"] = Path("Profile");
  env().variables["PUBLIC"] = Path("Public");
  scratch_.MakeFolder("Docs/NoxFX");  // the first candidate exists but has no marker
  scratch_.MakeFile("Cloud/Documents/NoxFX/perf_on");
  scratch_.MakeFile("Public/Documents/NoxFX/perf_on");
  Frame(a_);
  EXPECT_TRUE(a_.perfActive);
  EXPECT_EQ(a_.perfFolder, Path("Cloud/Documents/NoxFX/"));
}

TEST_F(PerfLogTest, MarkerMayBeAFolder) {
  env().variables["PUBLIC"] = Path("Public");
  scratch_.MakeFolder("Public/Documents/NoxFX/perf_on");
  Frame(a_);
  EXPECT_TRUE(a_.perfActive);
  EXPECT_EQ(a_.perfFolder, Path("Public/Documents/NoxFX/"));
}

TEST_F(PerfLogTest, VariableWithoutMarkerWritesToFirstCandidate) {
  env().variables["FX_PERF"] = "";  // present with any value, even empty
  env().variables["OneDrive"] = Path("Cloud");
  scratch_.MakeFolder("Docs/NoxFX");
  scratch_.MakeFolder("Cloud/Documents/NoxFX");
  RunUntil(a_, 5.1);
  EXPECT_EQ(a_.perfFolder, Path("Docs/NoxFX/"));
  const auto log = ReadFile(Path("Docs/NoxFX/perf.log"));
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(Lines(*log).size(), 1u);
  EXPECT_FALSE(Exists(Path("Cloud/Documents/NoxFX/perf.log")));
}

TEST_F(PerfLogTest, VariableWithoutAnyCandidateWritesToCurrentFolder) {
  env().documents.clear();
  env().variables["FX_PERF"] = "1";
  RunUntil(a_, 5.1);  // the fixture made the scratch folder the current one
  EXPECT_EQ(a_.perfFolder, "");
  const auto log = ReadFile(Path("perf.log"));
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(Lines(*log).size(), 1u);
}

TEST_F(PerfLogTest, FirstLineFiveSecondsAfterSwitchOnThenEveryFive) {
  env().variables["FX_PERF"] = "1";
  scratch_.MakeFolder("Docs/NoxFX");
  const std::string log = Path("Docs/NoxFX/perf.log");
  Frame(a_);
  ASSERT_TRUE(a_.perfActive);
  EXPECT_FALSE(Exists(log)) << "a line was written at switch-on";
  while (env().now + 0.004 < start_ + 5.0) {
    Frame(a_);
    ASSERT_FALSE(Exists(log)) << "line before 5 s, at " << env().now - start_;
  }
  Frame(a_);
  auto text = ReadFile(log);
  ASSERT_TRUE(text.has_value()) << "no line 5 s after switch-on";
  std::vector<std::string> lines = Lines(*text);
  ASSERT_EQ(lines.size(), 1u);
  LineValues first;
  ASSERT_TRUE(ParseLine(lines[0], &first)) << lines[0];
  // About 300 frames of a 60 fps host, each 4 ms of CPU time inside Render.
  EXPECT_NEAR(first.fps, 60.0, 0.5);
  EXPECT_DOUBLE_EQ(first.cpuAverage, 4.0);
  EXPECT_DOUBLE_EQ(first.cpuMax, 4.0);

  RunUntil(a_, 9.9);
  EXPECT_EQ(Lines(*ReadFile(log)).size(), 1u);
  RunUntil(a_, 10.1);
  lines = Lines(*ReadFile(log));
  ASSERT_EQ(lines.size(), 2u);
  LineValues second;
  ASSERT_TRUE(ParseLine(lines[1], &second)) << lines[1];
  EXPECT_NEAR(second.fps, 60.0, 0.5);
}

TEST_F(PerfLogTest, CpuAverageAndMaximumCoverTheWindow) {
  env().variables["FX_PERF"] = "1";
  scratch_.MakeFolder("Docs/NoxFX");
  // Three frames of 2, 4 and 9 ms, then one closing the window 5 s later at 1 ms.
  Frame(a_, 2.0);
  Frame(a_, 4.0);
  Frame(a_, 9.0);
  env().now = start_ + 5.0;
  Frame(a_, 1.0);
  const auto text = ReadFile(Path("Docs/NoxFX/perf.log"));
  ASSERT_TRUE(text.has_value());
  LineValues v;
  ASSERT_TRUE(ParseLine(Lines(*text).at(0), &v)) << *text;
  EXPECT_DOUBLE_EQ(v.cpuAverage, 4.0);
  EXPECT_DOUBLE_EQ(v.cpuMax, 9.0);
  EXPECT_DOUBLE_EQ(v.fps, 0.8);  // 4 frames in 5.001 s
}

struct FormatCase {
  const char* name;
  int width;
  int height;
  float scale;
  const char* sizeAndScale;  // the part between the name and the frame rate
};

class PerfLineFormat : public PerfLogTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PerfLineFormat, MatchesFieldWidths) {
  const FormatCase& c = GetParam();
  env().variables["FX_PERF"] = "1";
  scratch_.MakeFolder("Docs/NoxFX");
  // A single frame lasting the whole window: the GPU never delivered a result.
  PerfFrameBegin(a_);
  env().now += 5.0;
  PerfFrameEnd(a_, c.width, c.height, c.scale);
  const auto text = ReadFile(Path("Docs/NoxFX/perf.log"));
  ASSERT_TRUE(text.has_value());
  const std::string expected = LocalStamp(env().wallNanoseconds) + "  Nox Tessel        " +
                               c.sizeAndScale +
                               "    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu 5000.00 ms (max "
                               "5000.00)\n";
  EXPECT_EQ(*text, expected);
}

const FormatCase kFormatCases[] = {
    {"FullHdAtThreeQuarters", 1920, 1080, 0.75f, " 1920x1080  scale  75%"},
    {"FullHdAtFull", 1920, 1080, 1.0f, " 1920x1080  scale 100%"},
    {"SmallAtHalf", 64, 48, 0.5f, "   64x48    scale  50%"},
    {"EightKAtHalf", 7680, 4320, 0.5f, " 7680x4320  scale  50%"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PerfLineFormat, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PerfLogTest, NameIsCutAtSixteenCharacters) {
  const char field[16] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
                          'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'};  // no terminator
  SetPerfLogPluginName(field);
  EXPECT_EQ(PerfLogPluginName(), "ABCDEFGHIJKLMNOP");
  SetPerfLogPluginName("A much longer plug-in name");
  EXPECT_EQ(PerfLogPluginName(), "A much longer pl");
  SetPerfLogPluginName(nullptr);
  EXPECT_EQ(PerfLogPluginName(), "");

  env().variables["FX_PERF"] = "1";
  scratch_.MakeFolder("Docs/NoxFX");
  PerfFrameBegin(a_);
  env().now += 5.0;
  PerfFrameEnd(a_, 8, 8, 1.0f);
  const auto text = ReadFile(Path("Docs/NoxFX/perf.log"));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->substr(19, 22), std::string(22, ' ')) << "an empty name is 16 blanks";
}

TEST_F(PerfLogTest, MissingFolderLosesLineSilentlyAndRestartsWindow) {
  env().variables["FX_PERF"] = "1";  // first candidate Docs/NoxFX/ does not exist
  RunUntil(a_, 4.9);
  const int framesBefore = a_.perfFrames;
  EXPECT_GT(framesBefore, 250);
  double lineTime = 0.0;
  while (a_.perfFrames >= framesBefore) {
    lineTime = env().now + 0.004;
    Frame(a_);
    ASSERT_LT(env().now, start_ + 6.0) << "the window never closed";
  }
  EXPECT_EQ(a_.perfFrames, 0);
  EXPECT_DOUBLE_EQ(a_.perfWindowStart, lineTime);
  EXPECT_DOUBLE_EQ(a_.perfNextLog, lineTime + 5.0);
  EXPECT_FALSE(Exists(Path("Docs"))) << "the log folder must never be created";

  // Once the folder appears, the next window's line arrives.
  scratch_.MakeFolder("Docs/NoxFX");
  RunUntil(a_, 10.2);
  const auto text = ReadFile(Path("Docs/NoxFX/perf.log"));
  ASSERT_TRUE(text.has_value());
  ASSERT_EQ(Lines(*text).size(), 1u);
  LineValues v;
  ASSERT_TRUE(ParseLine(Lines(*text)[0], &v)) << *text;
  EXPECT_NEAR(v.fps, 60.0, 0.5) << "the new window must not include the lost one's frames";
}

TEST_F(PerfLogTest, SwitchingOffAndOnTakesEffectWithinSixSeconds) {
  // Two instances whose checks are out of step, so one of them sees a scan result that
  // the other one's check left behind.
  env().variables["PUBLIC"] = Path("Public");
  const std::string marker = scratch_.MakeFile("Public/Documents/NoxFX/perf_on");
  Frame(a_);
  env().now += 1.5;
  Frame(b_);
  ASSERT_TRUE(a_.perfActive);
  ASSERT_TRUE(b_.perfActive);

  // Frames of both instances, one after the other, until `seconds` have passed; answers
  // how long after the start each instance took to reach `wantActive` (-1: never).
  auto runBoth = [&](double seconds, bool wantActive, double* tookA, double* tookB) {
    const double from = env().now;
    *tookA = *tookB = -1.0;
    while (env().now < from + seconds) {
      const double at = env().now;
      Frame(a_);
      if (*tookA < 0 && a_.perfActive == wantActive) *tookA = at - from;
      Frame(b_);
      if (*tookB < 0 && b_.perfActive == wantActive) *tookB = at - from;
    }
  };

  std::remove(marker.c_str());
  double offA = 0, offB = 0;
  runBoth(7.0, false, &offA, &offB);
  EXPECT_GE(offA, 0.0);
  EXPECT_LE(offA, 6.0);
  EXPECT_GE(offB, 0.0);
  EXPECT_LE(offB, 6.0);
  EXPECT_GT(std::max(offA, offB), 0.0) << "switch-off must wait for the next check";

  scratch_.MakeFile("Public/Documents/NoxFX/perf_on");
  const double onAt = env().now;
  double onA = 0, onB = 0;
  runBoth(7.0, true, &onA, &onB);
  EXPECT_GE(onA, 0.0);
  EXPECT_LE(onA, 6.0);
  EXPECT_GE(onB, 0.0);
  EXPECT_LE(onB, 6.0);
  // A fresh window at switch-on: nothing from before the switch-off is counted.
  EXPECT_GE(a_.perfWindowStart, onAt);
  EXPECT_LE(a_.perfFrames, static_cast<int>(7.0 / kFrame) + 1);
}

TEST_F(PerfLogTest, GpuTimesAreReadBackLaterWithoutWaiting) {
  env().variables["FX_PERF"] = "1";
  scratch_.MakeFolder("Docs/NoxFX");
  // Some GPU work between the two timestamps of each frame.
  GLuint texture = 0, fbo = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

  constexpr int kFrames = 6;
  for (int i = 0; i < kFrames; ++i) {
    const double begin = env().now;
    PerfFrameBegin(a_);
    EXPECT_EQ(a_.gpuSamples, i) << "frame " << i << ": every earlier, finished frame counts";
    const GLfloat colour[4] = {0.1f * i, 0.2f, 0.3f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, colour);
    env().now = begin + 0.004;
    PerfFrameEnd(a_, 256, 256, 1.0f);
    EXPECT_EQ(a_.perfSlot, (i + 1) % 4) << "the ring advances one slot per timed frame";
    glFinish();
    env().now = begin + kFrame;
  }
  EXPECT_GT(a_.gpuTotalMs, 0.0);
  EXPECT_GE(a_.gpuMaxMs * a_.gpuSamples, a_.gpuTotalMs);

  env().now = start_ + 5.0;
  Frame(a_, 4.0, 256, 256);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &texture);

  const auto text = ReadFile(Path("Docs/NoxFX/perf.log"));
  ASSERT_TRUE(text.has_value());
  LineValues v;
  ASSERT_TRUE(ParseLine(Lines(*text).at(0), &v)) << *text;
  EXPECT_GE(v.gpuAverage, 0.0);
  EXPECT_GE(v.gpuMax, v.gpuAverage);
}

TEST_F(PerfLogTest, ReleaseDropsQueriesButKeepsTheSwitch) {
  env().variables["FX_PERF"] = "1";
  scratch_.MakeFolder("Docs/NoxFX");
  Frame(a_);
  Frame(a_);
  ASSERT_TRUE(a_.perfQueriesCreated);
  const int slot = a_.perfSlot;
  PerfRelease(a_);
  EXPECT_FALSE(a_.perfQueriesCreated);
  for (bool pending : a_.perfPending) EXPECT_FALSE(pending);
  EXPECT_TRUE(a_.perfActive);
  EXPECT_EQ(a_.perfSlot, slot);
  EXPECT_EQ(a_.perfFolder, Path("Docs/NoxFX/"));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The next frame after a new GL set-up creates fresh queries and times again.
  Frame(a_);
  EXPECT_TRUE(a_.perfQueriesCreated);
  EXPECT_TRUE(a_.perfPending[0]);
  EXPECT_EQ(a_.perfSlot, 1);
  PerfRelease(a_);
  PerfRelease(a_);  // twice is harmless
}

TEST_F(PerfLogTest, ScanRunsAtMostEveryThreeSecondsPerProcess) {
  env().variables["FX_PERF"] = "1";
  Frame(a_);
  ASSERT_TRUE(a_.perfActive);
  // Removing the variable is seen neither by a second instance checking 1 s later (the
  // process scanned 1 s ago) nor by the first before its own next check.
  env().variables.erase("FX_PERF");
  env().now += 1.0;
  Frame(b_);
  EXPECT_TRUE(b_.perfActive);
  env().now = start_ + 2.9;
  Frame(a_);
  EXPECT_TRUE(a_.perfActive);
  env().now = start_ + 3.0;
  Frame(a_);
  EXPECT_FALSE(a_.perfActive);
}

TEST_F(PerfLogTest, ClockJumpingBackScansAgain) {
  Frame(a_);  // scans now; the next scan is 3 s ahead
  EXPECT_FALSE(a_.perfActive);
  env().variables["FX_PERF"] = "1";
  env().now = start_ - 20.0;  // a new instance on a clock far behind the last scan
  Frame(b_);
  EXPECT_TRUE(b_.perfActive);
}

TEST_F(PerfLogTest, FrameEndWithoutActiveLogDoesNothing) {
  PerfFrameEnd(a_, 1920, 1080, 1.0f);
  EXPECT_EQ(a_.perfFrames, 0);
  EXPECT_FALSE(a_.perfQueriesCreated);
}

}  // namespace
}  // namespace diagtest
