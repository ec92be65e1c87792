// Parameters over time: --set NAME=V0@T0,V1@T1,... as resolved against the real
// plug-in's table, and as the plug-in receives it frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Parameters.h"
#include "TesselParameters.h"
#include "ToolError.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

using noxrender::ParameterTable;

// Resolves each keyframe text once and then asks for values at chosen seconds. Outside the
// keyframes the nearest one holds, so Mix stays at 0.2 before 1 s in the second row and at 1 after
// 2 s in the first.
TEST(ParameterRamp, ValuesBetweenKeyframesAreLinearAndOptionsStep) {
  struct Case {
    const char* name;
    const char* parameter;
    const char* keys;
    std::vector<std::pair<double, float>> at;  // seconds, value
  };
  // Numbers run linearly: Size from 0.8 at 1 s to 0.5 at 4 s is 0.65 at 2.5 s. Options hold until
  // the next keyframe and change exactly on it, so "spa" (Sparks, 9) starts at 1 s and not at
  // 0.99. The last row shows that keyframes are clamped before interpolation: 0 becomes 0.1, so
  // half way is (0.1 + 1) / 2 = 0.55, where clamping afterwards would give 0.5.
  const Case cases[] = {
      {"a fade in", "Mix", "0@0,1@2", {{0, 0}, {0.5, 0.25}, {1, 0.5}, {2, 1}, {5, 1}}},
      {"before the first keyframe", "Mix", "0.2@1,0.6@3", {{0, 0.2f}, {1, 0.2f}, {2, 0.4f}}},
      {"up and down", "Size", "0.2@0, 0.8@1, 0.5@4", {{0.5, 0.5f}, {1, 0.8f}, {2.5, 0.65f}}},
      {"options by label step",
       "Material",
       "None@0,spa@1,Water@2",
       {{0, 0}, {0.99, 0}, {1, 9}, {1.5, 9}, {2, 5}, {9, 5}}},
      {"options by number step", "Render Scale", "3@0,1@0.5", {{0.49, 3}, {0.5, 1}}},
      {"a value clamped into the range", "Size", "0@0,1@1", {{0, 0.1f}, {0.5, 0.55f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> warnings;
    const noxrender::ResolvedSetting s =
        TesselParameterTable().Resolve({c.parameter, c.keys}, &warnings);
    // The text must have been taken as keyframes before its values mean anything, so an empty ramp
    // ends the test here.
    ASSERT_FALSE(s.ramp.empty());
    for (const auto& [seconds, value] : c.at) {
      EXPECT_FLOAT_EQ(s.ValueAt(seconds), value) << seconds << " s";
    }
  }
}

// Covers both kinds of refusal: keyframe texts that are malformed or out of order, and well-formed
// ones whose option does not exist. Both have to end as a ToolError with the usage exit code.
TEST(ParameterRamp, KeyframesThatMakeNoRampAreRefused) {
  struct Case {
    const char* name;
    const char* parameter;
    const char* keys;
    const char* message;
  };
  const Case cases[] = {
      {"times that fall", "Mix", "0@1,1@0.5",
       "bad value \"0@1,1@0.5\" for \"Mix\": keyframes are VALUE@SECONDS,VALUE@SECONDS,... with "
       "rising times; 0.5 s does not come after 1 s"},
      {"the same time twice", "Mix", "0@1,1@1", "1 s does not come after 1 s"},
      {"a time that is no number", "Mix", "0@soon,1@2", "keyframes are VALUE@SECONDS"},
      {"a negative time", "Mix", "0@-1,1@2", "keyframes are VALUE@SECONDS"},
      {"a keyframe without a time", "Mix", "0@0,1", "keyframes are VALUE@SECONDS"},
      {"a keyframe without a value", "Mix", "@0,1@1", "keyframes are VALUE@SECONDS"},
      {"an option the list lacks", "Material", "None@0,Glitter@1",
       "parameter \"Material\" has no option \"Glitter\""},
      {"an option number past the list", "Material", "0@0,40@1",
       "parameter \"Material\" has no option 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> warnings;
    try {
      TesselParameterTable().Resolve({c.parameter, c.keys}, &warnings);
      ADD_FAILURE() << c.keys << " was taken";
    } catch (const noxrender::ToolError& e) {
      EXPECT_EQ(e.exitCode(), noxrender::kExitUsage);
      // Searches anywhere in the message, because some rows give only a piece from its middle,
      // such as "1 s does not come after 1 s".
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// The probe paints blue = Out_Level / 2 (or 1 minus that with Invert Blue on) in
// Probe mode and copies its input in Pass mode: every frame shows what it was sent.
TEST(ParameterRamp, TheProbeReceivesEachFramesValue) {
  const int frames = 12;
  // Has to agree with the "--fps 10" passed to the tool below, since the expected values are
  // worked out from these times.
  const double fps = 10.0;
  // A grey input, so a frame copied in Pass mode is told from a painted one.
  const std::string grey(size_t(frames) * 16, char(77));
  struct Case {
    const char* name;
    std::vector<std::string> sets;
    std::vector<int> blue;  // per frame
  };
  std::vector<int> rampUp, stepped, inverted;
  for (int i = 0; i < frames; ++i) {
    const double t = i / fps;
    // Out_Level reaches 2 at 0.8 s and the paint is half of it. Frame 4 at 0.4 s has level 1 and
    // so blue 128; from frame 8 on it stays at 255.
    rampUp.push_back(int(std::lround(std::min(1.0, t / 0.8) * 2.0 / 2.0 * 255.0)));
    // Before 0.5 s the input's 77 is copied through; from frame 5 on level 1 paints 127.5, rounded
    // to 128.
    stepped.push_back(t < 0.5 ? 77 : 128);
    // Level 0.5 paints a quarter of 255, which is 64, and inverted 191. Frame 3 falls exactly on
    // 0.3 s and already counts as switched on.
    inverted.push_back(t < 0.3 ? 64 : 191);
  }
  const Case cases[] = {
      {"Out_Level from 0 to 2 over 0.8 s", {"Mode=Probe", "Out_Level=0@0,2@0.8"}, rampUp},
      {"Mode from Pass to Probe at 0.5 s", {"Mode=Pass@0,Probe@0.5", "Out_Level=1"}, stepped},
      {"Invert Blue switched on at 0.3 s",
       {"Mode=Probe", "Out_Level=0.5", "Invert Blue=off@0,on@0.3"},
       inverted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No --frames is given, so the number of frames comes from the length of the input: 12 frames
    // of 2x2 pixels at 16 bytes each. With --premultiplied the grey passes unchanged, its colour
    // being no higher than its alpha of 77.
    std::vector<std::string> args = {
        "--plugin",  ProbePluginPath(), "-q", "--raw-in", "2x2", "--fps", "10",
        "--raw-out", "--premultiplied"};
    for (const std::string& s : c.sets) args.insert(args.end(), {"--set", s});
    const ToolResult r = RunTool(args, grey);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    ASSERT_EQ(r.out.size(), size_t(frames) * 16);
    for (int i = 0; i < frames; ++i) {
      // Byte 2 is the blue of the frame's first pixel. The cast to uint8_t is needed because char
      // may be signed, which would turn 128 and above negative.
      EXPECT_NEAR(int(uint8_t(r.out[size_t(i) * 16 + 2])), c.blue[size_t(i)], 1) << "frame " << i;
    }
  }
}

// Raw premultiplied frames of a Nox Tessel render of the demo clip.
std::string TesselFrames(const std::vector<std::string>& extra) {
  // Eleven frames at 10 fps run from 0 s to exactly 1.0 s, so the last frame falls on the end of
  // the Mix ramp.
  std::vector<std::string> args = {"-q",    "--size", "96x54",     "--frames",       "11",
                                   "--fps", "10",     "--raw-out", "--premultiplied"};
  args.insert(args.end(), extra.begin(), extra.end());
  const ToolResult r = RunTool(args);
  // EXPECT and not ASSERT, as ASSERT cannot be used in a function that returns a value. The
  // caller's size checks stop the test after a failed run.
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  return r.out;
}

// Renders the clip three times, with Mix ramped, held at 0 and held at 1, and compares frames at
// the same index, so that the clip's own movement does not count as a difference.
TEST(ParameterRamp, AMixRampStartsAtTheInputAndEndsAtTheFullEffect) {
  const size_t frame = 96 * 54 * 4;
  const std::string ramp = TesselFrames({"--set", "Mix=0@0,1@1"});
  const std::string none = TesselFrames({"--set", "Mix=0"});
  const std::string full = TesselFrames({"--set", "Mix=1"});
  ASSERT_EQ(ramp.size(), 11 * frame);
  ASSERT_EQ(none.size(), ramp.size());
  ASSERT_EQ(full.size(), ramp.size());
  EXPECT_TRUE(ramp.compare(0, frame, none, 0, frame) == 0) << "the first frame is Mix 0's";
  EXPECT_TRUE(ramp.compare(10 * frame, frame, full, 10 * frame, frame) == 0)
      << "the last frame is Mix 1's";
  // Half way the picture lies between the two.
  auto distance = [&](const std::string& a, const std::string& b, size_t at) {
    // Mean absolute difference per byte over one frame, starting at byte offset `at` in both
    // strings, which must each hold a whole frame from there.
    double sum = 0.0;
    for (size_t i = at; i < at + frame; ++i)
      sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return sum / double(frame);
  };
  const double apart = distance(none, full, 5 * frame);
  // The limits below are fractions of this distance, so they say something only if Mix visibly
  // changes the frame.
  ASSERT_GT(apart, 1.0) << "Mix changes nothing on this frame";
  // An even blend at Mix 0.5 would lie about half of the distance from either end. The limit of
  // 0.75 leaves room for rounding but fails a ramp that sits at one end.
  EXPECT_LT(distance(ramp, none, 5 * frame), apart * 0.75);
  EXPECT_LT(distance(ramp, full, 5 * frame), apart * 0.75);
  // Mix 0 is the input: the demo clip as the probe's Pass mode hands it back.
  const ToolResult input =
      RunTool({"--plugin", ProbePluginPath(), "-q", "--size", "96x54", "--frames", "1", "--fps",
               "10", "--raw-out", "--premultiplied"});
  ASSERT_TRUE(input.exited && input.exitCode == 0) << input.Describe();
  // A mean of less than one level allows for rounding on the way through the effect, but not for a
  // visible change.
  EXPECT_LT(distance(ramp, input.out, 0), 1.0);
}

}  // namespace
}  // namespace noxtools
