// nox-live in a real window under Xvfb, driven by its scripted mode: the window shows
// the effect (not the raw input, not a flat picture), a parameter changed through the
// panel's model reaches the plug-in, and the saved preset renders the same frames in
// nox-render. Missing display or input: one line and an exit code.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DemoClip.h"
#include "Image.h"
#include "LiveRun.h"
#include "Png.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

using noxrender::Image;

constexpr uint32_t kW = 320, kH = 180;
constexpr uint32_t kPanel = 360, kWindowH = 480;

// The effect's picture: the top-left corner of the window.
Image Preview(const Image& shot) {
  Image out(kW, kH);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      std::copy_n(shot.pixel(x, y), 4, out.pixel(x, y));
    }
  }
  return out;
}

double MeanDifference(const Image& a, const Image& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) sum += std::abs(double(a.rgba[i + c]) - double(b.rgba[i + c]));
  }
  return sum / double(a.rgba.size() / 4 * 3);
}

double Spread(const Image& a) {
  double sum = 0.0, squares = 0.0;
  const double n = double(a.rgba.size() / 4 * 3);
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      sum += a.rgba[i + c];
      squares += double(a.rgba[i + c]) * a.rgba[i + c];
    }
  }
  const double mean = sum / n;
  return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

// The demo frame as the window shows it: premultiplied colour over black.
Image DemoAsShown(double seconds) {
  Image shown = noxrender::Premultiplied(noxrender::RenderDemoFrame(kW, kH, seconds));
  for (size_t i = 3; i < shown.rgba.size(); i += 4) shown.rgba[i] = 255;
  return shown;
}

std::vector<std::string> Scripted(const std::string& plugin, int frames,
                                  const std::vector<std::string>& sets) {
  std::vector<std::string> args = {"--plugin",        plugin,
                                   "--size",          "320x180",
                                   "--script-frames", std::to_string(frames),
                                   "--screenshot",    "shot.png",
                                   "--save-preset",   "look.preset"};
  for (const std::string& s : sets) args.insert(args.end(), {"--script-set", s});
  return args;
}

TEST(LiveWindow, ShowsTheInputFaithfullyThroughACopyEffect) {
  TempDir dir;
  const ToolResult r = RunLive(Scripted(ProbePluginPath(), 2, {}), dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const Image shot = noxrender::ReadPng(dir / "shot.png");
  ASSERT_EQ(shot.width, kW + kPanel);
  ASSERT_EQ(shot.height, kWindowH);
  // Four frames at 60 fps: the last one shown is the demo at 3/60 s.
  EXPECT_LT(MeanDifference(Preview(shot), DemoAsShown(3.0 / 60.0)), 0.5);
  EXPECT_GT(MeanDifference(Preview(shot), DemoAsShown(0.5)), 2.0);
}

TEST(LiveWindow, ScriptedRunShowsTheEffectAndItsPresetRendersTheSameInNoxRender) {
  TempDir dir;
  const ToolResult r =
      RunLive(Scripted(TesselPluginPath(), 2, {"Size=0.3", "Border=0.9"}), dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const Image preview = Preview(noxrender::ReadPng(dir / "shot.png"));
  EXPECT_GT(Spread(preview), 10.0);                                  // not flat
  EXPECT_GT(MeanDifference(preview, DemoAsShown(3.0 / 60.0)), 1.0);  // not the raw input

  const std::string preset = ReadFileBytes(dir / "look.preset");
  EXPECT_NE(preset.find("\nSize = 0.3\n"), std::string::npos) << preset;
  EXPECT_NE(preset.find("\nBorder = 0.9\n"), std::string::npos) << preset;
  // Every line of the preset is understood, and it is the state the panel held: the
  // same frames as the two changes given directly.
  const std::vector<std::string> common = {"--size", "64x36", "--frames", "2", "--raw-out", "-q"};
  std::vector<std::string> viaPreset = {"--preset", "look.preset"};
  viaPreset.insert(viaPreset.end(), common.begin(), common.end());
  std::vector<std::string> direct = {"--set", "Size=0.3", "--set", "Border=0.9"};
  direct.insert(direct.end(), common.begin(), common.end());
  const ToolResult a = RunTool(viaPreset, "", dir.path());
  const ToolResult b = RunTool(direct, "", dir.path());
  ASSERT_TRUE(a.exited && a.exitCode == 0) << a.Describe();
  ASSERT_TRUE(b.exited && b.exitCode == 0) << b.Describe();
  EXPECT_TRUE(a.err.empty()) << a.err;
  EXPECT_EQ(a.out.size(), size_t(64 * 36 * 4 * 2));
  EXPECT_TRUE(a.out == b.out);
  const ToolResult defaults = RunTool(common, "", dir.path());
  EXPECT_FALSE(defaults.out == a.out);  // the changes made a difference
}

TEST(LiveWindow, PanelModelChangesReachThePlugInAndThePreset) {
  TempDir dir;
  const ToolResult r =
      RunLive(Scripted(ProbePluginPath(), 2, {"Mode=Probe", "Output Level=0.5"}), dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const Image preview = Preview(noxrender::ReadPng(dir / "shot.png"));
  EXPECT_NEAR(preview.pixel(kW / 2, kH / 2)[2], 64, 1);  // blue = level / 2
  const ToolResult render =
      RunTool({"--plugin", ProbePluginPath(), "--preset", "look.preset", "--size", "2x2",
               "--frames", "1", "--raw-out", "--premultiplied"},
              "", dir.path());
  ASSERT_TRUE(render.exited && render.exitCode == 0) << render.Describe();
  ASSERT_EQ(render.out.size(), 16u);
  EXPECT_NEAR(uint8_t(render.out[2]), 64, 1);
  EXPECT_NE(ReadFileBytes(dir / "look.preset").find("\nMode = Probe\n"), std::string::npos);
}

TEST(LiveWindow, MissingDisplayInputOrOptionIsOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {"no display",
       {"--plugin", ProbePluginPath()},
       1,
       "nox-live: no display to open a window on"},
      {"missing clip", {"nope.mov"}, 2, "nox-live: cannot open input nope.mov: No such file"},
      {"missing camera",
       {"--camera", "/dev/nox-no-camera"},
       2,
       "nox-live: cannot open camera /dev/nox-no-camera: No such file or directory"},
      {"unknown option", {"--colour"}, 2, "nox-live: unknown option --colour"},
      {"script output without a script",
       {"--screenshot", "a.png"},
       2,
       "nox-live: --script-set, --screenshot and --save-preset belong to a scripted run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ToolResult r =
        RunProgram(NOX_LIVE_PATH, c.args, "", dir.path(), {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(ListFolder(dir.path()).empty());
  }
}

}  // namespace
}  // namespace noxtools
