// Video files written by the tool's writer and read back by its reader: every output
// format keeps the picture (within a PSNR bound, the codecs being lossy), alpha where
// the format carries it, the background under it where not, and the timestamps, also
// for a clip whose frame rate varies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
