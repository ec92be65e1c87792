// The body features on opaque camera pictures whose figure a key finds, each measured
// against the same figure given as alpha in the same test: debris born on the moving
// outline and seen there, the body velocity and the inertial displacement on the figure
// and off it, and the Studio 3D look on the figure and not on the backdrop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "SceneRun.h"

namespace pipetest {
namespace {

using hostkit::SceneNamed;

constexpr float kSparks = 9.0f;

struct BodyCase {
  const char* name;
  const char* scene;
  float source;
  float level;
};

// What one run shows of the body features while the figure walks in.
struct BodyMeasures {
  int births = 0;          // pieces born within a few texels of the figure's outline
  int bornElsewhere = 0;   // the rest
  long debrisPixels = 0;   // output pixels that differ from the effect picture, near the outline
  double speedOn = 0.0;    // mean body speed over the figure, uv per second
  double shiftOn = 0.0;    // mean inertial displacement over the figure, uv
  double speedOff = 0.0;   // mean body speed far from the figure
  double shiftOff = 0.0;   // mean displacement far from the figure
  double studioOn = 0.0;   // mean change by Studio 3D over the figure, 8-bit levels
  double studioOff = 0.0;  // the same far from the figure
};

// The figure's bounding box (coverage above 0.05) grown by `margin` texels; empty when
// there is no figure.
struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

Box FigureBox(const std::vector<float>& figure, int w, int h, int margin) {
  Box b{w, h, -1, -1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (figure[size_t(y) * w + x] > 0.05f) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  if (b.x1 < 0) return Box{};
  return Box{b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin};
}

// Whether the figure's outline passes within `r` texels of (x, y).
bool NearOutline(const std::vector<float>& figure, int w, int h, int x, int y, int r) {
  bool in = false, out = false;
  for (int j = std::max(0, y - r); j <= std::min(h - 1, y + r); ++j)
    for (int i = std::max(0, x - r); i <= std::min(w - 1, x + r); ++i) {
      const float f = figure[size_t(j) * w + i];
      in = in || f >= 0.5f;
      out = out || f < 0.5f;
    }
  return in && out;
}

Settings BodySettings(float source, float level) {
  return With(Stateless(), {{kMaskSource, source},
                            {kLumaKey, level},
                            {kEdgeSmooth, 0.8f},
                            {kInertia, 1.0f},
                            {kMaterial, kSparks},
                            {kDebris, 1.0f}});
}

// Plays the scene from the empty picture until the figure has walked in, reading the
// debris state every frame and the body field every third frame; then, with the figure
// standing, the same frame twice, without and with Studio 3D.
BodyMeasures Measure(const hostkit::Scene& scene, const Settings& settings, SceneInput input) {
  BodyMeasures m;
  SceneRun run(scene, settings, input);
  EXPECT_TRUE(run.ready());
  if (!run.ready()) return m;
  TesselProbe& fx = run.effect().fx();
  const int walkFrom = SceneFrameAt(scene.timeline.enter + 0.4);
  const int walkTo = SceneFrameAt(scene.timeline.stand);
  int sampled = 0;
  for (int i = 0; i <= walkTo; ++i) {
    EXPECT_EQ(run.Frame(i), FF_SUCCESS) << "frame " << i;
    if (i < walkFrom) continue;
    const int fw = run.fieldWidth(), fh = run.fieldHeight();
    const std::vector<float> figure = run.FieldFigure(i);

    const DebrisSystem& debris = fx.Debris();
    const std::vector<float> s0 = ReadTarget(debris.CurrentStage(0));
    const std::vector<float> s2 = ReadTarget(debris.CurrentStage(2));
    for (int p = 0; p < DebrisSystem::kPieces; ++p) {
      if (s2[size_t(p) * 4 + 2] < 0.5f) continue;  // not born this frame
      const int x = std::clamp(int(s0[size_t(p) * 4] * fw), 0, fw - 1);
      const int y = std::clamp(int(s0[size_t(p) * 4 + 1] * fh), 0, fh - 1);
      if (NearOutline(figure, fw, fh, x, y, 10))
        ++m.births;
      else
        ++m.bornElsewhere;
    }

    // Where the output differs from the effect picture, pieces (or their shadows) show.
    const RenderTarget& source = *debris.SourceTarget();
    const std::vector<uint8_t> picture =
        noxtest::ReadTextureRGBA8(source.TextureId(), int(source.Width()), int(source.Height()));
    const std::vector<uint8_t> out = run.Output();
    const std::vector<float>& shownFigure = run.Shown().figure;
    for (int y = 0; y < kSceneH; ++y)
      for (int x = 0; x < kSceneW; ++x) {
        const size_t k = (size_t(y) * kSceneW + x) * 4;
        int d = 0;
        for (int c = 0; c < 4; ++c)
          d = std::max(d, std::abs(int(out[k + c]) - int(picture[k + c])));
        if (d > 3 && NearOutline(shownFigure, kSceneW, kSceneH, x, y, 8)) ++m.debrisPixels;
      }

    if ((i - walkFrom) % 3 != 0) continue;
    const std::vector<float> phys = ReadTarget(fx.Physics().Current());
    const Box far = FigureBox(figure, fw, fh, fh / 5);
    double speed = 0.0, shift = 0.0, speedFar = 0.0, shiftFar = 0.0;
    int on = 0, off = 0;
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x) {
        const size_t k = size_t(y) * fw + x;
        const double v = std::hypot(phys[k * 4], phys[k * 4 + 1]);
        const double d = std::hypot(phys[k * 4 + 2], phys[k * 4 + 3]);
        if (figure[k] >= 0.5f) {
          speed += v;
          shift += d;
          ++on;
        } else if (!far.Contains(x, y)) {
          speedFar += v;
          shiftFar += d;
          ++off;
        }
      }
    if (on > 0 && off > 0) {
      m.speedOn += speed / on;
      m.shiftOn += shift / on;
      m.speedOff += speedFar / off;
      m.shiftOff += shiftFar / off;
      ++sampled;
    }
  }
  if (sampled > 0) {
    m.speedOn /= sampled;
    m.shiftOn /= sampled;
    m.speedOff /= sampled;
    m.shiftOff /= sampled;
  }

  // Studio 3D on a standing figure: one picture shown twice, the look off then on.
  const int standing = SceneFrameAt(scene.timeline.stand + 0.5);
  run.effect().Set(kMaterial, 0.0f);
  run.effect().Set(kInertia, 0.0f);
  for (int i = walkTo + 1; i < standing; ++i) EXPECT_EQ(run.Frame(i), FF_SUCCESS);
  EXPECT_EQ(run.Frame(standing), FF_SUCCESS);
  const std::vector<uint8_t> flat = run.Output();
  // Again at the same host time: the effect's own layout stays where it was.
  run.effect().Set(kStudio3D, 1.0f);
  EXPECT_EQ(run.Frame(standing), FF_SUCCESS);
  const std::vector<uint8_t> lit = run.Output();
  const std::vector<float>& figure = run.Shown().figure;
  const Box far = FigureBox(figure, kSceneW, kSceneH, kSceneH / 4);
  double on = 0.0, off = 0.0;
  int onCount = 0, offCount = 0;
  for (int y = 0; y < kSceneH; ++y)
    for (int x = 0; x < kSceneW; ++x) {
      const size_t k = size_t(y) * kSceneW + x;
      double d = 0.0;
      for (int c = 0; c < 3; ++c) d += std::abs(int(lit[k * 4 + c]) - int(flat[k * 4 + c])) / 3.0;
      if (figure[k] >= 0.99f) {
        on += d;
        ++onCount;
      } else if (!far.Contains(x, y)) {
        off += d;
        ++offCount;
      }
    }
  m.studioOn = onCount ? on / onCount : 0.0;
  m.studioOff = offCount ? off / offCount : 0.0;
  return m;
}

class KeyedBodyTest : public PipelineGLTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(KeyedBodyTest, FollowsTheKeyAsItFollowsAlpha) {
  const BodyCase& c = GetParam();
  const hostkit::Scene& scene = SceneNamed(c.scene);
  const BodyMeasures keyed = Measure(scene, BodySettings(c.source, c.level), SceneInput::kOpaque);
  const BodyMeasures alpha =
      Measure(scene, BodySettings(kMaskAlpha, c.level), SceneInput::kFigureAsAlpha);
  std::printf(
      "[%s] births %d/%d (elsewhere %d/%d), debris pixels %ld/%ld, speed on %.3f/%.3f, "
      "shift on %.5f/%.5f, speed off %.4f/%.4f, shift off %.6f/%.6f, studio on %.2f/%.2f, "
      "off %.3f/%.3f (keyed/alpha)\n",
      c.name, keyed.births, alpha.births, keyed.bornElsewhere, alpha.bornElsewhere,
      keyed.debrisPixels, alpha.debrisPixels, keyed.speedOn, alpha.speedOn, keyed.shiftOn,
      alpha.shiftOn, keyed.speedOff, alpha.speedOff, keyed.shiftOff, alpha.shiftOff, keyed.studioOn,
      alpha.studioOn, keyed.studioOff, alpha.studioOff);

  // The premise: with the figure as alpha, pieces break off its moving outline.
  ASSERT_GE(alpha.births, 20);
  EXPECT_GE(keyed.births * 1.5, alpha.births) << "pieces born on the outline";
  EXPECT_LE(keyed.births, alpha.births * 1.5) << "pieces born on the outline";
  // Pieces that pass behind the performer show beside the keyed figure as beside the
  // alpha one (an opaque picture once hid every one of them).
  EXPECT_GE(keyed.debrisPixels * 1.5, alpha.debrisPixels) << "debris seen near the outline";

  EXPECT_NEAR(keyed.speedOn, alpha.speedOn, 0.2 * alpha.speedOn) << "body speed on the figure";
  EXPECT_NEAR(keyed.shiftOn, alpha.shiftOn, 0.2 * alpha.shiftOn) << "displacement on the figure";
  // Far from the figure the backdrop's texture, noise and drifting light move nothing.
  EXPECT_LT(keyed.speedOff, 0.01) << "body speed off the figure, uv per second";
  EXPECT_LT(keyed.shiftOff, 0.0015) << "displacement off the figure, uv";

  // Studio 3D lights the figure about as it lights the alpha figure, and leaves the
  // backdrop alone.
  EXPECT_GE(keyed.studioOn, 0.6 * alpha.studioOn) << "Studio 3D on the figure";
  EXPECT_LT(keyed.studioOff, 0.5) << "Studio 3D on the backdrop, 8-bit levels";

  RecordProperty("births_keyed", keyed.births);
  RecordProperty("births_alpha", alpha.births);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyedBodyTest,
    ::testing::Values(
        // A textured stage with camera noise, compression blocks and drifting light.
        BodyCase{"BackgroundOnStage", "stage", kMaskBackground, 0.12f},
        BodyCase{"GreenScreen", "green", kMaskGreen, 0.12f},
        BodyCase{"BlueScreen", "blue", kMaskBlue, 0.12f},
        BodyCase{"LumaKeyDarkOnBrightWall", "dark figure on bright wall", kMaskLumaDark, 0.4f}),
    [](const auto& info) { return std::string(info.param.name); });

// Debris that is on and sheds nothing for seconds says why, once; where pieces break
// off soon after the figure walks in, nothing is said.
struct QuietCase {
  const char* name;
  float source;
  SceneInput input;
  int said;
};

class QuietDebrisTest : public PipelineGLTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietDebrisTest, SaysOnceWhenNoPieceBreaksOff) {
  const QuietCase& c = GetParam();
  const hostkit::Scene& scene = SceneNamed("stage");
  SceneRun run(scene, BodySettings(c.source, 0.12f), c.input);
  ASSERT_TRUE(run.ready());
  // Every frame's count is taken, however busy the machine: the stretch is then exactly
  // the frames played.
  run.effect().fx().DebrisState().countArrival = DebrisSystem::CountArrival::kAlwaysIn;
  testing::internal::CaptureStdout();
  // The figure walks in from 1 s; 5 s of frames.
  const bool played = run.Frames(0, SceneFrameAt(5.0));
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(played);
  const std::string line =
      "Nox Tessel: Debris is on, but no piece has broken off for 3 s: pieces break off where the "
      "subject's outline moves; check that Mask Source finds the subject (Show Mask shows it; an "
      "opaque picture needs a key) and that it moves, or raise Debris\n";
  int count = 0;
  for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++count;
  EXPECT_EQ(count, c.said) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuietDebrisTest,
    ::testing::Values(
        // Alpha on an opaque picture: the whole frame is the subject, with no outline.
        QuietCase{"OpaqueStageKeyedOnAlpha", kMaskAlpha, SceneInput::kOpaque, 1},
        QuietCase{"OpaqueStageKeyedOnTheBackground", kMaskBackground, SceneInput::kOpaque, 0},
        QuietCase{"FigureAsAlpha", kMaskAlpha, SceneInput::kFigureAsAlpha, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
