// Opaque footage: the demo's opaque backdrops are what they claim to be, the survey of
// one frame names the Mask Source that finds its subject, and nox-render says so once,
// only when Nox Tessel's settings leave the body features without an outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "DemoBackdrop.h"
#include "DemoClip.h"
#include "FrameSource.h"
#include "Image.h"
#include "OpaqueInputAdvice.h"
#include "Options.h"
#include "Png.h"
#include "ToolError.h"
#include "ToolRun.h"

namespace noxrender {
namespace {

using noxtools::RunTool;
using noxtools::TempDir;
using noxtools::ToolResult;

constexpr uint32_t kW = 320, kH = 180;

Image DemoOn(DemoBackdrop backdrop, double seconds) {
  return OnBackdrop(RenderDemoFrame(kW, kH, seconds), backdrop, seconds);
}

int Luma(const uint8_t* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000; }

TEST(DemoBackdropTest, TheTransparentDemoIsUnchangedByteForByte) {
  // A hash of three frames of the transparent demo as it was before backdrops
  // existed: every earlier picture of it stays valid.
  uint64_t hash = 1469598103934665603ull;
  for (double t : {0.0, 0.75, 1.5}) {
    for (uint8_t b : RenderDemoFrame(160, 90, t).rgba) {
      hash ^= b;
      hash *= 1099511628211ull;
    }
  }
  EXPECT_EQ(hash, 0xec7c0a95a912d2efull);
  // And the demo source without a backdrop delivers exactly those frames.
  Options options = ParseOptions({"--size", "160x90", "--fps", "2"});
  auto source = OpenFrameSource(options);
  Image frame;
  for (double t : {0.0, 0.5}) {
    ASSERT_TRUE(source->Next(&frame));
    EXPECT_TRUE(frame.rgba == RenderDemoFrame(160, 90, t).rgba) << t;
  }
}

TEST(DemoBackdropTest, StageIsOpaqueAndChangesOnlyByNoiseAwayFromTheFigure) {
  const double t0 = 0.5, t1 = 0.5 + 1.0 / 60.0;
  const Image figure0 = RenderDemoFrame(kW, kH, t0), figure1 = RenderDemoFrame(kW, kH, t1);
  const Image a = DemoOn(DemoBackdrop::kStage, t0), b = DemoOn(DemoBackdrop::kStage, t1);
  EXPECT_TRUE(a.rgba == DemoOn(DemoBackdrop::kStage, t0).rgba);  // reproducible
  size_t empty = 0, changed = 0;
  int largest = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    ASSERT_EQ(a.rgba[i + 3], 255);
    if (figure0.rgba[i + 3] != 0 || figure1.rgba[i + 3] != 0) continue;
    ++empty;
    for (size_t c = 0; c < 3; ++c) {
      const int d = std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
      largest = std::max(largest, d);
      changed += d > 0 ? 1 : 0;
    }
  }
  EXPECT_GT(empty, size_t(kW) * kH / 2);
  EXPECT_LE(largest, 10);     // camera noise, not a moving backdrop
  EXPECT_GT(changed, empty);  // ... yet new noise in every frame
}

TEST(DemoBackdropTest, OnTheWallTheFigureIsDarkerThanTheWall) {
  const Image figure = RenderDemoFrame(kW, kH, 0.8);
  const Image wall = DemoOn(DemoBackdrop::kWall, 0.8);
  int darkestWall = 255, brightestFigure = 0;
  for (size_t i = 0; i < wall.rgba.size(); i += 4) {
    const int luma = Luma(&wall.rgba[i]);
    if (figure.rgba[i + 3] == 0) darkestWall = std::min(darkestWall, luma);
    if (figure.rgba[i + 3] == 255) brightestFigure = std::max(brightestFigure, luma);
  }
  EXPECT_LT(brightestFigure + 60, darkestWall);
}

TEST(DemoBackdropTest, UnknownBackdropOrOneWithAnInputIsAUsageError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--demo-backdrop", "purple"},
        std::vector<std::string>{"--demo-backdrop", "green", "clip.mov"}}) {
    try {
      ParseOptions(args);
      ADD_FAILURE() << args.back();
    } catch (const ToolError& e) {
      EXPECT_EQ(e.exitCode(), 2);
    }
  }
}

TEST(FrameSurveyTest, NamesTheSourceThatFindsTheSubject) {
  // The transparent figure over black: a bright subject on a dark surround.
  Image onBlack = RenderDemoFrame(kW, kH, 0.8);
  for (size_t i = 0; i < onBlack.rgba.size(); i += 4) {
    const int a = onBlack.rgba[i + 3];
    for (size_t c = 0; c < 3; ++c) onBlack.rgba[i + c] = uint8_t(onBlack.rgba[i + c] * a / 255);
    onBlack.rgba[i + 3] = 255;
  }
  const struct {
    const char* name;
    Image frame;
    const char* source;
  } cases[] = {
      {"stage", DemoOn(DemoBackdrop::kStage, 0.8), "Background"},
      {"green screen", DemoOn(DemoBackdrop::kGreen, 0.8), "Green Screen"},
      {"blue screen", DemoOn(DemoBackdrop::kBlue, 0.8), "Blue Screen"},
      {"bright wall", DemoOn(DemoBackdrop::kWall, 0.8), "Luma Key Dark"},
      {"on black", onBlack, "Luma Key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameSurvey survey = SurveyFrame(c.frame);
    EXPECT_TRUE(survey.opaque);
    EXPECT_EQ(survey.suggestedSource, c.source);
  }
  // The wall's level lies between the figure and the wall.
  const FrameSurvey wall = SurveyFrame(DemoOn(DemoBackdrop::kWall, 0.8));
  EXPECT_GT(wall.suggestedLevel, 0.5f);
  EXPECT_LT(wall.suggestedLevel, 0.8f);
  EXPECT_FALSE(SurveyFrame(RenderDemoFrame(kW, kH, 0.8)).opaque);
}

// nox-render over a small demo clip; the advice lines it printed.
struct AdviceRun {
  ToolResult result;
  std::vector<std::string> lines;
};

AdviceRun RenderWith(std::vector<std::string> args) {
  TempDir dir;
  args.insert(args.begin(), {"-q", "--size", "96x54", "--frames", "2", "--out", dir / "o"});
  AdviceRun run;
  run.result = RunTool(args);
  size_t at = 0;
  const std::string& err = run.result.err;
  while ((at = err.find("nox-render: warning: the input is opaque", at)) != std::string::npos) {
    const size_t end = err.find('\n', at);
    run.lines.push_back(err.substr(at, end - at));
    at = end;
  }
  return run;
}

TEST(OpaqueInputWarning, SaidOnceNamingASourceThatFindsTheSubject) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* remedy;
  } cases[] = {
      {"stage, defaults",
       {"--demo-backdrop", "stage"},
       "\"Alpha (NoxAlpha)\" makes the whole picture the subject and the body features find no "
       "outline; try --set \"Mask Source=Background\" (static camera; with a moving camera, "
       "changing light or a busy backdrop, Mask Source \"Person\")"},
      {"green, debris",
       {"--demo-backdrop", "green", "--set", "Material=Sparks", "--set", "Debris=1"},
       "try --set \"Mask Source=Green Screen\" (green backdrop)"},
      {"wall, a luma key that takes in everything",
       {"--demo-backdrop", "wall", "--set", "Mask Source=Luma Key", "--set", "Luma Key=0.02",
        "--set", "Key Softness=0"},
       "Mask Source \"Luma Key\" at Luma Key 0.02 takes in nearly every pixel"},
      {"sweep that never finds an outline",
       {"--demo-backdrop", "blue", "--sweep", "Size", "--steps", "2"},
       "try --set \"Mask Source=Blue Screen\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AdviceRun run = RenderWith(c.args);
    ASSERT_TRUE(run.result.exited && run.result.exitCode == 0) << run.result.Describe();
    ASSERT_EQ(run.lines.size(), 1u) << run.result.err;
    EXPECT_NE(run.lines[0].find(c.remedy), std::string::npos) << run.lines[0];
  }
}

// A still photo of the performer on a backdrop (the demo figure at 0.8 s), written as
// an opaque PNG into `dir`.
std::string PhotoOn(const TempDir& dir, DemoBackdrop backdrop, const char* name) {
  const std::string path = dir / name;
  WritePng(path, DemoOn(backdrop, 0.8), /*withAlpha=*/false);
  return path;
}

// Grass, a lit wall: a picture whose every pixel lies just inside the key's soft edge is
// taken in by no pixel fully, yet the field averages it to nearly all subject.
TEST(OpaqueInputWarning, AKeyHalfOpenEverywhereTakesInTheWholePicture) {
  TempDir dir;
  Image grass(96, 54);
  for (size_t i = 0; i < grass.rgba.size(); i += 4) {
    // Green leads by 0.086: just above the Green Screen's fully-subject side (0.08).
    grass.rgba[i + 0] = 77;
    grass.rgba[i + 1] = 99;
    grass.rgba[i + 2] = 77;
    grass.rgba[i + 3] = 255;
  }
  const std::string path = dir / "grass.png";
  WritePng(path, grass, /*withAlpha=*/false);
  const AdviceRun run = RenderWith({path, "--set", "Mask Source=Green Screen"});
  ASSERT_TRUE(run.result.exited && run.result.exitCode == 0) << run.result.Describe();
  ASSERT_EQ(run.lines.size(), 1u) << run.result.err;
  EXPECT_NE(run.lines[0].find("Mask Source \"Green Screen\" at Luma Key 0.12 takes in nearly "
                              "every pixel"),
            std::string::npos)
      << run.lines[0];
}

// The one line each input and setting must print: the cause and what to try.
TEST(OpaqueInputWarning, TheOneLineForEachInput) {
  TempDir photos;
  const std::string stagePhoto = PhotoOn(photos, DemoBackdrop::kStage, "stage.png");
  const std::string wallPhoto = PhotoOn(photos, DemoBackdrop::kWall, "wall.png");
  const std::string stillRemedy =
      "try --set \"Mask Source=Person\" (a still picture with no plain surround: Person finds "
      "a performer in any picture, where Background finds what moves against the stage it "
      "learns, and nothing in a still moves)";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string line;  // after "nox-render: warning: "
  } cases[] = {
      {"a photo on the stage, Background",
       {stagePhoto, "--set", "Mask Source=Background"},
       "the input is opaque and one still picture, so Mask Source \"Background\", which finds "
       "what moves against the stage it learns, finds no subject and the body features do "
       "nothing; " +
           stillRemedy},
      {"a photo on the stage, defaults",
       {stagePhoto},
       "the input is opaque, so Mask Source \"Alpha (NoxAlpha)\" makes the whole picture the "
       "subject and the body features find no outline; " +
           stillRemedy},
      {"a photo on the bright wall, Background",
       {wallPhoto, "--set", "Mask Source=Background"},
       "the input is opaque and one still picture, so Mask Source \"Background\", which finds "
       "what moves against the stage it learns, finds no subject and the body features do "
       "nothing; try --set \"Mask Source=Luma Key Dark\" --set \"Luma Key=0.72\" (a subject "
       "darker than a bright surround)"},
      {"blue backdrop, defaults",
       {"--demo-backdrop", "blue"},
       "the input is opaque, so Mask Source \"Alpha (NoxAlpha)\" makes the whole picture the "
       "subject and the body features find no outline; try --set \"Mask Source=Blue Screen\" "
       "(blue backdrop)"},
      {"bright wall, defaults",
       {"--demo-backdrop", "wall"},
       "the input is opaque, so Mask Source \"Alpha (NoxAlpha)\" makes the whole picture the "
       "subject and the body features find no outline; try --set \"Mask Source=Luma Key Dark\" "
       "--set \"Luma Key=0.72\" (a subject darker than a bright surround)"},
      {"green backdrop, the bright key takes in nearly all of it",
       {"--demo-backdrop", "green", "--set", "Mask Source=Luma Key"},
       "the input is opaque and Mask Source \"Luma Key\" at Luma Key 0.12 takes in nearly every "
       "pixel, so it makes the whole picture the subject and the body features find no outline; "
       "try --set \"Mask Source=Green Screen\" (green backdrop)"},
      {"bright wall, the dark key at a level below the figure finds almost nothing",
       {"--demo-backdrop", "wall", "--set", "Mask Source=Luma Key Dark", "--set", "Luma Key=0.05",
        "--set", "Key Softness=0"},
       "the input is opaque and Mask Source \"Luma Key Dark\" at Luma Key 0.05 takes in almost "
       "no pixel, so the body features find no subject; try --set \"Luma Key=0.72\" (a subject "
       "darker than a bright surround)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AdviceRun run = RenderWith(c.args);
    ASSERT_TRUE(run.result.exited && run.result.exitCode == 0) << run.result.Describe();
    ASSERT_EQ(run.lines.size(), 1u) << run.result.err;
    EXPECT_EQ(run.lines[0], "nox-render: warning: " + c.line);
  }
}

// Debris that sheds nothing for seconds is said once, by the plug-in, on standard error
// when the frames go to standard output: the raw stream holds the frames' bytes alone.
TEST(QuietDebrisWarning, SaidOnceAndNeverAmongRawFrames) {
  const ToolResult r =
      RunTool({"--demo-backdrop", "stage", "--set", "Material=Sparks", "--set", "Debris=1",
               "--size", "32x18", "--frames", "60", "--fps", "15", "--raw-out", "-q"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_EQ(r.out.size(), size_t(32) * 18 * 4 * 60) << "the frames' bytes alone";
  const std::string line = "Nox Tessel: Debris is on, but no piece has broken off for 3 s";
  const size_t at = r.err.find(line);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "said once";
}

// A motion reveal that never opens on a still picture is said once, by the plug-in, on
// standard error beside the raw frames.
TEST(QuietRevealWarning, SaidOnceOnAStillPicture) {
  TempDir photos;
  const std::string stagePhoto = PhotoOn(photos, DemoBackdrop::kStage, "stage.png");
  const ToolResult r = RunTool({stagePhoto, "--set", "Motion Mode=Motion", "--size", "32x18",
                                "--frames", "75", "--fps", "15", "--raw-out", "-q"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_EQ(r.out.size(), size_t(32) * 18 * 4 * 75) << "the frames' bytes alone";
  const std::string line =
      "Nox Tessel: Motion Mode is on, but the reveal has not opened for 3 s, so the effect shows "
      "nowhere";
  const size_t at = r.err.find(line);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "said once";
}

TEST(OpaqueInputWarning, QuietWhereAKeyOrAlphaAlreadyFindsTheSubject) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"transparent demo", {"--set", "Material=Sparks", "--set", "Debris=1"}},
      {"Mask Source already Background",
       {"--demo-backdrop", "stage", "--set", "Mask Source=Background"}},
      {"Full Frame and no body feature",
       {"--demo-backdrop", "stage", "--set", "Scope=Full Frame", "--set", "Inertia=0"}},
      {"a green key that finds the performer",
       {"--demo-backdrop", "green", "--set", "Mask Source=Green Screen"}},
      {"Mask Source already Person", {"--demo-backdrop", "stage", "--set", "Mask Source=Person"}},
      {"a sweep that reaches Background",
       {"--demo-backdrop", "stage", "--sweep", "Mask Source=Blue Screen:Background"}},
      {"another plug-in", {"--demo-backdrop", "stage", "--plugin", noxtools::ProbePluginPath()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AdviceRun run = RenderWith(c.args);
    ASSERT_TRUE(run.result.exited && run.result.exitCode == 0) << run.result.Describe();
    EXPECT_TRUE(run.lines.empty()) << run.result.err;
  }
}

}  // namespace
}  // namespace noxrender
