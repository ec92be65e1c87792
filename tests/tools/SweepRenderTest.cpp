// nox-render --sweep as a user runs it: with the probe effect, whose frames show
// exactly which value and which moment each instance was given, and with the real
// plug-in, whose swept frames must equal ordinary renders of the same settings.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Image.h"
#include "PixelFont.h"
#include "Pixels.h"
#include "PngFiles.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

// Runs nox-render with --sweep and checks the files, the raw stream, the messages and the exit
// codes. A sweep renders one instance per value and keeps the last moment of each, so the raw
// stream and the numbered PNG files hold one frame per value, and sweep.png shows these frames
// side by side with labels. The probe effect paints flat colours that can be calculated, which
// lets a frame be tied to its value and moment, and FindBlock then locates the same pixels in the
// strip. The real plug-in is checked by comparing files with those of a plain render. Each test
// works in temporary folders of its own.
constexpr uint32_t kW = 16, kH = 8;
constexpr size_t kFrameBytes = size_t(kW) * kH * 4;

// Where `block` (RGBA rows) occurs in `image` within columns [x0, x1); -1 if nowhere.
long FindBlock(const DecodedPng& image, const noxrender::Image& block, uint32_t x0, uint32_t x1) {
  // The sums stay on the left because the sizes are unsigned: image.height - block.height would
  // wrap round for a block taller than the image. Rows are scanned from the top, so the result is
  // the topmost match.
  for (uint32_t y = 0; y + block.height <= image.height; ++y) {
    for (uint32_t x = x0; x + block.width <= std::min(x1, image.width); ++x) {
      bool same = true;
      for (uint32_t by = 0; same && by < block.height; ++by) {
        const uint8_t* a = &image.bytes[(size_t(y + by) * image.width + x) * 4];
        same = std::equal(a, a + block.width * 4, block.pixel(0, by));
      }
      // Only the row is returned. A caller that needs the column has to pass a window exactly as
      // wide as the block.
      if (same) return long(y);
    }
  }
  return -1;
}

TEST(SweepRender, EveryInstanceGetsItsValueAndTheSameMoment) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> labels;
    std::vector<int> blues;
  };
  // Blue shows the level over its range of 0 to 2: 0.5 gives 63.75, rounded to 64, and 1.5 gives
  // 191. The request -1:1 is clamped to 0:1, so its three steps are 0, 0.5 and 1. The level is set
  // to 0 for the on/off case, so that blue is 0 when off and 255 when on.
  const Case cases[] = {
      {"a range in steps",
       {"--sweep", "Output Level=0:2", "--steps", "5"},
       {"0", "0.5", "1", "1.5", "2"},
       {0, 64, 128, 191, 255}},
      {"a range clamped to the parameter's",
       {"--sweep", "Out_Level=-1:1", "--steps", "3"},
       {"0", "0.5", "1"},
       {0, 64, 128}},
      {"an on/off parameter",
       {"--set", "Out_Level=0", "--sweep", "Invert_Blue"},
       {"off", "on"},
       {0, 255}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {
        "--plugin", ProbePluginPath(), "-q",    "--size",  "16x8",      "--frames",       "3",
        "--set",    "Mode=Probe",      "--out", dir / "o", "--raw-out", "--premultiplied"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunTool(args);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << c.what << ": " << r.Describe();
    const size_t n = c.labels.size();
    // Three moments are rendered but only one frame per value is written: five values make 5 * 512
    // = 2560 bytes, not 7680.
    ASSERT_EQ(r.out.size(), n * kFrameBytes) << c.what;
    std::vector<std::string> expectedFiles;
    // The number counts sweep steps, not moments. One appended digit is enough because no case has
    // more than five steps.
    for (size_t k = 0; k < n; ++k)
      expectedFiles.push_back("frame_000" + std::to_string(k) + ".png");
    expectedFiles.push_back("sweep.png");
    EXPECT_EQ(ListFolder(dir / "o"), expectedFiles) << c.what;

    const DecodedPng strip = DecodePng(dir / "o/sweep.png");
    ASSERT_TRUE(strip.ok) << c.what;
    ASSERT_EQ(strip.colourType, PNG_COLOR_TYPE_RGB) << c.what;  // opaque
    // Convert to RGBA rows for the search below.
    DecodedPng rgba = strip;
    // Only the pixels are rebuilt with four bytes each; width and height are kept from the copy,
    // and FindBlock reads nothing else.
    rgba.bytes.clear();
    for (size_t p = 0; p < strip.bytes.size(); p += 3) {
      rgba.bytes.insert(rgba.bytes.end(),
                        {strip.bytes[p], strip.bytes[p + 1], strip.bytes[p + 2], 255});
    }
    long previousX = -1;
    for (size_t k = 0; k < n; ++k) {
      const uint8_t* px = reinterpret_cast<const uint8_t*>(r.out.data()) + k * kFrameBytes;
      // The frame of the last moment (frame 2 at 60 frames/s, bar phase of beat
      // 1/15) with this instance's value; every pixel alike.
      EXPECT_NEAR(px[0], 255.0 * (2.0 / 60.0 * 2.0 / 4.0), 1.0) << c.what << " step " << k;
      // Green is the time in seconds: 2/60 of 255 is 8.5. Red is half of that, 4.25, the bar phase
      // at two beats a second and four beats a bar. The frame before would give a green of 4.25,
      // outside the tolerance of 1, so a wrong moment is noticed.
      EXPECT_NEAR(px[1], 255.0 * (2.0 / 60.0), 1.0) << c.what << " step " << k;
      EXPECT_NEAR(px[2], c.blues[k], 1.0) << c.what << " step " << k;
      EXPECT_EQ(px[3], 255);
      for (size_t p = 0; p < kFrameBytes; p += 4) {
        ASSERT_TRUE(std::equal(px, px + 4, px + p)) << c.what << " step " << k;
      }
      // In the strip: the frames left to right in sweep order, each with its value
      // written under it.
      noxrender::Image frame(kW, kH);
      std::copy(px, px + kFrameBytes, frame.rgba.begin());
      long frameX = -1, frameY = -1;
      // The window is exactly one frame wide, so a match can start only at x and gives the column.
      // Starting right of the previous match enforces the sweep order.
      for (uint32_t x = uint32_t(previousX + 1); frameX < 0 && x + kW <= strip.width; ++x) {
        frameY = FindBlock(rgba, frame, x, x + kW);
        if (frameY >= 0) frameX = long(x);
      }
      // A frame that was not found leaves frameX at -1, which is never greater than previousX, so
      // this covers both a missing frame and a wrong order.
      ASSERT_GT(frameX, previousX) << c.what << " step " << k;
      previousX = frameX;
      const std::string& label = c.labels[k];
      noxrender::Image text(noxrender::TextWidth(label, 1), noxrender::TextHeight(1));
      for (size_t p = 0; p < text.rgba.size(); p += 4) {
        // The search compares whole rectangles, so the pixels around the letters must match as
        // well: the block is filled with the strip's background colour before the text is drawn on
        // it.
        text.rgba[p] = 24, text.rgba[p + 1] = 24, text.rgba[p + 2] = 27, text.rgba[p + 3] = 255;
      }
      noxrender::DrawText(&text, 0, 0, label, 1, {235, 235, 235});
      // The window reaches 4 pixels past the frame on both sides, 24 in all, for a label slightly
      // wider than its frame. The subtraction needs frameX to be at least 4, which the strip's
      // outer margin provides.
      const long textY = FindBlock(rgba, text, uint32_t(frameX) - 4, uint32_t(frameX) + kW + 4);
      // The label must start at or below the first row after the frame, frameY + 8. A label that
      // was not found gives -1 and fails too.
      EXPECT_GT(textY, frameY + long(kH) - 1) << c.what << ": label " << label;
    }
  }
}

// Built from a range rather than a C string, so zero bytes in the pixel data do not cut the stream
// short.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(SweepRender, TakesStillsAndRawStreams) {
  // With Mode swept from Pass to Probe, the first instance copies its input: the
  // moment it keeps is the last input frame, whatever the source.
  TempDir dir;
  std::vector<uint8_t> first(kFrameBytes), last(kFrameBytes);
  for (size_t p = 0; p < kFrameBytes; ++p) {
    first[p] = uint8_t(p * 7 % 256);
    // Alpha stays at 128 or above so that premultiplying does not wipe out the colours; a wrong
    // frame or a wrong alpha conversion then shows in the bytes.
    last[p] = (p % 4 == 3) ? uint8_t(128 + p % 128) : uint8_t(p * 13 % 256);
  }
  ASSERT_TRUE(WriteRGBA(dir / "still.png", kW, kH, last));
  const std::vector<std::string> sweep = {"--plugin",       ProbePluginPath(), "-q",
                                          "--raw-out",      "--premultiplied", "--sweep",
                                          "Mode=Pass:Probe"};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string stdinData;
  };
  // The still is repeated for two moments. The raw input has no frame count, so the tool has to
  // take the end of stdin as the end of the clip and keep the second frame, not the first.
  const Case cases[] = {
      {"a still", {"--in", dir / "still.png", "--frames", "2"}, ""},
      {"raw frames of unknown count",
       {"--raw-in", "16x8"},
       Bytes(hostkit::Premultiply(first)) + Bytes(hostkit::Premultiply(last))},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = sweep;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunTool(args, c.stdinData);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << c.what << ": " << r.Describe();
    ASSERT_EQ(r.out.size(), 2 * kFrameBytes) << c.what;
    // The first half of the output belongs to the Pass instance; the Probe frame after it is
    // covered only by the size check.
    const std::vector<uint8_t> pass(r.out.begin(), r.out.begin() + kFrameBytes);
    EXPECT_TRUE(pass == hostkit::Premultiply(last)) << c.what;
  }
}

std::string Stderr(const ToolResult& r) { return r.err; }

TEST(SweepRender, SweptFramesEqualOrdinaryRendersOfTheSameSettings) {
  // Debris, motion and inertia keep state in every instance and share the process'
  // pooled targets: each swept frame must still be what a render of that one
  // setting shows at that moment.
  TempDir dir;
  const std::vector<std::string> common = {
      "-q",    "--size",   "64x36", "--frames",          "4", "--set", "Material=Sparks",
      "--set", "Debris=1", "--set", "Motion Mode=Motion"};
  std::vector<std::string> sweep = common, single = common;
  // Three steps from 0.2 to 0.8 are 0.2, 0.5 and 0.8, so the middle one has the setting of the
  // single render.
  sweep.insert(sweep.end(), {"--sweep", "Size=0.2:0.8", "--steps", "3", "--out", dir / "s"});
  single.insert(single.end(), {"--set", "Size=0.5", "--out", dir / "r"});
  const ToolResult a = RunTool(sweep);
  ASSERT_TRUE(a.exited && a.exitCode == 0) << a.Describe();
  const ToolResult b = RunTool(single);
  ASSERT_TRUE(b.exited && b.exitCode == 0) << b.Describe();
  // With -q the summary is gone, so an empty stream also means that no setting was reported as
  // doing nothing.
  EXPECT_EQ(Stderr(a), "");
  // The numbers differ because they count different things: frame_0001 is the second value of the
  // sweep, frame_0003 the last of the four moments.
  EXPECT_EQ(ReadFileBytes(dir / "s/frame_0001.png"), ReadFileBytes(dir / "r/frame_0003.png"));
  // Guards the comparison above: if Size had no effect, equal files would prove nothing about each
  // instance getting its own value.
  EXPECT_NE(ReadFileBytes(dir / "s/frame_0000.png"), ReadFileBytes(dir / "s/frame_0002.png"));
}

TEST(SweepRender, SettingsThatDoNothingAreNamedInOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--set", "Debris=1", "--set", "Collide=0.5"},
       "nox-render: warning: Debris and Collide do nothing while Material is None\n"},
      {{"--set", "Motion=0.5"},
       "nox-render: warning: Motion does nothing while Motion Mode is No Motion\n"},
      {{"--sweep", "Motion Decay", "--steps", "2"},
       "nox-render: warning: Motion Decay does nothing while Motion Mode is No Motion and no "
       "debris falls\n"},
      {{"--set", "Motion_Mode=Motion", "--set", "Motion=0.5"}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {"-q", "--size", "32x18", "--frames", "1", "--out", dir / "o"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunTool(args);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    // The whole stream is compared, so -q must drop the summary but keep the warnings, and the
    // last case must print nothing at all.
    EXPECT_EQ(r.err, c.err) << c.args[1];
  }
}

TEST(SweepRender, CommandLineMistakesExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* messagePart;
  };
  const Case cases[] = {
      {{"--sweep", "Glitter"}, "unknown parameter \"Glitter\"; valid names: Size"},
      {{"--sweep", "Size", "--sweep", "Depth"}, "only one --sweep"},
      {{"--sweep", "Size", "--steps", "1"}, "bad --steps \"1\""},
      {{"--sweep", "=0:1"}, "bad --sweep"},
      {{"--sweep", "Material=Sparks:Glitter"}, "has no option \"Glitter\""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {"--size", "32x18", "--frames", "1", "--out", dir / "o"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunTool(args);
    ASSERT_TRUE(r.exited) << r.Describe();
    // Status 2 is the usage error, as opposed to a render that started and failed. The output
    // folder must not exist afterwards, so the arguments have to be checked before it is created.
    EXPECT_EQ(r.exitCode, 2) << c.args[1];
    EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "o"));
  }
}

// A sweep writes a folder: a video name is refused, and so is an output that would
// overwrite the input, as for ordinary renders; nothing is written either way.
TEST(SweepRender, RefusesVideoNamesAndOutputsOverItsInput) {
  TempDir dir;
  const ToolResult video = RunTool({"--size", "32x18", "--frames", "1", "--sweep", "Size",
                                    "--out", dir / "strip.mov"});
  ASSERT_TRUE(video.exited) << video.Describe();
  EXPECT_EQ(video.exitCode, 2);
  EXPECT_NE(video.err.find("not a video file"), std::string::npos) << video.err;
  EXPECT_FALSE(Exists(dir / "strip.mov"));

  // An ordinary render provides a real input folder. Its two frames have the very names that a
  // sweep of two steps would write, so the refused run below would collide with both.
  const ToolResult first = RunTool({"--size", "32x18", "--frames", "2", "--out", dir / "in"});
  ASSERT_TRUE(first.exited && first.exitCode == 0) << first.Describe();
  const ToolResult over = RunTool(
      {dir / "in", "--frames", "1", "--sweep", "Size", "--steps", "2", "--out", dir / "in"});
  ASSERT_TRUE(over.exited) << over.Describe();
  EXPECT_EQ(over.exitCode, 2) << over.err;
  EXPECT_TRUE(Exists(dir / "in/frame_0001.png")) << "the input frames stay";
  EXPECT_FALSE(Exists(dir / "in/sweep.png"));
}

}  // namespace
}  // namespace noxtools
