// How the effect's picture is put together, in premultiplied colour: the cut lines over
// transparency, the crossfade with the input ("Mix"), and reads at the picture's edge
// of an input that sits in a larger allocation.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "PipelineSupport.h"

namespace pipetest {
namespace {

constexpr int kW = 160;
constexpr int kH = 90;

// Only the current input matters, the layout is fixed and the copies sit in place.
Settings StillLayout(const Settings& extra) {
  return With(With(Stateless(), {{kRate, 0.0f}, {kZoom, 0.0f}, {kShift, 0.0f}}), extra);
}

class CompositingTest : public PipelineGLTest {
 protected:
  void SetUp() override {
    PipelineGLTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    host_ = hostkit::OutputTarget::Create(kW, kH, &error);
    ASSERT_TRUE(host_) << error;
  }
  std::vector<uint8_t> Render(DirectEffect& effect, const hostkit::InputTexture& input, double t) {
    host_->Clear(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(effect.Frame(input, *host_, t), FF_SUCCESS);
    return host_->ReadRGBA8();
  }
  std::unique_ptr<hostkit::OutputTarget> host_;
};

// Where the input is transparent the line is the line's own light colour at its
// coverage, not that colour darkened by the coverage a second time.
TEST_F(CompositingTest, LinesOverTransparencyKeepTheirColour) {
  DirectEffect effect(ffgl::Viewport{0, 0, kW, kH});
  ASSERT_TRUE(effect.ready());
  effect.Apply(StillLayout({{kBorder, 1.0f}, {kSplit, 0.0f}, {kSize, 0.25f}, {kMix, 1.0f}}));
  Picture picture = Picture::Solid(kW, kH, 0.0f, 0.0f, 0.0f, 0.0f);
  picture.Disc(80.0f, 45.0f, 20.0f, 0.3f, 0.5f, 0.8f, 1.0f);
  auto input = UploadRGBA8(picture);
  ASSERT_TRUE(input);
  std::vector<uint8_t> out;
  for (int frame = 0; frame < 3; ++frame) out = Render(effect, *input, 1.0 + frame / 60.0);

  int checked = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (picture.At(x, y)[3] > 0.0f) continue;
      const auto px = noxtest::PixelAt(out, kW, x, y);
      if (px[3] < 128) continue;  // straight colour of fainter pixels is too coarse in bytes
      ++checked;
      const float a = float(px[3]);
      EXPECT_NEAR(255.0f * px[0] / a, 0.93f * 255.0f, 5.0f) << x << ", " << y;
      EXPECT_NEAR(255.0f * px[1] / a, 0.92f * 255.0f, 5.0f) << x << ", " << y;
      EXPECT_NEAR(255.0f * px[2] / a, 0.90f * 255.0f, 5.0f) << x << ", " << y;
    }
  }
  EXPECT_GT(checked, 20) << "no line crossed the transparent surround";
}

// "Mix" blends the premultiplied input with the premultiplied effect: the picture at a
// mix m is (1 - m) times the Mix 0 picture plus m times the Mix 1 picture, also where
// only one of them covers a pixel.
TEST_F(CompositingTest, MixIsAPremultipliedCrossfade) {
  DirectEffect effect(ffgl::Viewport{0, 0, kW, kH});
  ASSERT_TRUE(effect.ready());
  // Zoomed and shifted copies, so that effect and input cover different pixels.
  effect.Apply(With(Stateless(), {{kRate, 0.0f},
                                  {kBorder, 0.0f},
                                  {kZoom, 1.0f},
                                  {kShift, 1.0f},
                                  {kSize, 0.3f},
                                  {kSplit, 1.0f}}));
  Picture picture = Picture::Solid(kW, kH, 0.0f, 0.0f, 0.0f, 0.0f);
  picture.Disc(70.0f, 45.0f, 26.0f, 0.9f, 0.2f, 0.1f, 1.0f);
  picture.Rect(100, 20, 140, 70, 0.2f, 0.8f, 0.3f, 0.6f);
  auto input = UploadRGBA8(picture);
  ASSERT_TRUE(input);

  auto renderAt = [&](float mix) {
    effect.Set(kMix, mix);
    std::vector<uint8_t> out;
    for (int frame = 0; frame < 2; ++frame) out = Render(effect, *input, 2.0 + frame / 60.0);
    return out;
  };
  const std::vector<uint8_t> inputOnly = renderAt(0.0f);
  const std::vector<uint8_t> effectOnly = renderAt(1.0f);
  int oneSided = 0;
  for (float mix : {0.25f, 0.5f, 0.75f}) {
    const std::vector<uint8_t> blended = renderAt(mix);
    int worst = 0;
    for (size_t i = 0; i < blended.size(); ++i) {
      const float expected = (1.0f - mix) * inputOnly[i] + mix * effectOnly[i];
      worst = std::max(worst, int(std::lround(std::fabs(blended[i] - expected))));
    }
    EXPECT_LE(worst, 2) << "mix " << mix;
  }
  for (size_t i = 3; i < inputOnly.size(); i += 4)
    if ((inputOnly[i] == 0) != (effectOnly[i] == 0)) ++oneSided;
  EXPECT_GT(oneSided, 50) << "the test needs pixels covered by one side only";
}

// An opaque picture in a larger allocation stays opaque up to its edges: reads past the
// edge stop at the picture's outer texels instead of filtering in the padding.
struct PaddingCase {
  const char* name;
  Settings settings;
};

class PaddedInputTest : public CompositingTest,
                        public ::testing::WithParamInterface<PaddingCase> {};

TEST_P(PaddedInputTest, OpaquePictureStaysOpaqueToItsEdges) {
  DirectEffect effect(ffgl::Viewport{0, 0, kW, kH});
  ASSERT_TRUE(effect.ready());
  effect.Apply(With(Stateless(), GetParam().settings));
  Picture picture = Picture::Solid(kW, kH, 0.6f, 0.5f, 0.4f, 1.0f);
  picture.Disc(80.0f, 45.0f, 30.0f, 0.2f, 0.3f, 0.9f, 1.0f);
  const std::vector<uint8_t> bytes = picture.ToRGBA8();
  std::string error;
  auto input = hostkit::InputTexture::FromRGBA8(kW, kH, bytes.data(), &error, 256, 128);
  ASSERT_TRUE(input) << error;
  std::vector<uint8_t> out;
  for (int frame = 0; frame < 2; ++frame) out = Render(effect, *input, 3.0 + frame / 60.0);
  int translucent = 0;
  for (size_t i = 3; i < out.size(); i += 4) translucent += out[i] < 255 ? 1 : 0;
  EXPECT_EQ(translucent, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, PaddedInputTest,
    ::testing::Values(
        PaddingCase{"InputThroughMixZero", {{kMix, 0.0f}, {kBorder, 0.0f}}},
        PaddingCase{"ZoomedOutCopiesReadPastTheEdge",
                    {{kMix, 1.0f}, {kBorder, 0.0f}, {kZoom, 1.0f}, {kShift, 1.0f}, {kRate, 0.0f}}},
        PaddingCase{"Stabilised", {{kMix, 1.0f}, {kBorder, 0.0f}, {kEdgeSmooth, 0.8f}}},
        PaddingCase{
            "StabilisedScaled",
            {{kMix, 1.0f}, {kBorder, 0.0f}, {kEdgeSmooth, 0.8f}, {kRenderScale, kScale50}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
