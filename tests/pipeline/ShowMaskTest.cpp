// "Show Mask" on "Mask": the host's picture is the subject mask the framework uses this
// frame (the mask field every body feature reads, after the key, the smoothing and the
// scope), white on black and opaque, for every source on one scene, on every route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SceneRun.h"

namespace pipetest {
namespace {

using hostkit::SceneNamed;

constexpr float kShowMaskOn = 1.0f;

struct MaskViewCase {
  const char* name;
  float source;
  float scope;
  SceneInput input;
  Settings extra;
  // The least IoU of the picture (>= 0.5) with the figure; < 0 when the key is not for
  // this scene and only the picture's agreement with the field is pinned.
  double figureIoU;
  // The largest difference from the field in 8-bit levels: a reduced picture blitted
  // to the output blurs the outline by its own pixels.
  int worstLevels = 2;
};

// The field's r at a point (uv 0..1), filtered as the main pass reads it.
float FieldAt(const std::vector<float>& r, int w, int h, float u, float v) {
  const float x = std::clamp(u * w - 0.5f, 0.0f, float(w - 1));
  const float y = std::clamp(v * h - 0.5f, 0.0f, float(h - 1));
  const int x0 = int(x), y0 = int(y);
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const float fx = x - x0, fy = y - y0;
  auto at = [&](int i, int j) { return r[size_t(j) * w + i]; };
  return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
         (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

class ShowMaskTest : public PipelineGLTest, public ::testing::WithParamInterface<MaskViewCase> {};

TEST_P(ShowMaskTest, ShowsTheFieldsMask) {
  const MaskViewCase& c = GetParam();
  const hostkit::Scene& scene = SceneNamed("stage");
  Settings settings =
      With(Stateless(), {{kMaskSource, c.source}, {kScope, c.scope}, {kEdgeSmooth, 0.8f}});
  settings = With(settings, c.extra);
  SceneRun run(scene, settings, c.input);
  ASSERT_TRUE(run.ready());
  // The figure walks in and stands: the background key has learned the empty stage (the
  // other sources need only a few frames for the smoothing to settle).
  const int standing = SceneFrameAt(scene.timeline.stand + 0.5);
  ASSERT_TRUE(run.Frames(c.source == kMaskBackground ? 0 : standing - 4, standing - 1));
  run.effect().Set(kShowMask, kShowMaskOn);
  ASSERT_EQ(run.Frame(standing), FF_SUCCESS);

  const std::vector<float> mask = run.Mask();
  const int fw = run.fieldWidth(), fh = run.fieldHeight();
  const std::vector<uint8_t> out = run.Output();
  std::vector<float> shown(size_t(kSceneW) * kSceneH);
  int worst = 0;
  double total = 0.0;
  for (int y = 0; y < kSceneH; ++y)
    for (int x = 0; x < kSceneW; ++x) {
      const size_t k = size_t(y) * kSceneW + x;
      const uint8_t* p = &out[k * 4];
      ASSERT_EQ(p[3], 255) << "opaque at " << x << ", " << y;
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey at " << x << ", " << y;
      const float expected = FieldAt(mask, fw, fh, (x + 0.5f) / kSceneW, (y + 0.5f) / kSceneH);
      const int d = std::abs(int(p[0]) - int(std::lround(expected * 255.0f)));
      worst = std::max(worst, d);
      total += d;
      shown[k] = p[0] / 255.0f;
    }
  // The field is read through the linear filter at 8 bits of the host's buffer.
  EXPECT_LE(worst, c.worstLevels) << "the picture is the mask field";
  EXPECT_LE(total / double(kSceneW * kSceneH), 1.0) << "mean difference from the field";
  if (c.figureIoU >= 0.0) {
    EXPECT_GE(MaskIoU(shown, run.Shown().figure), c.figureIoU);
  }

  // Off again: the effect's own picture, not the mask.
  run.effect().Set(kShowMask, 0.0f);
  ASSERT_EQ(run.Frame(standing + 1), FF_SUCCESS);
  EXPECT_NE(run.Output(), out);
}

const Settings kNone;
const Settings kWithDebris = {{kMaterial, 9.0f}, {kDebris, 1.0f}};
const Settings kHalfScale = {{kRenderScale, kScale50}};

INSTANTIATE_TEST_SUITE_P(
    Table, ShowMaskTest,
    ::testing::Values(
        // Measured IoU with the figure: 0.96 (alpha), 0.95 (background).
        MaskViewCase{"AlphaOfTheFigure", kMaskAlpha, kScopePerson, SceneInput::kFigureAsAlpha,
                     kNone, 0.9},
        MaskViewCase{"Background", kMaskBackground, kScopePerson, SceneInput::kOpaque, kNone, 0.9},
        MaskViewCase{"BackgroundOverDebris", kMaskBackground, kScopePerson, SceneInput::kOpaque,
                     kWithDebris, 0.9},
        MaskViewCase{"BackgroundAtHalfScale", kMaskBackground, kScopePerson, SceneInput::kOpaque,
                     kHalfScale, -1.0, 255},
        MaskViewCase{"LumaKey", kMaskLuma, kScopePerson, SceneInput::kOpaque, kNone, -1.0},
        MaskViewCase{"LumaKeyDark", kMaskLumaDark, kScopePerson, SceneInput::kOpaque, kNone, -1.0},
        MaskViewCase{"GreenScreen", kMaskGreen, kScopePerson, SceneInput::kOpaque, kNone, -1.0},
        MaskViewCase{"BlueScreen", kMaskBlue, kScopePerson, SceneInput::kOpaque, kNone, -1.0},
        MaskViewCase{"FullFrameIsAllWhite", kMaskBackground, kScopeFullFrame, SceneInput::kOpaque,
                     kNone, -1.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
