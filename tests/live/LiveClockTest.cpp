// nox-live in real time plays a clip at the clip's own timestamps, whatever rate the
// window draws at, and a take lasts as long as the session: a frame at every step of
// the clip's rate, each showing the clip's frame due at that moment (looped, or held
// at the end with Loop off). Paused, the window shows the same picture until the
// performer changes something.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "LiveRun.h"
#include "ToolRun.h"
#include "VideoSource.h"

namespace noxtools {
namespace {

constexpr double kClipFps = 10.0;
constexpr int kClipFrames = 10;  // one second
constexpr double kSession = 2.5;

// A 10 fps clip whose frame i is green i * 25.5 (the probe paints the fractional part
// of the host time, i / 10).
void MakeNumberedClip(const std::string& dir) {
  const ToolResult r =
      RunTool({"--plugin", ProbePluginPath(), "--set", "Mode=Probe", "--size", "64x36", "--fps",
               "10", "--frames", std::to_string(kClipFrames), "--out", "in.mov", "-q"},
              "", dir);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
}

struct TakeFrame {
  double seconds;  // its timestamp in the take
  int clipFrame;   // the clip's frame it shows, read from its green
};

std::vector<TakeFrame> ReadTake(const std::string& path) {
  noxrender::VideoSource take(path, -1);
  std::vector<TakeFrame> frames;
  noxrender::Image picture;
  while (take.Next(&picture)) {
    const size_t centre = (size_t(picture.height / 2) * picture.width + picture.width / 2) * 4;
    const int clipFrame = int(std::lround(picture.rgba[centre + 1] / 25.5)) % kClipFrames;
    frames.push_back({double(take.timestamp()) * take.timeBase().value(), clipFrame});
  }
  return frames;
}

TEST(LiveClock, AClipPlaysAtItsOwnTimestampsAndATakeLastsAsLongAsTheSession) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    bool loops;
  } cases[] = {
      {"looped", {}, true},
      {"held at the end", {"--no-loop"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeNumberedClip(dir.path());
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<std::string> args = {"in.mov", "--script-seconds", "2.5", "--record", "take.mov"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The run's lifetime bounds the session from above whatever the machine's load:
    // no take can last longer than the program that recorded it ran.
    const auto started = std::chrono::steady_clock::now();
    const ToolResult r = RunProbeLive(args, dir.path());
    const double lifetime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    const std::vector<TakeFrame> frames = ReadTake(dir / "take.mov");
    ASSERT_FALSE(frames.empty()) << r.err;
    EXPECT_EQ(RecordedFrames(r.err, "take.mov"), (long long)frames.size()) << r.err;

    // As long as the session (which ends at the first frame past 2.5 s), never more
    // frames than the clip's rate gives over that time, each on a step of that rate.
    const double length = frames.back().seconds + 1.0 / kClipFps;
    EXPECT_GE(length, kSession);
    EXPECT_LE(length, lifetime);
    EXPECT_LE(double(frames.size()), length * kClipFps + 0.5);
    for (size_t i = 0; i < frames.size(); ++i) {
      const double steps = frames[i].seconds * kClipFps;
      const long step = std::lround(steps);
      ASSERT_NEAR(steps, double(step), 0.02) << "frame " << i << " at " << frames[i].seconds;
      if (i > 0) {
        ASSERT_GT(frames[i].seconds, frames[i - 1].seconds);
      }
      // The clip's frame due then: the clip again from the start, or its last frame.
      const int due =
          c.loops ? int(step % kClipFrames) : int(std::min<long>(step, kClipFrames - 1));
      EXPECT_EQ(frames[i].clipFrame, due) << "frame " << i << " at " << frames[i].seconds;
    }
  }
}

// Bytes of the window that differ between two grabs.
size_t DifferentBytes(const std::string& a, const std::string& b) {
  size_t differ = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) differ += a[i] != b[i];
  return differ;
}

TEST(LiveClock, PausedTheWindowShowsTheSamePicture) {
  ASSERT_EQ(::access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/setup.sh)";
  TempDir dir;
  // Two grabs while playing (the picture moves, so a grab sees it move), Space, then
  // two grabs 1.5 s apart while paused; debris keeps falling if anything draws again.
  const std::string script =
      "\"$0\" \"$@\" & pid=$!\n"
      "id=$(xdotool search --sync --onlyvisible --name '^nox-live' | head -n 1)\n"
      "sleep 1.5\n"
      "grab() { " NOX_GRAB_WINDOW_PATH
      " \"$id\" \"$1\"; }\n"
      "grab playing-1; sleep 0.5; grab playing-2\n"
      // Time for the key to reach a frame even on a loaded machine.
      "xdotool key --window \"$id\" space; sleep 1.5\n"
      "grab paused-1; sleep 1.5; grab paused-2\n"
      "xdotool key --window \"$id\" q; wait $pid\n";
  const ToolResult r =
      RunProgram("/usr/bin/xvfb-run",
                 {"-a", "-s", "-screen 0 1280x800x24", "/bin/sh", "-c", script, NOX_LIVE_PATH,
                  "--size", "160x90", "--set", "Debris=1", "--set", "Material=Sparks"},
                 "", dir.path(), {}, 120);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const std::string playing1 = ReadFileBytes(dir / "playing-1");
  const std::string paused1 = ReadFileBytes(dir / "paused-1");
  ASSERT_FALSE(playing1.empty()) << r.err;
  ASSERT_FALSE(paused1.empty()) << r.err;
  EXPECT_GT(DifferentBytes(playing1, ReadFileBytes(dir / "playing-2")), 0u);
  EXPECT_EQ(DifferentBytes(paused1, ReadFileBytes(dir / "paused-2")), 0u);
}

}  // namespace
}  // namespace noxtools
