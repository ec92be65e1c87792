// nox-render driving a minimal test effect (NoxProbe) that copies its input or paints
// what the host sent, so the host's own work is checked exactly: straight to
// premultiplied and back, row order, file and stream inputs, parameters, host time
// and bar phase.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "Pixels.h"
#include "PngFiles.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

// Puts the probe plug-in and -q in front, so each test lists only the arguments it is about.
std::vector<std::string> Probe(std::vector<std::string> args) {
  args.insert(args.begin(), {"--plugin", ProbePluginPath(), "-q"});
  return args;
}

// An odd-sized straight RGBA picture where every row and column differs, with
// transparent, faint, half and full alpha.
std::vector<uint8_t> TestPicture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  // Seven entries indexed by x + 2y: one column to the right moves on by one, one row down by two.
  // Pixel (3, 2) gives (3 + 4) % 7 = 0 and is fully transparent.
  const uint8_t alphas[] = {0, 1, 37, 128, 200, 255, 255};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* q = &p[(size_t(y) * w + x) * 4];
      // Runs from 0 in the first column to 255 in the last. The division needs w, and h on the
      // next line, to be at least 2.
      q[0] = uint8_t(x * 255 / (w - 1));
      q[1] = uint8_t(y * 255 / (h - 1));
      q[2] = uint8_t((x * 7 + y * 13) % 256);
      q[3] = alphas[(x + 2 * y) % 7];
    }
  }
  return p;
}

// Copies frame `index` out of a run of equal frames. Nothing is checked here, so callers assert
// the total size first.
std::vector<uint8_t> FrameOf(const std::string& raw, size_t bytes, size_t index) {
  return std::vector<uint8_t>(raw.begin() + index * bytes, raw.begin() + (index + 1) * bytes);
}

// One run delivers the same frames twice, as raw premultiplied bytes and as PNG files, so both
// outputs are checked against the same picture.
TEST(ProbeHost, StillReachesThePlugInPremultipliedAndComesBackStraight) {
  TempDir dir;
  const uint32_t w = 37, h = 23;
  const std::vector<uint8_t> picture = TestPicture(w, h);
  ASSERT_TRUE(WriteRGBA(dir / "still.png", w, h, picture));
  const ToolResult r = RunTool(Probe({"--in", dir / "still.png", "--frames", "3", "--out",
                                      dir / "o", "--raw-out", "--premultiplied"}));
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const size_t bytes = size_t(w) * h * 4;
  ASSERT_EQ(r.out.size(), 3 * bytes);
  const std::vector<uint8_t> premultiplied = hostkit::Premultiply(picture);
  for (size_t i = 0; i < 3; ++i) {
    // The plug-in copied what it was given: exactly the premultiplied picture, top
    // row first.
    EXPECT_TRUE(FrameOf(r.out, bytes, i) == premultiplied) << "frame " << i;
    const DecodedPng png = DecodePng(dir / ("o/frame_000" + std::to_string(i) + ".png"));
    ASSERT_TRUE(png.ok);
    // The straight PNG is premultiplied again before comparing, because faint pixels cannot get
    // their colour back: at alpha 1 many colours premultiply to the same value. What must survive
    // is the premultiplied picture.
    EXPECT_TRUE(hostkit::Premultiply(png.bytes) == premultiplied) << "frame " << i;
    for (size_t p = 0; p < picture.size(); p += 4) {
      // At alpha 255 premultiplying changes nothing, so these pixels have to match the source
      // exactly.
      if (picture[p + 3] == 255) {
        ASSERT_TRUE(std::equal(&picture[p], &picture[p] + 4, &png.bytes[p])) << p / 4;
      }
    }
  }
  EXPECT_TRUE(Exists(dir / "o/contact_sheet.png"));
}

// Each file has its own shade of red, so the red byte of an output frame tells which file it came
// from. Plain string order would put shot_10 before shot_2 and give 10, 30, 20.
TEST(ProbeHost, FolderFramesComeInNaturalNameOrder) {
  TempDir dir;
  const uint8_t shades[] = {10, 20, 30};
  const char* names[] = {"shot_1.png", "shot_2.png", "shot_10.png"};
  ASSERT_EQ(::mkdir((dir / "in").c_str(), 0777), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(
        WriteRGBA(dir / "in/" + names[i], 4, 2, hostkit::SolidRGBA8(4, 2, shades[i], 0, 0, 255)));
  }
  // A file that is not a picture must be passed over without an error or an extra frame; the size
  // check below expects exactly three frames.
  WriteFileBytes(dir / "in/readme.txt", "not a frame");
  const ToolResult r = RunTool(Probe({"--in", dir / "in", "--raw-out"}));
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  ASSERT_EQ(r.out.size(), 3u * 4 * 2 * 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(uint8_t(r.out[size_t(i) * 32]), shades[i]) << i;
}

TEST(ProbeHost, NumberedPatternStartsAtOneAndStopsAtTheGap) {
  TempDir dir;
  // Number 5 is left out on purpose. Each picture carries its number in the green channel.
  for (int i : {1, 2, 3, 4, 6}) {
    char name[32];
    std::snprintf(name, sizeof name, "/img_%03d.png", i);
    ASSERT_TRUE(
        WriteRGBA(dir.path() + name, 2, 2, hostkit::SolidRGBA8(2, 2, 0, uint8_t(i), 0, 255)));
  }
  // Asks for fewer frames than there are files, to check the starting number; the second run has
  // no limit and checks where the sequence ends.
  const ToolResult r = RunTool(Probe({dir / "img_%03d.png", "--raw-out", "--frames", "3"}));
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  ASSERT_EQ(r.out.size(), 3u * 16);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(uint8_t(r.out[size_t(i) * 16 + 1]), i + 1);
  const ToolResult all = RunTool(Probe({dir / "img_%03d.png", "--raw-out"}));
  ASSERT_TRUE(all.exited && all.exitCode == 0) << all.Describe();
  EXPECT_EQ(all.out.size(), 4u * 16);  // 1 to 4; 6 is past the gap
}

TEST(ProbeHost, PaletteAndSixteenBitFilesAreConverted) {
  TempDir dir;
  // The pixels are indices 1 and 0 into a palette of blue and yellow, so yellow has to come first;
  // indices taken in the wrong order would swap them.
  ASSERT_TRUE(EncodePng(dir / "pal.png", 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0},
                        {0, 0, 255, 255, 255, 0}, {255, 255}));
  // Samples are big-endian pairs: 0xFFFF becomes 255, 0x0000 stays 0 and 0x8000 becomes 128. The
  // file has no alpha, so 255 is expected for it.
  ASSERT_TRUE(EncodePng(dir / "deep.png", 1, 1, PNG_COLOR_TYPE_RGB, 16,
                        {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00}));
  const ToolResult pal = RunTool(Probe({dir / "pal.png", "--frames", "1", "--raw-out"}));
  ASSERT_TRUE(pal.exited && pal.exitCode == 0) << pal.Describe();
  EXPECT_EQ(std::vector<uint8_t>(pal.out.begin(), pal.out.end()),
            (std::vector<uint8_t>{255, 255, 0, 255, 0, 0, 255, 255}));
  const ToolResult deep = RunTool(Probe({dir / "deep.png", "--frames", "1", "--raw-out"}));
  ASSERT_TRUE(deep.exited && deep.exitCode == 0) << deep.Describe();
  EXPECT_EQ(std::vector<uint8_t>(deep.out.begin(), deep.out.end()),
            (std::vector<uint8_t>{255, 0, 128, 255}));
}

TEST(ProbeHost, RawFramesOnStandardInputComeBackUnchanged) {
  const uint32_t w = 20, h = 10;
  std::string in;
  for (int f = 0; f < 3; ++f) {
    std::vector<uint8_t> frame = TestPicture(w, h);
    // Only opaque pixels survive the way from straight to premultiplied and back without rounding
    // loss, which the exact comparison below relies on.
    for (size_t p = 0; p < frame.size(); p += 4) frame[p + 3] = 255;  // straight, opaque
    // Marks the frames with 0, 50 and 100, so a repeated or swapped frame shows up.
    frame[0] = uint8_t(f * 50);
    in.append(frame.begin(), frame.end());
  }
  const ToolResult r = RunTool(Probe({"--raw-in", "20x10", "--raw-out"}), in);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_TRUE(r.out == in);

  // Premultiplied on both sides: any valid premultiplied picture passes unchanged.
  const std::string pm = [&] {
    const std::vector<uint8_t> p = hostkit::Premultiply(TestPicture(w, h));
    return std::string(p.begin(), p.end());
  }();
  const ToolResult rp = RunTool(Probe({"--raw-in", "20x10", "--raw-out", "--premultiplied"}), pm);
  ASSERT_TRUE(rp.exited && rp.exitCode == 0) << rp.Describe();
  EXPECT_TRUE(rp.out == pm);

  // Colour above alpha is no premultiplied colour: clamped before the plug-in sees it.
  const std::string invalid = {char(200), char(10), char(90), char(100)};
  const ToolResult ri =
      RunTool(Probe({"--raw-in", "1x1", "--raw-out", "--premultiplied"}), invalid);
  ASSERT_TRUE(ri.exited && ri.exitCode == 0) << ri.Describe();
  // Only red, 200, lies above the alpha of 100 and is cut down to it; green and blue are below and
  // stay as they were.
  EXPECT_EQ(ri.out, std::string({char(100), char(10), char(90), char(100)}));
  EXPECT_NE(ri.err.find("warning: the premultiplied input had colour above alpha in 1 pixels"),
            std::string::npos)
      << ri.err;
}

TEST(ProbeHost, InputsOfAnotherSizeAreResampled) {
  TempDir dir;
  // A single colour stays the same under averaging, so the test checks the new size and colour
  // without depending on a filter. Both sizes are 16:9, so no bars appear.
  ASSERT_TRUE(WriteRGBA(dir / "big.png", 64, 36, hostkit::SolidRGBA8(64, 36, 90, 160, 30, 255)));
  const ToolResult r =
      RunTool(Probe({dir / "big.png", "--size", "16x9", "--frames", "1", "--raw-out"}));
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const std::vector<uint8_t> expected = hostkit::SolidRGBA8(16, 9, 90, 160, 30, 255);
  EXPECT_TRUE(std::vector<uint8_t>(r.out.begin(), r.out.end()) == expected);
}

// Probe mode paints red = bar phase, green = fract(host time), blue = level / 2.
TEST(ProbeHost, HostTimeAndBarPhaseAdvanceWithFpsAndBpm) {
  const double fps = 30.0, bpm = 90.0;
  const int frames = 50;
  // Level 0.5 makes the probe paint blue at 0.25, which stays constant and serves as a check that
  // the parameter arrived.
  const ToolResult r = RunTool(Probe({"--set", "Mode=Probe", "--set", "Output Level=0.5", "--size",
                                      "4x4", "--frames", std::to_string(frames), "--fps", "30",
                                      "--bpm", "90", "--raw-out", "--premultiplied"}));
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  ASSERT_EQ(r.out.size(), size_t(frames) * 64);
  for (int i = 0; i < frames; ++i) {
    const double t = i / fps;
    // At 90 BPM there are 1.5 beats a second and a bar has four. Frame 40 is at 1.333 s, or 2
    // beats, so the phase is 0.5 and red about 128. The phase does not wrap within 50 frames, but
    // the fraction of the host time does at frame 30.
    const double beats = t * bpm / 60.0;
    const double phase = beats / 4.0 - std::floor(beats / 4.0);
    const auto* px = reinterpret_cast<const uint8_t*>(r.out.data()) + size_t(i) * 64;
    // One level either way covers rounding to a byte; the extra 0.01 absorbs floating-point error
    // in the expected value.
    EXPECT_NEAR(px[0], phase * 255.0, 1.01) << "frame " << i;
    EXPECT_NEAR(px[1], (t - std::floor(t)) * 255.0, 1.01) << "frame " << i;
    EXPECT_NEAR(px[2], 0.25 * 255.0, 1.01) << "frame " << i;
  }
}

// Each row reaches the same few parameters by another spelling and reads the result from the blue
// byte, level / 2 * 255. Level 7 is clamped to 2 and gives 255, level -3 to 0 and gives 0. Invert
// Blue turns level 0 into 255.
TEST(ProbeHost, SettingsReachThePlugInByNameDisplayNameAndNumber) {
  struct Case {
    std::vector<std::string> sets;
    uint8_t blue;
    bool warns;
  } cases[] = {
      {{"Mode=1", "Out_Level=2"}, 255, false},
      {{"mode=probe", "output level=1"}, 128, false},
      {{"Mode=Probe", "Output Level=7"}, 255, true},  // clamped to 2
      {{"Mode=Probe", "Output Level=-3"}, 0, true},   // clamped to 0
      {{"Mode=Probe", "Invert Blue=on", "Out_Level=0"}, 255, false},
      {{"Mode=Probe", "Caption=any text at all"}, 128, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--size", "2x2", "--frames", "1", "--raw-out"};
    for (const std::string& s : c.sets) args.insert(args.end(), {"--set", s});
    const ToolResult r = RunTool(Probe(args));
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    ASSERT_EQ(r.out.size(), 16u);
    EXPECT_NEAR(uint8_t(r.out[2]), c.blue, 1) << c.sets.back();
    // A row that warns needs the warning as the very first text on standard error, at position 0;
    // the others must not contain it. It names Out_Level even when the setting was given as
    // "Output Level".
    EXPECT_EQ(r.err.find("nox-render: warning: Out_Level="), c.warns ? 0u : std::string::npos)
        << r.err;
  }
}

TEST(ProbeHost, HostClockModeIsSwitchedOnUnlessTheUserChoseAValue) {
  struct Case {
    std::vector<std::string> env;
    uint8_t red, green;
  } cases[] = {{{"FX_DEMO_CLOCK"}, 255, 255}, {{"FX_DEMO_CLOCK=7"}, 255, 0}};
  // Both rows expect full red and differ in green: 255 when the entry gives the variable no value,
  // 0 when the user has set it to 7.
  for (const Case& c : cases) {
    const ToolResult r =
        RunTool(Probe({"--set", "Mode=Clock Env", "--size", "1x1", "--frames", "1", "--raw-out"}),
                "", "", c.env);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    // One RGBA pixel, so red and green can be read at bytes 0 and 1.
    ASSERT_EQ(r.out.size(), 4u);
    EXPECT_EQ(uint8_t(r.out[0]), c.red) << c.env[0];
    EXPECT_EQ(uint8_t(r.out[1]), c.green) << c.env[0];
  }
}

}  // namespace
}  // namespace noxtools
