// The whole frame through the plug-in file on a moving figure with alpha over
// transparency, as a host sees it: valid premultiplied colour everywhere, the input
// returned when the effect is neutralised, a layout that holds with "Rate" 0, lines
// only on the subject and nothing drawn on transparency but the lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PipelineSupport.h"

namespace pipetest {
namespace {

constexpr int kW = 160;
constexpr int kH = 90;

// A blue figure (a body disc and a half-transparent arm) over transparency, at a
// horizontal offset in pixels. Its colour changes across the body so that any zoom or
// shift of the picture shows.
Picture Figure(int offset) {
  Picture p = Picture::Solid(kW, kH, 0.0f, 0.0f, 0.0f, 0.0f);
  const float cx = 60.0f + float(offset);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - 42.0f;
      if (dx * dx + dy * dy > 22.0f * 22.0f) continue;
      float* t = &p.rgba[(size_t(y) * kW + size_t(x)) * 4];
      const float r = 0.1f + 0.3f * float(x % 16) / 16.0f, g = 0.2f + 0.3f * float(y % 8) / 8.0f;
      t[0] = r;
      t[1] = g;
      t[2] = 0.9f;
      t[3] = 1.0f;
    }
  }
  p.Rect(int(cx) + 14, 50, int(cx) + 48, 56, 0.3f, 0.4f, 0.95f, 0.6f);
  return p;
}

// Pixels within `reach` of any covered pixel of the picture.
std::vector<bool> Near(const Picture& p, int reach) {
  std::vector<bool> near(size_t(kW) * kH, false);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (p.At(x, y)[3] <= 0.0f) continue;
      for (int j = std::max(0, y - reach); j <= std::min(kH - 1, y + reach); ++j)
        for (int i = std::max(0, x - reach); i <= std::min(kW - 1, x + reach); ++i)
          if ((i - x) * (i - x) + (j - y) * (j - y) <= reach * reach)
            near[size_t(j) * kW + size_t(i)] = true;
    }
  }
  return near;
}

class EndToEndTest : public PluginPipelineTest {
 protected:
  struct Frame {
    Picture input;
    std::vector<uint8_t> inputBytes;
    std::vector<uint8_t> output;     // RGBA8 host target
    std::vector<float> floatOutput;  // RGBA32F host target, when asked for
  };

  // One frame per entry of `offsets` at host times 1 + i / 30 s (or `times`).
  std::vector<Frame> Run(const Settings& settings, const std::vector<int>& offsets,
                         bool floatTarget = false, std::vector<double> times = {},
                         bool transparentInput = false) {
    std::vector<Frame> frames;
    auto instance = Instance(kW, kH, settings);
    std::string error;
    auto host = hostkit::OutputTarget::Create(
        kW, kH, &error,
        floatTarget ? hostkit::TextureFormat::kRGBA32F : hostkit::TextureFormat::kRGBA8);
    EXPECT_TRUE(instance && host) << error;
    if (!instance || !host) return frames;
    for (size_t i = 0; i < offsets.size(); ++i) {
      Frame f;
      f.input = transparentInput ? Picture::Solid(kW, kH, 0, 0, 0, 0) : Figure(offsets[i]);
      f.inputBytes = f.input.ToRGBA8();
      auto texture = UploadRGBA8(f.input);
      if (!texture) return frames;
      instance->SetTime(i < times.size() ? times[i] : 1.0 + double(i) / 30.0);
      host->Clear(0.0f, 0.0f, 0.0f, 0.0f);
      host->Bind();
      const hostkit::Status status = instance->ProcessFrame(texture->Desc(), host->fbo());
      EXPECT_TRUE(status.ok()) << status.message();
      if (floatTarget)
        f.floatOutput = host->ReadRGBA32F();
      else
        f.output = host->ReadRGBA8();
      frames.push_back(std::move(f));
    }
    return frames;
  }
};

// ---- Valid premultiplied colour on every route and look.

struct ValidCase {
  const char* name;
  Settings settings;
};

class ValidOutputTest : public EndToEndTest, public ::testing::WithParamInterface<ValidCase> {};

TEST_P(ValidOutputTest, EveryPixelValidPremultiplied) {
  const std::vector<Frame> frames = Run(GetParam().settings, {0, 3, 6, 9}, true);
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 0; i < frames.size(); ++i) {
    noxtest::ExpectValidPremultiplied(frames[i].floatOutput, kW, "frame " + std::to_string(i),
                                      1e-5f);
    float coverage = 0.0f;
    for (size_t k = 3; k < frames[i].floatOutput.size(); k += 4)
      coverage += frames[i].floatOutput[k];
    EXPECT_GT(coverage, 100.0f) << "frame " << i << " drew nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ValidOutputTest,
    ::testing::Values(ValidCase{"Defaults", {}},
                      ValidCase{"Studio3DAndVolume", {{kStudio3D, 1.0f}, {kVolume3D, 1.0f}}},
                      ValidCase{"MotionReveal", {{kMotionMode, 1.0f}, {kMotion, 1.0f}}},
                      ValidCase{"Scaled50", {{kRenderScale, kScale50}}},
                      ValidCase{"Debris", {{kMaterial, 1.0f}, {kDebris, 1.0f}}},
                      ValidCase{"LumaKeyFullFrame",
                                {{kScope, kScopeFullFrame}, {kMaskSource, kMaskLuma}}},
                      ValidCase{"EverythingAtMaximum",
                                {{kSize, 1.0f},
                                 {kDepth, 5.0f},
                                 {kSplit, 1.0f},
                                 {kShift, 1.0f},
                                 {kZoom, 1.0f},
                                 {kRate, 8.0f},
                                 {kBorder, 1.0f},
                                 {kVolume3D, 1.0f},
                                 {kStudio3D, 1.0f},
                                 {kMotionMode, 1.0f},
                                 {kMotionSens, 1.0f},
                                 {kMotionDecay, 0.99f},
                                 {kInertia, 2.0f},
                                 {kEdgeSmooth, 1.0f},
                                 {kDebris, 1.0f},
                                 {kMaterial, 11.0f}}},
                      ValidCase{"EverythingAtMinimum",
                                {{kSize, 0.1f},
                                 {kDepth, 1.0f},
                                 {kSplit, 0.0f},
                                 {kShift, 0.0f},
                                 {kZoom, 0.0f},
                                 {kRate, 0.0f},
                                 {kBorder, 0.0f},
                                 {kMix, 0.0f},
                                 {kMotionSens, 0.0f},
                                 {kMotionDecay, 0.0f},
                                 {kInertia, 0.0f},
                                 {kEdgeSmooth, 0.0f},
                                 {kLumaKey, 0.0f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The input comes back when the effect is neutralised.

struct IdentityCase {
  const char* name;
  Settings settings;  // on top of Stateless(), which has "Studio_3D" 0
  bool identity;
};

class IdentityTest : public EndToEndTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTest, ReturnsTheInput) {
  const IdentityCase& c = GetParam();
  const std::vector<Frame> frames = Run(With(Stateless(), c.settings), {0, 4, 8});
  ASSERT_EQ(frames.size(), 3u);
  for (size_t i = 0; i < frames.size(); ++i) {
    const int difference = noxtest::MaxChannelDifference(frames[i].inputBytes, frames[i].output);
    if (c.identity)
      EXPECT_LE(difference, 1) << "frame " << i;
    else
      EXPECT_GT(difference, 24) << "frame " << i << ": the look did not show";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Neutral, IdentityTest,
    ::testing::Values(
        IdentityCase{"MixZero", {{kMix, 0.0f}}, true},
        IdentityCase{
            "MixZeroOverEveryLook",
            {{kMix, 0.0f}, {kZoom, 1.0f}, {kShift, 1.0f}, {kVolume3D, 1.0f}, {kBorder, 1.0f}},
            true},
        IdentityCase{"ZoomShiftBorderZero", {{kZoom, 0.0f}, {kShift, 0.0f}, {kBorder, 0.0f}}, true},
        IdentityCase{
            "ZoomShiftBorderZeroDeepSplits",
            {{kZoom, 0.0f}, {kShift, 0.0f}, {kBorder, 0.0f}, {kDepth, 5.0f}, {kSplit, 1.0f}},
            true},
        // The same settings with one look switched on must differ, or the cases above
        // prove nothing.
        IdentityCase{"Studio3DOn",
                     {{kZoom, 0.0f}, {kShift, 0.0f}, {kBorder, 0.0f}, {kStudio3D, 1.0f}},
                     false},
        IdentityCase{"BorderOn", {{kZoom, 0.0f}, {kShift, 0.0f}, {kBorder, 1.0f}}, false},
        IdentityCase{"ZoomOn", {{kZoom, 1.0f}, {kShift, 0.0f}, {kBorder, 0.0f}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- "Rate" 0 keeps the layout.

TEST_F(EndToEndTest, RateZeroKeepsTheLayout) {
  const Settings lively = {{kBorder, 1.0f}, {kSplit, 1.0f}, {kZoom, 1.0f}, {kShift, 1.0f}};
  const std::vector<double> times = {0.5, 1.5, 3.25, 7.0};
  const std::vector<Frame> still =
      Run(With(With(Stateless(), lively), {{kRate, 0.0f}}), {0, 0, 0, 0}, false, times);
  ASSERT_EQ(still.size(), 4u);
  for (size_t i = 1; i < still.size(); ++i)
    EXPECT_EQ(noxtest::MaxChannelDifference(still[0].output, still[i].output), 0) << "frame " << i;
  // Two layout changes per second: a second later the layout has changed.
  const std::vector<Frame> moving =
      Run(With(With(Stateless(), lively), {{kRate, 2.0f}}), {0, 0}, false, {0.5, 1.5});
  ASSERT_EQ(moving.size(), 2u);
  EXPECT_GT(noxtest::MaxChannelDifference(moving[0].output, moving[1].output), 24);
}

// ---- Lines only on the subject.

TEST_F(EndToEndTest, LinesOnlyOnTheSubject) {
  const std::vector<Frame> frames =
      Run(With(Stateless(), {{kZoom, 0.0f}, {kShift, 0.0f}, {kBorder, 1.0f}}), {0, 5, 10});
  ASSERT_EQ(frames.size(), 3u);
  for (size_t f = 0; f < frames.size(); ++f) {
    // The wide mask blur reaches 22 field texels (7.3 pixels here) along each axis.
    const std::vector<bool> near = Near(frames[f].input, 11);
    int lines = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const auto in = noxtest::PixelAt(frames[f].inputBytes, kW, x, y);
        const auto out = noxtest::PixelAt(frames[f].output, kW, x, y);
        int diff = 0;
        for (int c = 0; c < 4; ++c) diff = std::max(diff, std::abs(in[c] - out[c]));
        if (!near[size_t(y) * kW + size_t(x)]) {
          ASSERT_EQ(diff, 0) << "frame " << f << ": a line away from the subject at " << x << ", "
                             << y;
        } else if (diff > 24 && in[3] == 255) {
          // On the opaque body a line lightens the blue towards near-white.
          EXPECT_GT(out[0], in[0]) << x << ", " << y;
          ++lines;
        }
      }
    }
    EXPECT_GT(lines, 10) << "frame " << f << ": no lines on the subject";
  }
}

// ---- Transparency stays transparent except for the lines.

TEST_F(EndToEndTest, TransparentInputStaysTransparentExceptForTheLines) {
  // Full frame: the whole picture counts as subject, so lines may run everywhere, also
  // over transparency; zoom and shift at their defaults move the figure a little.
  const std::vector<Frame> frames =
      Run(With(Stateless(), {{kScope, kScopeFullFrame}, {kBorder, 1.0f}}), {0, 5});
  ASSERT_EQ(frames.size(), 2u);
  for (size_t f = 0; f < frames.size(); ++f) {
    const std::vector<bool> near = Near(frames[f].input, 12);
    int lines = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (near[size_t(y) * kW + size_t(x)]) continue;
        const auto out = noxtest::PixelAt(frames[f].output, kW, x, y);
        if (out[3] == 0) {
          ASSERT_EQ(out[0] + out[1] + out[2], 0) << x << ", " << y;
          continue;
        }
        // A line over transparency: its own near-white, with its coverage as alpha;
        // never the figure's blue.
        const int hi = std::max({out[0], out[1], out[2]});
        const int lo = std::min({out[0], out[1], out[2]});
        ASSERT_LE(hi - lo, out[3] / 20 + 2) << "not grey at " << x << ", " << y;
        ASSERT_LE(out[2], out[0] + 1) << "figure colour at " << x << ", " << y;
        ++lines;
      }
    }
    EXPECT_GT(lines, 20) << "frame " << f << ": no lines over the transparency";
  }
}

TEST_F(EndToEndTest, FullyTransparentInputGivesTransparentOutput) {
  const std::vector<Frame> frames =
      Run({{kStudio3D, 1.0f}, {kVolume3D, 1.0f}, {kMotionMode, 1.0f}, {kBorder, 1.0f}}, {0, 0, 0},
          true, {}, true);
  ASSERT_EQ(frames.size(), 3u);
  for (size_t f = 0; f < frames.size(); ++f)
    for (float v : frames[f].floatOutput) ASSERT_EQ(v, 0.0f) << "frame " << f;
}

// ---- The scaled route puts the picture where the direct one does.

TEST_F(EndToEndTest, ScaledRouteKeepsThePictureInPlace) {
  const std::vector<Frame> frames =
      Run(With(Stateless(), {{kMix, 0.0f}, {kRenderScale, kScale50}}), {0, 6});
  ASSERT_EQ(frames.size(), 2u);
  for (size_t f = 0; f < frames.size(); ++f) {
    const std::vector<bool> near = Near(frames[f].input, 3);
    double inSum = 0, inX = 0, inY = 0, outSum = 0, outX = 0, outY = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const int a = noxtest::PixelAt(frames[f].inputBytes, kW, x, y)[3];
        const int b = noxtest::PixelAt(frames[f].output, kW, x, y)[3];
        inSum += a;
        inX += a * x;
        inY += a * y;
        outSum += b;
        outX += b * x;
        outY += b * y;
        if (!near[size_t(y) * kW + size_t(x)]) {
          ASSERT_EQ(b, 0) << x << ", " << y;
        }
      }
    }
    ASSERT_GT(inSum, 0.0);
    ASSERT_GT(outSum, 0.0);
    EXPECT_NEAR(outSum / inSum, 1.0, 0.03) << "frame " << f;
    EXPECT_NEAR(outX / outSum, inX / inSum, 0.6) << "frame " << f;
    EXPECT_NEAR(outY / outSum, inY / inSum, 0.6) << "frame " << f;
  }
}

}  // namespace
}  // namespace pipetest
