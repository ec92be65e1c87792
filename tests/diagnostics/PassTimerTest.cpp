#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GLTest.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PerfTestSupport.h"
#include "PluginInstance.h"
#include "TestContext.h"
#include "base/gl/GL.h"
#include "diagnostics/PassTimer.h"

namespace diagtest {
namespace {

constexpr const char* kVariable = "FX_PASS_TIMES";

// The eight averages of every "passes ms:" line in `text`, in printed order. A line is
// only taken when printing its values back with the expected format gives it exactly.
std::vector<std::vector<double>> PassLines(const std::string& text) {
  std::vector<std::vector<double>> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::vector<double> v(kPassCount, 0.0);
    if (std::sscanf(line.c_str(),
                    "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf blit %lf "
                    "debris %lf",
                    &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) != kPassCount)
      continue;
    char again[512];
    std::snprintf(again, sizeof again,
                  "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit "
                  "%.3f debris %.3f",
                  v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    if (line == again) lines.push_back(v);
  }
  return lines;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PassTimer, LabelsInPassOrder) {
  const char* expected[kPassCount] = {"stab",  "fields", "hist", "pre",
                                      "state", "main",   "blit", "debris"};
  for (int k = 0; k < kPassCount; ++k) EXPECT_STREQ(PassLabel(k), expected[k]);
  EXPECT_STREQ(PassLabel(-1), "");
  EXPECT_STREQ(PassLabel(kPassCount), "");
}

class PassTimerOff : public noxtest::GLTest {};

TEST_F(PassTimerOff, SilentAndWithoutQueriesUnlessSetAtLoad) {
  if (std::getenv(kVariable)) GTEST_SKIP() << kVariable << " is set for this test run";
  ASSERT_FALSE(PassTimerEnabled());
  CapturedStandardError captured;
  ASSERT_TRUE(captured.ok());
  {
    // Present now, but too late: the switch was read when the program was loaded.
    ScopedVariable late(kVariable, "1");
    for (int frame = 0; frame < 30; ++frame) {
      for (int k = 0; k < kPassCount; ++k) PassTimingPoint(k);
      PassTimesReport();
    }
  }
  EXPECT_EQ(captured.Text(), "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Runs one child half in a fresh process with the variable present from the start. An
// exit code of 0 alone would also come from a child that ran nothing (a renamed test, a
// filter that matches none, a skip), so the child must report its one test as passed.
void ExpectChildRan(const std::string& test, const char* value) {
  ScopedVariable on(kVariable, value);
  const noxtest::ChildResult result = noxtest::RunTestInFreshProcess(test);
  EXPECT_TRUE(result.Succeeded()) << result.Describe();
  EXPECT_NE(result.output.find("[       OK ] " + test + " ("), std::string::npos)
      << result.Describe();
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test."), std::string::npos) << result.Describe();
}

TEST(PassTimer, EveryThirtiethReportWhenSetAtLoad) {
  // Any value, even empty, switches it on.
  ExpectChildRan("PassTimerChild.DISABLED_EveryThirtiethReport", "");
}

TEST(PassTimer, PluginPrintsEveryThirtiethFrameWhenSetBeforeLoading) {
  ExpectChildRan("PassTimerChild.DISABLED_PluginFrames", "1");
}

// ---- Child halves, run only through the tests above.

class PassTimerChild : public noxtest::GLTest {
 protected:
  void SetUp() override {
    if (!noxtest::InFreshChild()) GTEST_SKIP() << "runs only as a child process";
    GLTest::SetUp();
  }
};

TEST_F(PassTimerChild, DISABLED_EveryThirtiethReport) {
  ASSERT_TRUE(PassTimerEnabled());
  CapturedStandardError captured;
  ASSERT_TRUE(captured.ok());

  GLuint texture = 0, fbo = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  auto work = [] {
    for (int i = 0; i < 4; ++i) {
      const GLfloat colour[4] = {0.1f * i, 0.5f, 0.25f, 1.0f};
      glClearBufferfv(GL_COLOR, 0, colour);
    }
    glFlush();
  };
  int reports = 0;
  auto report = [&] {
    PassTimesReport();
    ++reports;
    EXPECT_EQ(Count(captured.Text(), "passes ms:"), static_cast<size_t>(reports / 30))
        << "after report " << reports;
  };

  // A frame through all eight stages, as the pipeline runs them.
  for (int frame = 0; frame < 30; ++frame) {
    for (int k = 0; k < kPassCount; ++k) {
      PassTimingPoint(k);
      work();
    }
    report();
  }
  // Reports without any timing point add nothing: the sums start again after a line.
  for (int frame = 0; frame < 30; ++frame) report();
  // One stage at a time: its time shows in its own place only.
  for (int only = 0; only < kPassCount; ++only) {
    for (int frame = 0; frame < 30; ++frame) {
      PassTimingPoint(only);
      work();
      report();
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The driver's absolute times are not trusted here (a software rasteriser's timer
  // values are coarse); which places are zero and which are not is what matters.
  const std::string text = captured.Text();
  const auto lines = PassLines(text);
  ASSERT_EQ(lines.size(), 2u + kPassCount) << text;
  for (double value : lines[0]) EXPECT_GE(value, 0.0) << text;
  for (double value : lines[1]) EXPECT_EQ(value, 0.0) << text;
  for (int only = 0; only < kPassCount; ++only) {
    const std::vector<double>& values = lines[2 + only];
    for (int k = 0; k < kPassCount; ++k) {
      if (k == only) {
        EXPECT_GT(values[k], 0.0) << PassLabel(only) << "\n" << text;
      } else {
        EXPECT_EQ(values[k], 0.0) << "timing only " << PassLabel(only) << "\n" << text;
      }
    }
  }
}

TEST_F(PassTimerChild, DISABLED_PluginFrames) {
  std::string error;
  auto plugin = noxtest::SharedPlugin(&error);
  ASSERT_TRUE(plugin) << error;
  constexpr uint32_t kW = 64, kH = 48;
  auto instance = hostkit::PluginInstance::Create(plugin, ffgl::Viewport{0, 0, kW, kH}, &error);
  ASSERT_TRUE(instance) << error;
  std::vector<uint8_t> pixels(kW * kH * 4, 200);
  auto input = hostkit::InputTexture::FromRGBA8(kW, kH, pixels.data(), &error);
  ASSERT_TRUE(input) << error;
  auto output = hostkit::OutputTarget::Create(kW, kH, &error);
  ASSERT_TRUE(output) << error;

  CapturedStandardError captured;
  ASSERT_TRUE(captured.ok());
  for (int frame = 1; frame <= 30; ++frame) {
    ASSERT_TRUE(instance->SetTime(frame / 60.0).ok());
    output->Bind();
    const hostkit::Status status = instance->ProcessFrame(input->Desc(), output->fbo());
    ASSERT_TRUE(status.ok()) << status.message();
    if (frame == 29) {
      ASSERT_EQ(Count(captured.Text(), "passes ms:"), 0u);
    }
  }
  const std::string text = captured.Text();
  EXPECT_EQ(PassLines(text).size(), 1u) << text;
  EXPECT_EQ(Count(text, "passes ms:"), 1u) << text;
  EXPECT_TRUE(instance->DeInstantiate().ok());
}

}  // namespace
}  // namespace diagtest
