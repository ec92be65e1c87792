// nox-live's stage output under Xvfb: --output opens a second window over a whole
// monitor that shows the effect's picture alone, rendered at the monitor's size (the
// same pixels nox-render makes at that size), while the panel window keeps its own
// size; a monitor number no monitor has is one line listing the monitors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Image.h"
#include "LiveRun.h"
#include "Png.h"
#include "PngFiles.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

using noxrender::Image;

// Two X screens where Xvfb can make them; GLFW may still see only the first (each X
// screen is a display of its own to it), and the test says which it got.
const char* const kScreens = "-screen 0 1280x720x24 -screen 1 800x600x24";

ToolResult RunOnTwoScreens(const std::vector<std::string>& args, const std::string& dir) {
  return RunLive(args, dir, kScreens);
}

struct Monitor {
  int number = 0;
  uint32_t width = 0, height = 0;
};

// The monitors nox-live lists when asked for one it does not have:
// "...; the monitors are 1: NAME 1280x720 at 0,0; 2: NAME 800x600 at 1280,0".
std::vector<Monitor> MonitorsIn(const std::string& line) {
  std::vector<Monitor> monitors;
  for (size_t at = line.find(" at "); at != std::string::npos; at = line.find(" at ", at + 1)) {
    const size_t sizeStart = line.rfind(' ', at - 1) + 1;
    const size_t colon = line.rfind(": ", sizeStart);
    const size_t numberStart = line.find_last_not_of("0123456789", colon - 1) + 1;
    Monitor m;
    m.number = std::atoi(line.c_str() + numberStart);
    unsigned w = 0, h = 0;
    if (std::sscanf(line.c_str() + sizeStart, "%ux%u", &w, &h) != 2) continue;
    m.width = w;
    m.height = h;
    monitors.push_back(m);
  }
  return monitors;
}

// The monitors GLFW sees on the test's display, as nox-live lists them.
std::vector<Monitor> ListMonitors() {
  TempDir dir;
  const ToolResult list = RunOnTwoScreens({"--output", "9", "--script-frames", "1"}, dir.path());
  return MonitorsIn(list.err);
}

TEST(LiveOutputWindow, AMonitorNumberNoMonitorHasIsOneLineListingThem) {
  TempDir dir;
  const ToolResult r = RunOnTwoScreens({"--output", "9", "--script-frames", "1"}, dir.path());
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.err.rfind("nox-live: no monitor 9 for --output; the monitor", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  const std::vector<Monitor> monitors = MonitorsIn(r.err);
  ASSERT_FALSE(monitors.empty()) << r.err;
  EXPECT_EQ(monitors.front().number, 1);
  EXPECT_EQ(monitors.front().width, 1280u);
  EXPECT_EQ(monitors.front().height, 720u);
  EXPECT_TRUE(ListFolder(dir.path()).empty());
}

TEST(LiveOutputWindow, ShowsTheEffectAloneAtTheMonitorsSize) {
  TempDir dir;
  const std::vector<Monitor> monitors = ListMonitors();
  ASSERT_FALSE(monitors.empty());
  // The second monitor where there is one, else the only one.
  const Monitor stage = monitors.back();
  std::printf("GLFW sees %zu monitor%s under Xvfb (%s); the output goes to monitor %d, %ux%u\n",
              monitors.size(), monitors.size() == 1 ? "" : "s", kScreens, stage.number, stage.width,
              stage.height);

  // A still whose every pixel differs from its neighbours, so a picture shifted,
  // flipped or scaled wrongly cannot pass.
  std::vector<uint8_t> rgba(320 * 180 * 4);
  for (uint32_t y = 0; y < 180; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      uint8_t* p = &rgba[(size_t(y) * 320 + x) * 4];
      p[0] = uint8_t(x * 255 / 319);
      p[1] = uint8_t(y * 255 / 179);
      p[2] = uint8_t((x * 7 + y * 13) % 256);
      p[3] = 255;
    }
  }
  ASSERT_TRUE(WriteRGBA(dir / "in.png", 320, 180, rgba));
  WriteFileBytes(dir / "look.preset", "Size = 0.3\nBorder = 0.9\n");
  const ToolResult live =
      RunOnTwoScreens({"--plugin", TesselPluginPath(), "in.png", "--size", "320x180", "--preset",
                       "look.preset", "--output", std::to_string(stage.number), "--script-frames",
                       "3", "--screenshot", "shot.png"},
                      dir.path());
  ASSERT_TRUE(live.exited && live.exitCode == 0) << live.Describe();

  // The panel stays in the first window, at the size it opens at for the effect.
  const Image panel = noxrender::ReadPng(dir / "shot.png");
  EXPECT_EQ(panel.width, 320u + 360u);
  EXPECT_EQ(panel.height, 480u);
  // The output window covers its monitor and holds the effect's picture alone,
  // rendered at that size: what nox-render makes of the same preset at the same
  // moment (six frames at 60 fps) at the monitor's size, premultiplied over black.
  const Image output = noxrender::ReadPng(dir / "shot-output.png");
  ASSERT_EQ(output.width, stage.width);
  ASSERT_EQ(output.height, stage.height);
  const std::string size = std::to_string(stage.width) + "x" + std::to_string(stage.height);
  const ToolResult render =
      RunTool({"--plugin", TesselPluginPath(), "in.png", "--size", size, "--preset", "look.preset",
               "--frames", "6", "--raw-out", "--premultiplied", "-q"},
              "", dir.path());
  ASSERT_TRUE(render.exited && render.exitCode == 0) << render.Describe();
  const size_t frameBytes = size_t(stage.width) * stage.height * 4;
  ASSERT_EQ(render.out.size(), frameBytes * 6);
  const uint8_t* last = reinterpret_cast<const uint8_t*>(render.out.data()) + frameBytes * 5;
  int largest = 0;
  size_t off = 0;
  for (size_t i = 0; i < frameBytes; i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      const int d = std::abs(int(output.rgba[i + c]) - int(last[i + c]));
      largest = std::max(largest, d);
      off += d > 1 ? 1 : 0;
    }
  }
  // The same GL driver draws both; one level allows for rounding in the blit alone.
  EXPECT_LE(largest, 1) << off << " samples differ by more";
}

TEST(LiveOutputWindow, ThePanelSwitchOpensItOnTheSameInstanceBetweenTakes) {
  // The probe paints Output Level / 2 into blue: parameters set before the switch
  // still hold after it only if the instance lives on through the change of size.
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    bool opens;
    const char* said;  // once on standard error, or empty
  } cases[] = {
      {"between takes", {}, true, ""},
      {"during a take",
       {"--record", "take.mov"},
       false,
       "nox-live: the output window opens between takes: a take keeps the size it started "
       "with\n"},
  };
  const std::vector<Monitor> monitors = ListMonitors();
  ASSERT_FALSE(monitors.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args = {
        "--plugin",        ProbePluginPath(), "--size",           "64x36",           "--set",
        "Mode=Probe",      "--set",           "Output Level=0.5", "--script-frames", "2",
        "--script-output", "--screenshot",    "shot.png"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolResult r = RunOnTwoScreens(args, dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    EXPECT_EQ(Exists(dir / "shot-output.png"), c.opens) << r.err;
    if (*c.said) {
      const size_t at = r.err.find(c.said);
      EXPECT_NE(at, std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(c.said, at + 1), std::string::npos) << r.err;
    }
    if (!c.opens) continue;
    const Image output = noxrender::ReadPng(dir / "shot-output.png");
    // Without a number the switch opens on the last monitor.
    EXPECT_EQ(output.width, monitors.back().width);
    EXPECT_EQ(output.height, monitors.back().height);
    size_t wrong = 0;
    for (size_t i = 0; i < output.rgba.size(); i += 4) {
      wrong += std::abs(int(output.rgba[i + 2]) - 64) > 1 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(LiveOutputWindow, ItsKeysReachTheSessionSoASingleScreenCanStillQuit) {
  // The output covers the only screen here, as on a laptop without a projector: Esc
  // pressed on it ends the run as it does on the panel window.
  TempDir dir;
  const std::string script =
      "\"$0\" \"$@\" & pid=$!\n"
      "id=$(xdotool search --sync --onlyvisible --name '^nox-live output' | head -n 1)\n"
      // A key sent before the window listens is lost on a loaded machine: pressed again
      // until the run ends.
      "for i in $(seq 60); do kill -0 $pid 2>/dev/null || break;\n"
      "  xdotool key --window \"$id\" Escape 2>/dev/null; sleep 0.5; done\n"
      "wait $pid; echo \"exit $?\"\n";
  const ToolResult r =
      RunProgram("/usr/bin/xvfb-run",
                 {"-a", "-s", kScreens, "/bin/sh", "-c", script, NOX_LIVE_PATH, "--plugin",
                  ProbePluginPath(), "--size", "64x36", "--output", "--script-frames", "100000"},
                 "", dir.path(), {}, 120);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_EQ(r.out, "exit 0\n") << r.err;
}

}  // namespace
}  // namespace noxtools
