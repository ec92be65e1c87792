// nox-live's window in a real X server (Xvfb): the picture scales to the window with
// its aspect kept while the effect renders at its own size, the window opens at a
// size the screen holds, and Esc or q quits, asking first while a take is recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Image.h"
#include "Png.h"
#include "PngFiles.h"
#include "ToolRun.h"
#include "VideoSource.h"
#include "WindowLayout.h"

namespace noxtools {
namespace {

using noxrender::Image;

ToolResult RunLiveOn(const std::string& screen, const std::vector<std::string>& args,
                     const std::string& dir) {
  std::vector<std::string> all = {"-a",          "-s",       "-screen 0 " + screen + "x24",
                                  NOX_LIVE_PATH, "--plugin", ProbePluginPath()};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/xvfb-run", all, "", dir);
}

// A 5x3 picture of fifteen different opaque colours.
std::vector<uint8_t> TinyPicture() {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 15; ++i) {
    rgba.insert(rgba.end(), {uint8_t(17 * i), uint8_t(255 - 13 * i), uint8_t((i * 97) % 256), 255});
  }
  return rgba;
}

// Every pixel of the 5x3 picture shows as a sharp `scale`-pixel block at the window's
// top left: its corners and its centre all have the pixel's colour.
void ExpectBlocks(const Image& shot, int scale) {
  const std::vector<uint8_t> tiny = TinyPicture();
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint8_t* want = &tiny[size_t(y * 5 + x) * 4];
      for (const auto& [dx, dy] : {std::pair<int, int>{0, 0},
                                   {scale / 2, scale / 2},
                                   {scale - 1, scale - 1},
                                   {scale - 1, 0}}) {
        const uint8_t* got = shot.pixel(uint32_t(x * scale + dx), uint32_t(y * scale + dy));
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(got[c], want[c]) << "pixel " << x << "," << y << " at +" << dx << "," << dy;
        }
      }
    }
  }
}

TEST(LiveWindowFit, TinyPictureIsEnlargedAsSharpBlocks) {
  TempDir dir;
  ASSERT_TRUE(WriteRGBA(dir / "tiny.png", 5, 3, TinyPicture()));
  const ToolResult r = RunLiveOn(
      "1280x800", {"tiny.png", "--script-frames", "2", "--screenshot", "shot.png"}, dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const Image shot = noxrender::ReadPng(dir / "shot.png");
  ASSERT_EQ(shot.width, 680u);
  ASSERT_EQ(shot.height, 480u);
  ExpectBlocks(shot, 64);  // 320x192 beside the panel
  // Below the picture: the window's own grey, not picture.
  EXPECT_EQ(shot.pixel(10, 300)[0], shot.pixel(300, 470)[0]);
  EXPECT_NE(shot.pixel(10, 300)[0], shot.pixel(10, 150)[0]);
}

TEST(LiveWindowFit, PictureFollowsTheWindowSize) {
  TempDir dir;
  ASSERT_TRUE(WriteRGBA(dir / "tiny.png", 5, 3, TinyPicture()));
  const ToolResult r = RunLiveOn("1280x800",
                                 {"tiny.png", "--script-frames", "2", "--script-window", "1000x700",
                                  "--screenshot", "shot.png"},
                                 dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const Image shot = noxrender::ReadPng(dir / "shot.png");
  ASSERT_EQ(shot.width, 1000u);
  ASSERT_EQ(shot.height, 700u);
  ExpectBlocks(shot, 128);  // 640 pixels of room beside the panel
}

TEST(LiveWindowFit, LargeEffectOpensAWindowTheScreenHolds) {
  TempDir dir;
  const ToolResult r = RunLiveOn(
      "800x600", {"--size", "1920x1080", "--script-frames", "1", "--screenshot", "shot.png"},
      dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const Image shot = noxrender::ReadPng(dir / "shot.png");
  const noxlive::WindowSize expected = noxlive::InitialWindowSize({1920, 1080}, {800, 600});
  ASSERT_EQ(shot.width, uint32_t(expected.width));
  ASSERT_EQ(shot.height, uint32_t(expected.height));
  ASSERT_LE(expected.width, 800);
  ASSERT_LE(expected.height, 600);
  // The demo's transparent corner shows black at the top of the reduced picture
  // (440x248), the window's grey below it.
  const uint8_t* corner = shot.pixel(2, 2);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
  const uint8_t* below = shot.pixel(2, 300);
  EXPECT_GT(below[0], 20);
}

// Runs nox-live on a virtual display and, once its window is up, runs the shell lines
// `actions` with its window id in $id; "press KEY" presses a key in it (xdotool) and
// says after a moment whether nox-live still runs: "alive" or "gone" a line. The
// output ends with "exit N".
ToolResult DriveWindow(const std::vector<std::string>& args,
                       const std::vector<std::string>& actions, const std::string& dir) {
  std::string script =
      "\"$0\" \"$@\" & pid=$!\n"
      "id=$(xdotool search --sync --onlyvisible --name '^nox-live' | head -n 1)\n"
      "sleep 0.5\n"
      "press() { xdotool key --window \"$id\" \"$1\"; sleep 0.7;\n"
      "  if kill -0 $pid 2>/dev/null; then echo alive; else echo gone; fi; }\n";
  for (const std::string& action : actions) script += action + "\n";
  script += "wait $pid; echo \"exit $?\"\n";
  std::vector<std::string> all = {"-a",          "-s",       "-screen 0 1280x800x24",
                                  "/bin/sh",     "-c",       script,
                                  NOX_LIVE_PATH, "--plugin", ProbePluginPath()};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/xvfb-run", all, "", dir, {}, 120);
}

ToolResult PressKeys(const std::vector<std::string>& args, const std::vector<std::string>& keys,
                     const std::string& dir) {
  std::vector<std::string> actions;
  for (const std::string& key : keys) actions.push_back("press " + key);
  return DriveWindow(args, actions, dir);
}

int64_t FramesIn(const std::string& path) {
  noxrender::VideoSource video(path, -1);
  noxrender::Image frame;
  int64_t frames = 0;
  while (video.Next(&frame)) ++frames;
  return frames;
}

// "recorded 12 frames to take.mov" -> 12, or -1.
int64_t RecordedFrames(const std::string& err) { return noxtools::RecordedFrames(err, "take.mov"); }

TEST(LiveWindowFit, EscapeOrQQuits) {
  ASSERT_EQ(::access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/setup.sh)";
  for (const char* key : {"Escape", "q", "ctrl+q"}) {
    SCOPED_TRACE(key);
    TempDir dir;
    const ToolResult r =
        PressKeys({"--size", "64x36", "--script-frames", "100000"}, {key}, dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    EXPECT_EQ(r.out, "gone\nexit 0\n") << r.err;
  }
}

TEST(LiveWindowFit, QuitKeyAsksWhileRecordingAndEnterFinishesTheTake) {
  ASSERT_EQ(::access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/setup.sh)";
  TempDir dir;
  // q asks and Esc answers "go on"; Esc asks again, q meanwhile changes nothing, and
  // Enter finishes the take and quits.
  const ToolResult r =
      PressKeys({"--size", "64x36", "--script-frames", "100000", "--record", "take.mov"},
                {"q", "Escape", "Escape", "q", "Return"}, dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_EQ(r.out, "alive\nalive\nalive\nalive\ngone\nexit 0\n") << r.err;
  const int64_t recorded = RecordedFrames(r.err);
  EXPECT_GT(recorded, 10) << r.err;
  EXPECT_EQ(FramesIn(dir / "take.mov"), recorded);
}

TEST(LiveWindowFit, ClosingTheWindowFinishesTheTake) {
  ASSERT_EQ(::access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/setup.sh)";
  struct Case {
    const char* name;
    std::string action;
    int exitCode;
  } cases[] = {
      // The close button, as a window manager reports it.
      {"closed", std::string(NOX_CLOSE_WINDOW_PATH) + " $id", 0},
      // The window destroyed under it: Xlib ends the process, the take is kept.
      {"destroyed", "xdotool windowclose $id", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ToolResult r =
        DriveWindow({"--size", "64x36", "--script-frames", "100000", "--record", "take.mov"},
                    {"sleep 1", c.action}, dir.path());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.out, "exit " + std::to_string(c.exitCode) + "\n") << r.err;
    const int64_t recorded = RecordedFrames(r.err);
    EXPECT_GT(recorded, 10) << r.err;
    EXPECT_EQ(FramesIn(dir / "take.mov"), recorded);
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"take.mov"});
  }
}

}  // namespace
}  // namespace noxtools
