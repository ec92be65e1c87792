// Part of a clip: which frames --start, --end and --duration choose, in seconds and in
// frames, on steady and variable-rate clips, and the host time the plug-in sees with
// and without --keep-time. The probe paints the fraction of the host time in green.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ClipPart.h"
#include "MediaClips.h"
#include "ToolRun.h"
#include "VideoSource.h"
#include "VideoWriter.h"

namespace noxtools {
namespace {

// Frames at these ticks of 1/30 s: steps of one, two, three and four ticks.
const std::vector<int64_t> kVariableTicks = {0, 1, 2, 4, 5, 8, 9, 10, 14, 15};

// Picture i is written at tick kVariableTicks[i], so a frame's number and its time differ from the
// fourth frame on: frame 3 lies at tick 4, frame 5 at tick 8. That lets the tests tell bounds in
// frames from bounds in seconds.
void WriteVariableClip(const std::string& path) {
  noxrender::VideoSettings s;
  s.size = noxrender::Size{32, 16};
  // The ticks count in this unit; with another time base the same numbers would mean other times.
  s.timeBase = {1, 30};
  s.frameRate = {30, 1};
  noxrender::VideoWriter writer(path, noxrender::VideoFormat::kProRes4444, s);
  for (size_t i = 0; i < kVariableTicks.size(); ++i) {
    writer.Write(Gradient(32, 16, int(i)), kVariableTicks[i]);
  }
  writer.Finish();
}

// The host times the probe painted, one per frame of 4x4 raw output.
std::vector<double> HostTimes(const std::string& raw) {
  std::vector<double> times;
  // A 4x4 RGBA frame is 64 bytes, and bytes left over at the end that make no whole frame are
  // ignored.
  for (size_t at = 0; at + 64 <= raw.size(); at += 64) {
    // Offset 1 is the green byte of the first pixel. The cast comes first because char may be
    // signed, and a green of 200 would then read as -56.
    times.push_back(double(uint8_t(raw[at + 1])) / 255.0);
  }
  return times;
}

struct PartCase {
  const char* name;
  bool variableClip;  // else 30 raw frames at --fps 30
  std::vector<std::string> part;
  std::vector<double> hostTimes;  // seconds, every frame (all below one second)
};

// A part holds the frames with start <= time < end. Without --keep-time the host time counts from
// the first frame chosen, not from the bound asked for; with it, the plug-in sees the clip's own
// time.
TEST(ClipPart, BoundsChooseFramesByTheirTimesAndHostTimeFollows) {
  const double t = 1.0 / 30.0;
  // For the variable clip, 0.1 to 0.3 s is ticks 3 to 9: the frames at 4, 5 and 8 lie inside and 9
  // is left out, which gives host times 0, 1 and 4 ticks. Frames 2 to 5 are those at ticks 2, 4
  // and 5, hence 0, 2 and 3. Frame 5 for 0.2 s runs from tick 8 up to tick 14, which is excluded,
  // so 8, 9 and 10 remain.
  const PartCase cases[] = {
      {"frames 10 to 13", false, {"--start", "10f", "--end", "13f"}, {0, t, 2 * t}},
      {"frames 10 to 13 keeping time",
       false,
       {"--start", "10f", "--end", "13f", "--keep-time"},
       {10 * t, 11 * t, 12 * t}},
      {"seconds 0.5 for 0.1", false, {"--start", "0.5", "--duration", "0.1"}, {0, t, 2 * t}},
      {"seconds 0.5 for 0.1 keeping time",
       false,
       {"--start", "0.5", "--duration", "0.1", "--keep-time"},
       {15 * t, 16 * t, 17 * t}},
      {"three frames from frame 27", false, {"--start", "27f", "--duration", "3f"}, {0, t, 2 * t}},
      {"only an end", false, {"--end", "0.1"}, {0, t, 2 * t}},
      {"a start between frames takes the next",
       false,
       {"--start", "0.95", "--keep-time"},
       {29 * t}},
      {"variable rate: seconds 0.1 to 0.3",
       true,
       {"--start", "0.1", "--end", "0.3"},
       {0, t, 4 * t}},
      {"variable rate: seconds 0.1 to 0.3 keeping time",
       true,
       {"--start", "0.1", "--end", "0.3", "--keep-time"},
       {4 * t, 5 * t, 8 * t}},
      {"variable rate: frames 2 to 5", true, {"--start", "2f", "--end", "5f"}, {0, 2 * t, 3 * t}},
      {"variable rate: frame 5 for 0.2 s keeping time",
       true,
       {"--start", "5f", "--duration", "0.2", "--keep-time"},
       {8 * t, 9 * t, 10 * t}},
      {"variable rate: three frames from 0.3 s",
       true,
       {"--start", "0.3", "--frames", "3"},
       {0, t, 5 * t}},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args = {"--plugin", ProbePluginPath(), "--set", "Mode=Probe",
                                     "-q",       "--size",          "4x4",   "--raw-out"};
    std::string input;
    if (c.variableClip) {
      WriteVariableClip(dir / "vfr.mov");
      // The clip is 2:1; stretched, every output pixel is painted.
      args.insert(args.end(), {dir / "vfr.mov", "--fit", "stretch"});
    } else {
      args.insert(args.end(), {"--raw-in", "4x4", "--fps", "30"});
      // One second of zero bytes, 30 frames of 64 bytes; the green that is checked comes from the
      // probe, not from the input.
      input = std::string(30 * 64, '\0');
    }
    args.insert(args.end(), c.part.begin(), c.part.end());
    // No working folder is given here, so the clip is passed by its full path.
    const ToolResult r = RunTool(args, input);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    const std::vector<double> times = HostTimes(r.out);
    // Fatal, because the loop indexes the expected times by the frames received.
    ASSERT_EQ(times.size(), c.hostTimes.size()) << r.err;
    for (size_t i = 0; i < times.size(); ++i) {
      // Green holds the time in steps of 1/255 s, so one step of error is allowed, with a little
      // room for the arithmetic. A frame at 30 fps is 8.5 steps, so a time that is one frame off
      // still fails.
      EXPECT_NEAR(times[i], c.hostTimes[i], 1.01 / 255.0) << "frame " << i;
    }
  }
}

// --keep-time changes what the plug-in sees, not the timestamps of the file. From 0.1 to 0.4 s,
// ticks 3 to 12, the frames at 4, 5, 8, 9 and 10 are chosen and moved back by 4, which keeps the
// gaps between them.
TEST(ClipPart, AVideoOfAPartStartsAtZeroWithTheClipsSpacing) {
  TempDir dir;
  WriteVariableClip(dir / "vfr.mov");
  const ToolResult r = RunTool({"--plugin", ProbePluginPath(), "-q", dir / "vfr.mov", "--start",
                                "0.1", "--end", "0.4", "--keep-time", "--out", dir / "part.mov"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  noxrender::VideoSource part(dir / "part.mov", -1);
  std::vector<int64_t> ticks;
  noxrender::Image frame;
  while (part.Next(&frame)) {
    // The file may use another time base than 1/30 s, so timestamps go through seconds back to
    // ticks: 80 at 1/600 s is 4. Rounding, not truncation, keeps 3.9999 from becoming 3.
    ticks.push_back(int64_t(std::llround(double(part.timestamp()) * part.timeBase().value() * 30)));
  }
  EXPECT_EQ(ticks, (std::vector<int64_t>{0, 1, 4, 5, 6}));
}

// Asking for too much still renders what is there, with a warning and exit code 0. A part that
// cannot hold a frame, or bounds that contradict each other, are refused with exit code 2 and no
// output.
TEST(ClipPart, AskingPastTheClipSaysWhatWasRendered) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    size_t frames;
    const char* firstLine;
  };
  // The input is 30 frames, one second. From 20f to its end are 10 frames, from 0.5 s 15. An end
  // of exactly 1 s does not reach past the clip, so there is no warning, while a start of 30f does
  // lie past it, as the last frame is 29.
  const Case cases[] = {
      {"more frames than the clip holds",
       {"--frames", "90"},
       0,
       30,
       "nox-render: warning: --frames 90 asks for more than raw 4x4 frames from standard input "
       "holds; rendered 30 frames"},
      {"an end past the clip",
       {"--start", "20f", "--end", "2.5"},
       0,
       10,
       "nox-render: warning: --end 2.5 s reaches past the end of raw 4x4 frames from standard "
       "input; rendered 10 frames up to its end"},
      {"a duration past the clip",
       {"--start", "0.5", "--duration", "40f"},
       0,
       15,
       "nox-render: warning: --duration 40f reaches past the end of raw 4x4 frames from standard "
       "input; rendered 15 frames up to its end"},
      {"an end exactly at the clip's end", {"--start", "25f", "--end", "1"}, 0, 5, ""},
      {"a start past the clip",
       {"--start", "30f"},
       2,
       0,
       "nox-render: --start 30f lies past the end of raw 4x4 frames from standard input (30 "
       "frames)"},
      {"an end before the start",
       {"--start", "2", "--end", "1"},
       2,
       0,
       "nox-render: --end must come after --start"},
      {"both an end and a duration",
       {"--end", "1", "--duration", "1"},
       2,
       0,
       "nox-render: --end and --duration both end the part; give one of them"},
      {"a bound that is no time",
       {"--start", "soon"},
       2,
       0,
       "nox-render: bad --start \"soon\": expected seconds (2.5) or a frame number (30f)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--plugin", ProbePluginPath(), "--raw-in", "4x4", "--fps",
                                     "30",       "--raw-out",       "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunTool(args, std::string(30 * 64, '\0'));
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Refused commands expect 0 frames, so standard output must then be empty.
    EXPECT_EQ(r.out.size(), c.frames * 64);
    // Without a newline find() gives npos and the whole text is compared, so an empty expected
    // line also works for a run that prints nothing.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
  }
}

// A part of an input of known length knows its length before the first frame (for
// the progress bar and the contact sheet), and delivers exactly that many.
TEST(ClipPart, AKnownLengthIsTheLengthDelivered) {
  struct Case {
    const char* name;
    const char* start;
    const char* end;
    const char* duration;
    // The --frames limit; -1 sets none.
    int64_t frames;
    int64_t count;
  };
  // The demo runs at 60 frames per second, so one second is 60 frames, and from 100 to its end at
  // 120 are 20. In the last case the end of 3 s is frame 180, past the usual 120: the demo is made
  // longer, and 180 - 110 gives 70.
  const Case cases[] = {
      {"frames 10 to 40", "10f", "40f", "", -1, 30},
      {"one second from half a second", "0.5", "", "1", -1, 60},
      {"from a start to the end", "100f", "", "", -1, 20},
      {"a duration cut by --frames", "1", "", "1", 7, 7},
      {"the demo is made as long as the part needs", "110f", "3", "", -1, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    noxrender::Options options;  // the demo clip: 120 frames at 60 per second
    options.size = {32, 18};
    options.frames = c.frames;
    // A bound without text stays unset in the options, just as if it had not been given on the
    // command line.
    if (c.start[0]) options.start = noxrender::ParseClipBound(c.start, "--start");
    if (c.end[0]) options.end = noxrender::ParseClipBound(c.end, "--end");
    if (c.duration[0]) options.duration = noxrender::ParseClipBound(c.duration, "--duration");
    std::unique_ptr<noxrender::FrameSource> part = noxrender::OpenClipPart(options);
    // Asked before the first Next(), so the count cannot come from frames already read.
    EXPECT_EQ(part->count(), c.count);
    int64_t delivered = 0;
    noxrender::Image frame;
    while (part->Next(&frame)) ++delivered;
    EXPECT_EQ(delivered, c.count);
  }
}

}  // namespace
}  // namespace noxtools
