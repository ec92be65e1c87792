// Video files written by the tool's writer and read back by its reader: every output
// format keeps the picture (within a PSNR bound, the codecs being lossy), alpha where
// the format carries it, the background under it where not, and the timestamps, also
// for a clip whose frame rate varies. Solid colours are also decoded without the
// tools' reader and held against BT.601 values worked out in the test, so a fault the
// writer and reader share cannot hide.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DecodedPlanes.h"
#include "Image.h"
#include "ToolError.h"
#include "ToolRun.h"
#include "VideoSource.h"
#include "VideoWriter.h"

namespace noxrender {
namespace {

using noxtools::TempDir;

constexpr uint32_t kW = 64, kH = 48;

// Smooth gradients (what lossy codecs are made for) with a soft-edged disc moving
// across and an alpha ramp from transparent to opaque.
Image SyntheticFrame(int index) {
  Image image(kW, kH);
  const double cx = 14.0 + 5.0 * index, cy = 24.0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = image.pixel(x, y);
      const double d = std::hypot(x - cx, y - cy);
      const double disc = std::clamp(12.0 - d, 0.0, 1.0);
      p[0] = uint8_t(std::lround(40 + 180.0 * x / (kW - 1)));
      p[1] = uint8_t(std::lround(disc * 200 + (1 - disc) * (60 + 120.0 * y / (kH - 1))));
      p[2] = uint8_t(std::lround(disc * 30 + (1 - disc) * 150));
      const double ramp = std::clamp((double(x) - 8.0) / 40.0, 0.0, 1.0);
      p[3] = uint8_t(std::lround(255.0 * std::max(ramp, disc)));
    }
  }
  return image;
}

// Peak signal to noise of one channel set; `premultiply` weighs colour by alpha, so
// the colour of (almost) invisible pixels, which no codec need keep, does not count.
double Psnr(const Image& a, const Image& b, bool alphaOnly, bool premultiply) {
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    for (size_t c = alphaOnly ? 3 : 0; c < (alphaOnly ? 4u : 3u); ++c) {
      double va = a.rgba[i + c], vb = b.rgba[i + c];
      if (premultiply) {
        va *= a.rgba[i + 3] / 255.0;
        vb *= b.rgba[i + 3] / 255.0;
      }
      sum += (va - vb) * (va - vb);
      ++n;
    }
  }
  const double mse = sum / double(n);
  return mse <= 1e-12 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Luma only: what 4:2:0 formats keep at full resolution. Their colour is stored at
// half resolution, so sharp colour edges (the subject over the background) blur by
// design and a full RGB comparison would measure the subsampling, not the writer.
double LumaPsnr(const Image& a, const Image& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    auto luma = [](const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
    const double d = luma(&a.rgba[i]) - luma(&b.rgba[i]);
    sum += d * d;
  }
  const double mse = sum / double(a.rgba.size() / 4);
  return mse <= 1e-12 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

Image OverBackground(const Image& straight, const std::array<uint8_t, 3>& bg) {
  Image out = straight;
  for (size_t i = 0; i < out.rgba.size(); i += 4) {
    const double a = out.rgba[i + 3] / 255.0;
    for (size_t c = 0; c < 3; ++c) {
      out.rgba[i + c] = uint8_t(std::lround(out.rgba[i + c] * a + bg[c] * (1.0 - a)));
    }
    out.rgba[i + 3] = 255;
  }
  return out;
}

VideoSettings Settings(Rational timeBase, Rational rate) {
  VideoSettings s;
  s.size = Size{kW, kH};
  s.timeBase = timeBase;
  s.frameRate = rate;
  s.background = {20, 60, 200};
  return s;
}

struct FormatCase {
  const char* file;
  VideoFormat format;
  bool keepsAlpha;
  double minColourPsnr;
  double minAlphaPsnr;  // keepsAlpha only
};

const FormatCase kFormats[] = {
    {"clip.mov", VideoFormat::kProRes4444, true, 40.0, 45.0},
    {"clip.mp4", VideoFormat::kH264, false, 36.0, 0.0},
    {"clip.webm", VideoFormat::kVP9, true, 32.0, 32.0},
};

TEST(MediaRoundTrip, EachFormatKeepsPictureAlphaAndTiming) {
  constexpr int kFrames = 6;
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.file);
    TempDir dir;
    const std::string path = dir / f.file;
    VideoSettings settings = Settings({1, 25}, {25, 1});
    {
      VideoWriter writer(path, f.format, settings);
      for (int i = 0; i < kFrames; ++i) writer.Write(SyntheticFrame(i), i);
      writer.Finish();
    }
    EXPECT_EQ(noxtools::ListFolder(dir.path()), std::vector<std::string>{f.file});
    EXPECT_TRUE(VideoHasRenderMarker(path));

    VideoSource source(path, -1);
    ASSERT_EQ(source.size().width, kW);
    ASSERT_EQ(source.size().height, kH);
    ASSERT_TRUE(source.timed());
    EXPECT_NEAR(source.frameRate().value(), 25.0, 1e-6);
    Image frame;
    int count = 0;
    for (; source.Next(&frame); ++count) {
      ASSERT_LT(count, kFrames);
      const Image original = SyntheticFrame(count);
      EXPECT_NEAR(double(source.timestamp()) * source.timeBase().value(), count / 25.0, 1e-3);
      if (f.keepsAlpha) {
        EXPECT_GE(Psnr(original, frame, true, false), f.minAlphaPsnr) << "frame " << count;
        EXPECT_GE(Psnr(original, frame, false, true), f.minColourPsnr) << "frame " << count;
      } else {
        const Image expected = OverBackground(original, settings.background);
        EXPECT_GE(LumaPsnr(expected, frame), f.minColourPsnr) << "frame " << count;
        for (size_t i = 3; i < frame.rgba.size(); i += 4) ASSERT_EQ(frame.rgba[i], 255);
      }
    }
    EXPECT_EQ(count, kFrames);
  }
}

TEST(MediaRoundTrip, TheComparisonSeesAWrongPicture) {
  // The bounds above mean something: a neighbouring frame already falls below them.
  const Image a = SyntheticFrame(0), b = SyntheticFrame(1);
  EXPECT_LT(Psnr(a, b, false, true), 32.0);
  EXPECT_GT(Psnr(a, a, false, true), 90.0);
  const std::array<uint8_t, 3> bg{20, 60, 200};
  EXPECT_LT(LumaPsnr(OverBackground(a, bg), OverBackground(b, bg)), 36.0);
  // Nor does the background go unnoticed.
  EXPECT_LT(LumaPsnr(OverBackground(a, bg), OverBackground(a, {0, 0, 0})), 36.0);
}

// What a solid colour must become in a BT.601 limited-range file, worked out here from
// the standard's luma weights and the 219 and 224 code ranges, not by the writer's
// converter: a fault made the same way in the writer and the reader would cancel out in
// a round trip, but not against these numbers.
struct YCbCr {
  double y, cb, cr;
};

YCbCr Bt601Limited(double r, double g, double b) {
  r /= 255.0;
  g /= 255.0;
  b /= 255.0;
  const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
  return {16.0 + 219.0 * luma, 128.0 + 224.0 * (b - luma) / 1.772,
          128.0 + 224.0 * (r - luma) / 1.402};
}

Image Solid(uint8_t r, uint8_t g, uint8_t b) {
  Image image(kW, kH);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = r;
    image.rgba[i + 1] = g;
    image.rgba[i + 2] = b;
    image.rgba[i + 3] = 255;
  }
  return image;
}

struct SolidCase {
  const char* name;
  uint8_t r, g, b;
};

// The primaries and secondaries swing Cb and Cr to both ends (a swapped or mis-signed
// chroma plane shows at once); black and white pin the limited range's ends; the greys
// have no chroma at all; orange and skin are the in-between colours footage holds.
const SolidCase kSolids[] = {
    {"black", 0, 0, 0},        {"white", 255, 255, 255}, {"mid grey", 128, 128, 128},
    {"dark grey", 40, 40, 40}, {"red", 255, 0, 0},       {"green", 0, 255, 0},
    {"blue", 0, 0, 255},       {"yellow", 255, 255, 0},  {"cyan", 0, 255, 255},
    {"magenta", 255, 0, 255},  {"orange", 255, 128, 0},  {"skin", 224, 172, 140},
};

// How far a decoded sample may lie from the standard's value, in 8-bit codes. The
// writer's converter rounds to whole codes (half a code) and, for the 4:2:0 formats,
// averages four pixels' chroma in fixed point and rounds again; the encoders keep a
// flat picture at their quality settings to within that (measured: 0.8 codes at most,
// in the Cb of pure green; ProRes at 10 bits closer still). 1.5 codes leaves room for
// that and nothing like a real fault: the BT.709 matrix moves red's Y by 19 codes, full
// range moves white's Y by 20, swapped chroma planes put red's Cb 150 codes off.
constexpr double kSolidTolerance = 1.5;

TEST(MediaRoundTrip, SolidColoursDecodeToBt601LimitedRange) {
  for (const FormatCase& f : kFormats) {
    for (const SolidCase& c : kSolids) {
      SCOPED_TRACE(std::string(f.file) + ", " + c.name);
      TempDir dir;
      const std::string path = dir / f.file;
      {
        VideoWriter writer(path, f.format, Settings({1, 25}, {25, 1}));
        for (int i = 0; i < 3; ++i) writer.Write(Solid(c.r, c.g, c.b), i);
        writer.Finish();
      }
      const noxtools::DecodedPlanes planes = noxtools::DecodeFirstPicture(path);
      ASSERT_EQ(planes.width, int(kW));
      ASSERT_EQ(planes.height, int(kH));
      // The file says so too, in the picture itself: a player that believed another
      // matrix or range would show other colours from the same numbers.
      EXPECT_EQ(planes.matrix, "smpte170m");
      EXPECT_EQ(planes.range, "tv");
      const YCbCr want = Bt601Limited(c.r, c.g, c.b);
      const double expected[3] = {want.y, want.cb, want.cr};
      const char* const names[3] = {"Y", "Cb", "Cr"};
      for (int p = 0; p < 3; ++p) {
        EXPECT_NEAR(noxtools::MeanOn8Bits(planes, p), expected[p], kSolidTolerance)
            << names[p] << " in " << planes.pixelFormat;
        // Every sample, not just the mean: a flat picture stays flat.
        EXPECT_LE(noxtools::MaxDeviationOn8Bits(planes, p, expected[p]), kSolidTolerance)
            << names[p] << " in " << planes.pixelFormat;
      }
    }
  }
}

TEST(MediaRoundTrip, TheStandardValuesAreTheTextbookOnes) {
  // The reference itself, against the whole codes every BT.601 table prints.
  struct Known {
    const char* name;
    uint8_t r, g, b;
    int y, cb, cr;
  } known[] = {{"white", 255, 255, 255, 235, 128, 128},
               {"black", 0, 0, 0, 16, 128, 128},
               {"red", 255, 0, 0, 81, 90, 240},
               {"green", 0, 255, 0, 145, 54, 34},
               {"blue", 0, 0, 255, 41, 240, 110}};
  for (const Known& k : known) {
    const YCbCr v = Bt601Limited(k.r, k.g, k.b);
    EXPECT_EQ(std::lround(v.y), k.y) << k.name;
    EXPECT_EQ(std::lround(v.cb), k.cb) << k.name;
    EXPECT_EQ(std::lround(v.cr), k.cr) << k.name;
  }
}

TEST(MediaRoundTrip, VariableFrameRateKeepsEveryTimestamp) {
  const std::vector<int64_t> ticks = {0, 1, 2, 5, 6, 14, 15, 31};  // 1/30 s ticks
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.file);
    TempDir dir;
    const std::string path = dir / f.file;
    {
      VideoWriter writer(path, f.format, Settings({1, 30}, {30, 1}));
      for (size_t i = 0; i < ticks.size(); ++i) writer.Write(SyntheticFrame(int(i)), ticks[i]);
      writer.Finish();
    }
    VideoSource source(path, -1);
    Image frame;
    std::vector<double> seconds;
    while (source.Next(&frame)) {
      seconds.push_back(double(source.timestamp()) * source.timeBase().value());
    }
    ASSERT_EQ(seconds.size(), ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_NEAR(seconds[i], ticks[i] / 30.0, 1.01e-3) << "frame " << i;
    }
  }
}

TEST(MediaRoundTrip, AFailedOrAbandonedWriteLeavesNoFile) {
  TempDir dir;
  {
    VideoWriter writer(dir / "gone.mov", VideoFormat::kProRes4444, Settings({1, 25}, {25, 1}));
    writer.Write(SyntheticFrame(0), 0);
    // No Finish: the render failed.
  }
  EXPECT_TRUE(noxtools::ListFolder(dir.path()).empty());
  VideoSettings odd = Settings({1, 25}, {25, 1});
  odd.size = Size{kW + 1, kH + 1};
  try {
    VideoWriter writer(dir / "odd.mp4", VideoFormat::kH264, odd);
    ADD_FAILURE() << "an odd-sized H.264 file was accepted";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot write " + (dir / "odd.mp4") +
                                         ": the H.264 encoder refuses 65x49 (it needs even sides)"),
              std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(noxtools::ListFolder(dir.path()).empty());
}

TEST(MediaRoundTrip, OutputNamesPickTheFormat) {
  struct Case {
    const char* path;
    VideoFormat format;
  } cases[] = {{"a/b.mov", VideoFormat::kProRes4444}, {"B.MP4", VideoFormat::kH264},
               {"x.webm", VideoFormat::kVP9},         {"frames", VideoFormat::kNone},
               {"v1.2/out", VideoFormat::kNone},      {"out.d/x", VideoFormat::kNone}};
  for (const Case& c : cases) EXPECT_EQ(VideoFormatFor(c.path), c.format) << c.path;
  for (const char* unsupported : {"a.mkv", "b.AVI", "c.gif"}) {
    try {
      VideoFormatFor(unsupported);
      ADD_FAILURE() << unsupported;
    } catch (const ToolError& e) {
      EXPECT_EQ(e.exitCode(), kExitUsage);
    }
  }
}

}  // namespace
}  // namespace noxrender
