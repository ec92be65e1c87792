// The mask sources for opaque camera pictures, measured on synthetic scenes whose figure
// is known: how much of the figure each key finds (intersection over union at the
// field's size), an empty stage that stays empty while its light drifts, a performer
// who stands still for many seconds and is kept, a cut and "Learn Background" that take
// a new plate; and the two old sources, which must key exactly as they always did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SceneRun.h"

namespace pipetest {
namespace {

using hostkit::SceneNamed;

float MaxOf(const std::vector<float>& v) {
  return v.empty() ? 0.0f : *std::max_element(v.begin(), v.end());
}

// ---- Each key on its own scene: the figure found, little else.

struct KeyCase {
  const char* name;
  const char* scene;
  float source;
  float level;
  // Worst IoU over the frames: measured 0.972 (wall), 0.936 (green), 0.927 (blue) at
  // 240 x 135 inputs; the bounds sit a little below.
  double bound;
};

class KeyOnSceneTest : public PipelineGLTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyOnSceneTest, FindsTheFigure) {
  const KeyCase& c = GetParam();
  SceneRun run(SceneNamed(c.scene),
               With(Stateless(), {{kMaskSource, c.source}, {kLumaKey, c.level}}));
  ASSERT_TRUE(run.ready());
  // Walking in, standing, walking out.
  double worst = 1.0;
  for (double t : {1.0, 1.5, 3.0, 6.5}) {
    const int i = SceneFrameAt(t);
    ASSERT_EQ(run.Frame(i), FF_SUCCESS);
    const double iou = run.IoU(i);
    EXPECT_GE(iou, c.bound) << "at " << t << " s";
    worst = std::min(worst, iou);
  }
  RecordProperty("worst_iou", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyOnSceneTest,
    ::testing::Values(
        // A bright wall keyed by the level between it (~0.8) and the dark clothes (~0.1).
        KeyCase{"LumaKeyDarkOnBrightWall", "dark figure on bright wall", kMaskLumaDark, 0.4f, 0.95},
        KeyCase{"GreenScreen", "green", kMaskGreen, 0.12f, 0.91},
        KeyCase{"BlueScreen", "blue", kMaskBlue, 0.12f, 0.90}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The background key on a stage with camera noise, block noise and drifting light.

// How long after a performer who stood in the first plate has walked out of the
// picture their ghost is gone.
constexpr double kGhostGoneSeconds = 2.0;

Settings BackgroundSettings() { return With(Stateless(), {{kMaskSource, kMaskBackground}}); }

// The figure walks in (1 - 3 s), stands still for 16 s and walks out (19 - 21 s). One
// run, frame by frame at 15 frames a second: the plate is made of every frame.
TEST_F(PipelineGLTest, BackgroundKeyFindsKeepsAndReleasesTheFigure) {
  const hostkit::Scene& scene = SceneNamed("stage");
  SceneRun run(scene, BackgroundSettings());
  ASSERT_TRUE(run.ready());
  const int standFrom = SceneFrameAt(scene.timeline.stand);
  const int leaveAt = SceneFrameAt(scene.timeline.leave);
  const int goneAt = SceneFrameAt(scene.timeline.gone);
  double worstWalking = 1.0, worstStanding = 1.0, lastStanding = 0.0;
  float worstEmpty = 0.0f;
  for (int i = 0; i <= goneAt + 15; ++i) {
    ASSERT_EQ(run.Frame(i), FF_SUCCESS) << "frame " << i;
    const bool empty = !hostkit::FigureInPicture(scene, i * kSceneStep);
    // The picture without the figure, after the first frames and once it has gone: the
    // place it stood for 16 s leaves no ghost.
    if (empty && i >= 2) {
      const float most = MaxOf(run.Mask());
      EXPECT_LT(most, 0.05f) << "subject on the empty stage at frame " << i;
      worstEmpty = std::max(worstEmpty, most);
      continue;
    }
    // Sampled: a read-back every third of a second.
    if (empty || i % 5 != 0) continue;
    const double iou = run.IoU(i);
    if (i >= standFrom && i < leaveAt) {
      // Measured 0.952 - 0.960 over the whole stand.
      EXPECT_GE(iou, 0.92) << "standing, at " << i * kSceneStep << " s";
      worstStanding = std::min(worstStanding, iou);
      lastStanding = iou;
    } else if (i * kSceneStep > scene.timeline.enter + 0.5 && i < leaveAt) {
      // Walking in, more than a third of the figure in the picture: measured 0.940.
      EXPECT_GE(iou, 0.91) << "walking, at " << i * kSceneStep << " s";
      worstWalking = std::min(worstWalking, iou);
    }
  }
  // Checked above frame by frame; this pins that the end of the stand was reached.
  EXPECT_GE(lastStanding, 0.92) << "the figure was taken into the stage by the end of the stand";
  RecordProperty("worst_walking_iou", std::to_string(worstWalking));
  RecordProperty("worst_standing_iou", std::to_string(worstStanding));
  RecordProperty("last_standing_iou", std::to_string(lastStanding));
  RecordProperty("worst_empty_mask", std::to_string(worstEmpty));
}

// Eight seconds of nobody, with the light drifting by up to 1 % a second and noise and
// compression blocks on every frame: nothing is subject.
TEST_F(PipelineGLTest, BackgroundKeyLeavesTheEmptyStageEmpty) {
  SceneRun run(SceneNamed("empty stage"), BackgroundSettings());
  ASSERT_TRUE(run.ready());
  float worst = 0.0f;
  for (int i = 0; i <= SceneFrameAt(8.0); ++i) {
    ASSERT_EQ(run.Frame(i), FF_SUCCESS);
    if (i < 2 || i % 3 != 0) continue;
    const float most = MaxOf(run.Mask());
    EXPECT_LT(most, 0.05f) << "frame " << i;
    worst = std::max(worst, most);
  }
  RecordProperty("worst_mask", std::to_string(worst));
}

// The stage cuts to another at 2 s: within a few frames the new stage is the plate,
// and the figure that then walks onto it is found against it.
TEST_F(PipelineGLTest, BackgroundKeyTakesANewPlateAfterACut) {
  const hostkit::Scene& scene = SceneNamed("cut");
  SceneRun run(scene, BackgroundSettings());
  ASSERT_TRUE(run.ready());
  const int cut = SceneFrameAt(scene.timeline.cut);
  ASSERT_TRUE(run.Frames(0, cut - 1));
  EXPECT_LT(MaxOf(run.Mask()), 0.05f) << "before the cut";
  ASSERT_EQ(run.Frame(cut), FF_SUCCESS);
  // The premise: the new stage differs from the old nearly everywhere.
  const int fieldTexels = run.fieldWidth() * run.fieldHeight();
  EXPECT_GT(MaskTexels(run.Mask()), fieldTexels / 2) << "the cut must change most of the picture";
  // The plate follows on ticks of a tenth of a second: two frames at 15 a second.
  ASSERT_TRUE(run.Frames(cut + 1, cut + 3));
  EXPECT_LT(MaxOf(run.Mask()), 0.05f) << "three frames after the cut";
  const int standing = SceneFrameAt(scene.timeline.stand + 0.5);
  ASSERT_TRUE(run.Frames(cut + 4, standing));
  const double iou = run.IoU(standing);
  // Measured 0.941 against the new plate.
  EXPECT_GE(iou, 0.91);
  RecordProperty("iou_after_cut", std::to_string(iou));
}

// A plate learned with the performer on stage holds a ghost of them when they leave;
// "Learn Background" takes the empty stage in on the frame it is set.
TEST_F(PipelineGLTest, LearnBackgroundTakesTheStageOnDemand) {
  const hostkit::Scene& scene = SceneNamed("stage");
  SceneRun run(scene, BackgroundSettings());
  ASSERT_TRUE(run.ready());
  const int standing = SceneFrameAt(10.0);
  const int empty = SceneFrameAt(scene.timeline.gone + 0.5);
  int frame = standing;
  ASSERT_EQ(run.Frame(frame++), FF_SUCCESS);
  const std::vector<float> figure = run.FieldFigure(standing);
  // The empty stage after a plate with the figure in it: where it stood differs.
  for (int k = 0; k < 4; ++k) ASSERT_EQ(run.Frame(frame++, empty + k), FF_SUCCESS);
  EXPECT_GE(MaskIoU(run.Mask(), figure), 0.9) << "the ghost of the plate's figure";
  run.effect().Set(kLearnBackground, 1.0f);
  ASSERT_EQ(run.Frame(frame++, empty + 4), FF_SUCCESS);
  run.effect().Set(kLearnBackground, 0.0f);
  for (int k = 5; k < 8; ++k) {
    ASSERT_EQ(run.Frame(frame++, empty + k), FF_SUCCESS);
    EXPECT_LT(MaxOf(run.Mask()), 0.05f) << "frame " << k << " after learning";
  }
  // The learned stage keys the figure that comes back onto it.
  ASSERT_EQ(run.Frame(frame++, standing), FF_SUCCESS);
  EXPECT_GE(MaskIoU(run.Mask(), figure), 0.92);
}

// A plate learned with the performer standing in it: once they walk away, the stage
// they uncover is taken into the plate from the ghost's outline inwards.
TEST_F(PipelineGLTest, BackgroundKeyForgetsAPerformerInTheFirstPlate) {
  const hostkit::Scene& scene = SceneNamed("stage");
  SceneRun run(scene, BackgroundSettings());
  ASSERT_TRUE(run.ready());
  // The first frame the key sees has the figure standing in it.
  const int first = SceneFrameAt(scene.timeline.leave - 1.0);
  const int goneAt = SceneFrameAt(scene.timeline.gone);
  double clearedAfter = -1.0;
  float last = 1.0f;
  for (int i = first; i <= goneAt + SceneFrameAt(kGhostGoneSeconds + 1.0); ++i) {
    ASSERT_EQ(run.Frame(i), FF_SUCCESS) << "frame " << i;
    if (i < goneAt || (i - goneAt) % 3 != 0) continue;
    last = MaxOf(run.Mask());
    const double after = (i - goneAt) * kSceneStep;
    if (last < 0.05f && clearedAfter < 0.0) clearedAfter = after;
    if (after >= kGhostGoneSeconds) {
      EXPECT_LT(last, 0.05f) << after << " s after the figure left";
    }
  }
  RecordProperty("ghost_cleared_after_s", std::to_string(clearedAfter));
}

// ---- The old sources key exactly as before: at the default "Key_Softness" the luma
// key's band is smoothstep(level - 0.04, level + 0.04, luma) and alpha is the mask.

// A picture of 8 x 8 blocks, each one grey (or one alpha) of a ramp across the band:
// the field's four taps of a texel inside a block read that block only.
Picture BlockRamp(float from, float to, bool alphaRamp) {
  constexpr int kBlocksX = 12, kBlocksY = 4;
  Picture p = Picture::Solid(kBlocksX * 8, kBlocksY * 8, 0.0f, 0.0f, 0.0f, 1.0f);
  for (int b = 0; b < kBlocksX * kBlocksY; ++b) {
    const float v = from + (to - from) * float(b) / float(kBlocksX * kBlocksY - 1);
    const int x0 = (b % kBlocksX) * 8, y0 = (b / kBlocksX) * 8;
    if (alphaRamp)
      p.Rect(x0, y0, x0 + 8, y0 + 8, 0.6f, 0.5f, 0.4f, v);
    else
      p.Rect(x0, y0, x0 + 8, y0 + 8, v, v, v, 1.0f);
  }
  return p;
}

struct OldSourceCase {
  const char* name;
  float source;
  float level;
  float softness;   // < 0: left at its default
  float halfWidth;  // of the band the mask must follow
};

class OldSourceTest : public PipelineGLTest, public ::testing::WithParamInterface<OldSourceCase> {};

TEST_P(OldSourceTest, KeysAsBefore) {
  const OldSourceCase& c = GetParam();
  const bool alpha = c.source == kMaskAlpha;
  const Picture picture =
      alpha ? BlockRamp(0.0f, 1.0f, true)
            : BlockRamp(c.level - 1.5f * c.halfWidth, c.level + 1.5f * c.halfWidth, false);
  // The field is 480 wide: five field texels per picture texel here.
  DirectEffect effect(ffgl::Viewport{0, 0, uint32_t(picture.width), uint32_t(picture.height)});
  ASSERT_TRUE(effect.ready());
  effect.Apply(With(Stateless(), {{kMaskSource, c.source}, {kLumaKey, c.level}}));
  if (c.softness >= 0.0f) effect.Set(kKeySoftness, c.softness);
  auto input = UploadFloat(picture);
  std::string error;
  auto host =
      hostkit::OutputTarget::Create(uint32_t(picture.width), uint32_t(picture.height), &error);
  ASSERT_TRUE(input && host) << error;
  ASSERT_EQ(effect.Frame(*input, *host, 1.0), FF_SUCCESS);
  const RenderTarget& field = effect.fx().Mask().Current();
  const int fw = int(field.Width()), fh = int(field.Height());
  const std::vector<float> texels = ReadTarget(field);
  const float sx = float(picture.width) / float(fw), sy = float(picture.height) / float(fh);
  int checked = 0, inBand = 0;
  for (int y = 0; y < fh; ++y) {
    for (int x = 0; x < fw; ++x) {
      // Field texels whose taps stay two picture texels inside one block.
      const float px = (float(x) + 0.5f) * sx, py = (float(y) + 0.5f) * sy;
      const float bx = std::fmod(px, 8.0f), by = std::fmod(py, 8.0f);
      if (bx < 2.0f || bx > 6.0f || by < 2.0f || by > 6.0f) continue;
      const auto t = picture.At(int(px), int(py));
      float expected = t[3];
      if (!alpha) {
        const float luma = 0.299f * t[0] + 0.587f * t[1] + 0.114f * t[2];
        const float e0 = c.level - c.halfWidth, e1 = c.level + c.halfWidth;
        const float k = std::clamp((luma - e0) / (e1 - e0), 0.0f, 1.0f);
        expected = k * k * (3.0f - 2.0f * k);
        inBand += expected > 0.01f && expected < 0.99f;
      }
      ASSERT_NEAR(noxtest::PixelAt(texels, fw, x, y)[0], expected, 2e-3f) << x << ", " << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
  if (!alpha) {
    EXPECT_GT(inBand, 300) << "the ramp must cross the band";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OldSourceTest,
    ::testing::Values(OldSourceCase{"AlphaAtDefaultSoftness", kMaskAlpha, 0.12f, -1.0f, 0.04f},
                      OldSourceCase{"LumaKeyAtDefaultSoftness", kMaskLuma, 0.12f, -1.0f, 0.04f},
                      OldSourceCase{"LumaKeyMidLevel", kMaskLuma, 0.5f, -1.0f, 0.04f},
                      OldSourceCase{"LumaKeySoftnessSetToItsDefault", kMaskLuma, 0.5f, 0.2f, 0.04f},
                      // The softness widens the band: a fifth of it on either side.
                      OldSourceCase{"LumaKeyWiderBand", kMaskLuma, 0.5f, 0.6f, 0.12f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest

namespace pipetest {
namespace {

// A plate taken with the performer on stage leaves a ghost when they walk off: the
// stage where they stood differs from the plate but runs on from the stage around it
// without an edge, so the ghost wears away from its outline within seconds, while a
// figure that stands still (above) is kept for the whole stand.
TEST_F(PipelineGLTest, BackgroundKeyWearsAGhostAway) {
  const hostkit::Scene& scene = SceneNamed("stage");
  SceneRun run(scene, BackgroundSettings());
  ASSERT_TRUE(run.ready());
  const int standing = SceneFrameAt(10.0);
  const int empty = SceneFrameAt(scene.timeline.gone + 0.5);
  ASSERT_EQ(run.Frame(standing), FF_SUCCESS);
  int frame = standing + 1;
  auto emptyStageFor = [&](double seconds) {
    for (int k = 0; k < SceneFrameAt(seconds); ++k, ++frame)
      if (run.Frame(frame, empty + (frame - standing)) != FF_SUCCESS) return false;
    return true;
  };
  // Two frames: the plate's first follow step has not come yet.
  ASSERT_TRUE(emptyStageFor(2 * kSceneStep));
  const int first = MaskTexels(run.Mask());
  // The premise: the ghost is most of the figure (about 10,000 texels) at first.
  EXPECT_GE(MaskIoU(run.Mask(), run.FieldFigure(standing)), 0.85);
  ASSERT_TRUE(emptyStageFor(8.0 - 2 * kSceneStep));
  // Measured: 9,686 texels at first and a few (where the wall's texture has an edge on
  // the ghost's outline) after 8 s. Without the wearing away the plate would take
  // minutes, at the subject's rate.
  EXPECT_LT(MaskTexels(run.Mask()), first / 100) << "of " << first << " ghost texels after 8 s";
}

}  // namespace
}  // namespace pipetest
