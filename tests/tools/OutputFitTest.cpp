// --fit: a 4:3 picture into 16:9 and 9:16 outputs. Where the picture lies and what the
// bars hold, read from the frames nox-render writes with the probe effect, which
// copies its input ("Pass") or paints every pixel it is given ("Probe").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngFiles.h"
#include "ToolRun.h"
#include "VideoSource.h"

namespace noxtools {
namespace {

// 40x30: red rows at the top and bottom (two each), green columns at the left and
// right (ten each), blue inside; opaque.
void WriteBorderedPicture(const std::string& path) {
  std::vector<uint8_t> rgba(40 * 30 * 4);
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      uint8_t* p = &rgba[(y * 40 + x) * 4];
      // Red is decided first and green excludes it, so the corners are red and each pixel has
      // exactly one full colour channel.
      const bool red = y < 2 || y >= 28;
      const bool green = !red && (x < 10 || x >= 30);
      p[0] = red ? 255 : 0;
      p[1] = green ? 255 : 0;
      p[2] = red || green ? 0 : 255;
      p[3] = 255;
    }
  }
  // ASSERT_TRUE returns from the enclosing function without a value, which is why this helper has
  // to return void.
  ASSERT_TRUE(WriteRGBA(path, 40, 30, rgba));
}

// What a sampled pixel is expected to show; Matches holds the test for each value and Name the
// words for a failure message.
enum class Holds { kBar, kRed, kGreen, kBlue, kPainted };

const char* Name(Holds h) {
  switch (h) {
    case Holds::kBar:
      return "a transparent bar";
    case Holds::kRed:
      return "red";
    case Holds::kGreen:
      return "green";
    case Holds::kBlue:
      return "blue";
    case Holds::kPainted:
      return "the probe's paint";
  }
  return "?";
}

// Compares straight RGBA bytes. The colour limits leave room for blending where the picture is
// scaled. A bar is judged by alpha 0 alone and paint by alpha 255 alone, since the probe's colours
// are not what these cases check.
bool Matches(const uint8_t* p, Holds h) {
  switch (h) {
    case Holds::kBar:
      return p[3] == 0;
    case Holds::kRed:
      return p[3] == 255 && p[0] > 200 && p[1] < 60 && p[2] < 60;
    case Holds::kGreen:
      return p[3] == 255 && p[1] > 200 && p[0] < 60 && p[2] < 60;
    case Holds::kBlue:
      return p[3] == 255 && p[2] > 200 && p[0] < 60 && p[1] < 60;
    case Holds::kPainted:
      return p[3] == 255;
  }
  return false;
}

struct Sample {
  // Output pixels counted from the top left, not positions in the 40x30 source.
  uint32_t x, y;
  Holds holds;
};

struct FitCase {
  const char* name;
  std::vector<std::string> args;
  uint32_t width, height;
  std::vector<Sample> samples;
};

TEST(OutputFit, ThePictureLiesWhereTheModeSaysAndTheBarsHoldNothing) {
  // The sample points follow from the scale. Contain into 64x36 scales by min(64/40, 36/30) = 1.2,
  // giving 48x36 in columns 8 to 55 with bars of 8. Contain into 36x64 scales by 0.9, giving 27
  // rows in the middle. Cover takes the larger factor: 1.6 makes 48 rows and cuts 6 at the top and
  // bottom, more than the 3.2 the red rows fill; 64/30 makes about 85 columns and cuts some 24 on
  // each side, more than the 21 of green.
  const FitCase cases[] = {
      {"contain is the default: 16:9 with bars left and right",
       {"--size", "64x36"},
       64,
       36,
       {{2, 18, Holds::kBar},
        {61, 18, Holds::kBar},
        {12, 18, Holds::kGreen},
        {51, 18, Holds::kGreen},
        {32, 0, Holds::kRed},
        {32, 35, Holds::kRed},
        {32, 18, Holds::kBlue}}},
      {"contain into 9:16: bars above and below",
       {"--size", "36x64", "--fit", "contain"},
       36,
       64,
       {{18, 5, Holds::kBar},
        {18, 58, Holds::kBar},
        {18, 18, Holds::kRed},
        {18, 44, Holds::kRed},
        {2, 31, Holds::kGreen},
        {18, 31, Holds::kBlue}}},
      {"cover into 16:9: the top and bottom cut away",
       {"--size", "64x36", "--fit", "cover"},
       64,
       36,
       {{1, 18, Holds::kGreen},
        {62, 18, Holds::kGreen},
        {32, 0, Holds::kBlue},
        {32, 35, Holds::kBlue},
        {32, 18, Holds::kBlue}}},
      {"cover into 9:16: the sides cut away",
       {"--size", "36x64", "--fit", "cover"},
       36,
       64,
       {{0, 32, Holds::kBlue},
        {35, 32, Holds::kBlue},
        {18, 0, Holds::kRed},
        {18, 63, Holds::kRed},
        {18, 32, Holds::kBlue}}},
      {"stretch into 16:9: all of it, pulled wide",
       {"--size", "64x36", "--fit", "stretch"},
       64,
       36,
       {{0, 18, Holds::kGreen},
        {63, 18, Holds::kGreen},
        {32, 0, Holds::kRed},
        {32, 35, Holds::kRed},
        {32, 18, Holds::kBlue}}},
      {"contain: the plug-in draws only between the bars",
       {"--size", "64x36", "--set", "Mode=Probe"},
       64,
       36,
       {{2, 18, Holds::kBar},
        {61, 18, Holds::kBar},
        {8, 18, Holds::kPainted},
        {55, 18, Holds::kPainted},
        {7, 18, Holds::kBar},
        {56, 18, Holds::kBar}}},
      {"cover: the plug-in draws everywhere",
       {"--size", "36x64", "--fit", "cover", "--set", "Mode=Probe"},
       36,
       64,
       {{0, 0, Holds::kPainted}, {35, 63, Holds::kPainted}}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBorderedPicture(dir / "in.png");
    // One raw frame on standard output is enough, as the input is a still. The case's own
    // arguments are appended after these, and a case without --fit tests the default mode.
    std::vector<std::string> args = {"--plugin", ProbePluginPath(), "-q",          "--frames",
                                     "1",        "--raw-out",       dir / "in.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunTool(args);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    // This has to hold before the samples are read, because the pointer below is computed from the
    // expected size and not from the bytes received.
    ASSERT_EQ(r.out.size(), size_t(c.width) * c.height * 4);
    for (const Sample& s : c.samples) {
      // Rows lie top first without padding, four bytes a pixel: in a 64 wide frame (2, 18) starts
      // at byte (18 * 64 + 2) * 4 = 4616.
      const auto* p =
          reinterpret_cast<const uint8_t*>(r.out.data()) + (size_t(s.y) * c.width + s.x) * 4;
      EXPECT_TRUE(Matches(p, s.holds))
          << "(" << s.x << ", " << s.y << ") should hold " << Name(s.holds) << ", holds "
          << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3]);
    }
  }
}

// An MP4 frame comes back without transparency, so the bars must have been laid over the given
// colour before encoding. ff8000 should read as 255, 128, 0.
TEST(OutputFit, BarsShowTheBackgroundWhereTheFormatHasNoAlpha) {
  TempDir dir;
  WriteBorderedPicture(dir / "in.png");
  const ToolResult r =
      RunTool({"--plugin", ProbePluginPath(), "-q", "--frames", "2", dir / "in.png", "--size",
               "64x36", "--background", "ff8000", "--out", dir / "out.mp4"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  noxrender::VideoSource video(dir / "out.mp4", -1);
  noxrender::Image frame;
  ASSERT_TRUE(video.Next(&frame));
  ASSERT_EQ(frame.width, 64u);
  // All four columns lie inside the bars, which cover 0 to 7 and 56 to 63 as in the 64x36 contain
  // case. The tolerance of 12 allows for the lossy video coding.
  for (uint32_t x : {1u, 3u, 60u, 62u}) {
    const uint8_t* p = frame.pixel(x, 18);
    EXPECT_NEAR(p[0], 255, 12) << "x " << x;
    EXPECT_NEAR(p[1], 128, 12) << "x " << x;
    EXPECT_NEAR(p[2], 0, 12) << "x " << x;
  }
  // The middle still has to show the blue of the picture, so a frame filled with the background
  // alone does not pass.
  const uint8_t* centre = frame.pixel(32, 18);
  EXPECT_GT(centre[2], 200);
  EXPECT_LT(centre[0], 60);
}

}  // namespace
}  // namespace noxtools
