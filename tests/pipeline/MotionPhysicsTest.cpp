// The motion field and the body physics, driven through the framework's frame with
// host times that set the frame rate: a trail that fades per second, a still or flat
// subject that moves nothing, a disc that moves right, the displacement bound and the
// once-per-frame inertia low-pass of large outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "PipelineSupport.h"
#include "base/gl/ScopedBindings.h"

namespace pipetest {
namespace {

std::unique_ptr<hostkit::OutputTarget> SmallHost() {
  std::string error;
  auto host = hostkit::OutputTarget::Create(32, 16, &error);
  EXPECT_TRUE(host) << error;
  return host;
}

// ---- Motion trail.

struct TrailCase {
  const char* name;
  float decay;
  int fps;
  int stillFrames;
  float kept;
};

class MotionTrailTest : public PipelineGLTest, public ::testing::WithParamInterface<TrailCase> {};

TEST_P(MotionTrailTest, FadesPerSecond) {
  const TrailCase& c = GetParam();
  DirectEffect effect(ffgl::Viewport{0, 0, 240, 16});
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  effect.Set(kMotionSens, 0.5f);
  effect.Set(kMotionDecay, c.decay);
  auto dark = UploadFloat(Picture::Solid(48, 16, 0.2f, 0.2f, 0.2f, 1.0f));
  auto bright = UploadFloat(Picture::Solid(48, 16, 0.8f, 0.8f, 0.8f, 1.0f));
  auto host = SmallHost();
  ASSERT_TRUE(dark && bright && host);
  const double step = 1.0 / c.fps;
  double t = 1.0;
  for (int i = 0; i < 3; ++i, t += step) ASSERT_EQ(effect.Frame(*dark, *host, t), FF_SUCCESS);
  // The whole picture changes at once: full raw motion everywhere.
  ASSERT_EQ(effect.Frame(*bright, *host, t), FF_SUCCESS);
  t += step;
  auto texel = [&] {
    return noxtest::PixelAt(ReadTarget(effect.fx().Motion().Current()), 480, 240, 16);
  };
  EXPECT_NEAR(texel()[0], 1.0f, 1e-3f);
  EXPECT_NEAR(texel()[1], 1.0f, 1e-3f);
  for (int i = 0; i < c.stillFrames; ++i, t += step)
    ASSERT_EQ(effect.Frame(*bright, *host, t), FF_SUCCESS);
  const auto after = texel();
  EXPECT_NEAR(after[0], c.kept, 4e-3f) << "trail";
  EXPECT_EQ(after[1], 0.0f) << "no new motion";
  EXPECT_NEAR(after[2], 0.8f, 1e-3f) << "stored luma";
}

INSTANTIATE_TEST_SUITE_P(Table, MotionTrailTest,
                         ::testing::Values(
                             // 0.2 s of stillness: 0.9^12 whether in 12 or 6 frames.
                             TrailCase{"Decay09At60Fps", 0.9f, 60, 12, 0.28243f},
                             TrailCase{"Decay09At30Fps", 0.9f, 30, 6, 0.28243f},
                             TrailCase{"Decay099At30Fps", 0.99f, 30, 6, 0.88638f},
                             TrailCase{"DecayZeroLeavesNoTrail", 0.0f, 60, 1, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Body physics.

// Field 480 x 64, and an input of the same size so one input texel is one field texel.
constexpr ffgl::Viewport kFieldViewport{0, 0, 480, 64};
constexpr int kW = 480;
constexpr int kH = 64;
constexpr int kMidRow = 32;
constexpr float kRadius = 20.0f;

Picture DiscAt(float cx) {
  Picture p = Picture::Solid(kW, kH, 0.0f, 0.0f, 0.0f, 0.0f);
  p.Disc(cx, float(kMidRow), kRadius, 0.9f, 0.6f, 0.3f, 1.0f);
  return p;
}

struct PhysicsRun {
  std::vector<float> phys;  // rg velocity (uv/s), ba displacement (uv)
  float maxAbsDisplacement = 0.0f;
};

class BodyPhysicsTest : public PipelineGLTest {
 protected:
  // Runs the pictures one per frame at the given rate with "Inertia" = inertia, and
  // keeps the largest displacement seen in any frame.
  PhysicsRun Run(const std::vector<Picture>& frames, int fps, float inertia, float scope) {
    PhysicsRun run;
    DirectEffect effect(kFieldViewport);
    EXPECT_TRUE(effect.ready());
    if (!effect.ready()) return run;
    effect.Apply(Stateless());
    effect.Set(kInertia, inertia);
    effect.Set(kScope, scope);
    auto host = SmallHost();
    double t = 2.0;
    for (const Picture& picture : frames) {
      auto input = UploadFloat(picture);
      EXPECT_EQ(effect.Frame(*input, *host, t), FF_SUCCESS);
      t += 1.0 / fps;
      run.phys = ReadTarget(effect.fx().Physics().Current());
      for (size_t i = 0; i < run.phys.size(); i += 4) {
        run.maxAbsDisplacement = std::max(
            {run.maxAbsDisplacement, std::fabs(run.phys[i + 2]), std::fabs(run.phys[i + 3])});
      }
    }
    return run;
  }
  static float MaxAbs(const std::vector<float>& v, int channel) {
    float m = 0.0f;
    for (size_t i = size_t(channel); i < v.size(); i += 4) m = std::max(m, std::fabs(v[i]));
    return m;
  }
};

TEST_F(BodyPhysicsTest, StillSubjectHasNoVelocity) {
  const PhysicsRun run = Run(std::vector<Picture>(6, DiscAt(200.0f)), 60, 1.0f, kScopePerson);
  for (int ch = 0; ch < 4; ++ch) EXPECT_LE(MaxAbs(run.phys, ch), 1e-4f) << "channel " << ch;
}

TEST_F(BodyPhysicsTest, FlickeringFlatFieldMovesNothing) {
  // Full frame: the mask is 1 everywhere; the luma flickers, but without a gradient
  // there is nothing to track.
  std::vector<Picture> frames;
  for (int i = 0; i < 6; ++i) {
    const float grey = i % 2 ? 0.8f : 0.2f;
    frames.push_back(Picture::Solid(kW, kH, grey, grey, grey, 1.0f));
  }
  const PhysicsRun run = Run(frames, 60, 1.0f, kScopeFullFrame);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(MaxAbs(run.phys, ch), 0.0f) << "channel " << ch;
}

TEST_F(BodyPhysicsTest, DiscMovingRightHasPositiveVelocityWhereItMoves) {
  // Two texels per frame at 60 frames per second: 0.25 uv per second.
  std::vector<Picture> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(DiscAt(200.0f + 2.0f * float(i)));
  const PhysicsRun run = Run(frames, 60, 1.0f, kScopePerson);
  const float cx = 214.0f;  // the disc's centre in the last frame
  // Leading and trailing edges on the disc's middle row.
  float lead = 0.0f, trail = 0.0f;
  const int r = int(kRadius);
  for (int x = int(cx) + r - 6; x <= int(cx) + r + 6; ++x)
    lead = std::max(lead, noxtest::PixelAt(run.phys, kW, x, kMidRow)[0]);
  for (int x = int(cx) - r - 6; x <= int(cx) - r + 6; ++x)
    trail = std::max(trail, noxtest::PixelAt(run.phys, kW, x, kMidRow)[0]);
  EXPECT_GT(lead, 0.08f) << "leading edge";
  EXPECT_GT(trail, 0.08f) << "trailing edge";
  EXPECT_LT(lead, 1.0f);
  // Nothing moves left, and the sideways components cancel over the disc.
  double sumX = 0.0, sumY = 0.0;
  float minX = 0.0f;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const auto p = noxtest::PixelAt(run.phys, kW, x, y);
      minX = std::min(minX, p[0]);
      sumX += p[0];
      sumY += p[1];
    }
  }
  EXPECT_GT(minX, -0.02f);
  EXPECT_GT(sumX, 0.0);
  EXPECT_LT(std::fabs(sumY), 0.05 * sumX);
  // Far from the disc nothing moves.
  for (int y = 0; y < kH; ++y) {
    EXPECT_LT(std::fabs(noxtest::PixelAt(run.phys, kW, 420, y)[0]), 1e-3f);
    EXPECT_LT(std::fabs(noxtest::PixelAt(run.phys, kW, 40, y)[0]), 1e-3f);
  }
}

TEST_F(BodyPhysicsTest, DisplacementNeverBeyondTheBound) {
  // Jerky motion at 15 frames per second with the strongest inertia: the spring is
  // driven as hard as the acceleration clamp allows.
  std::vector<Picture> frames;
  const float xs[] = {150, 150, 150, 190, 230, 270, 230, 150, 110, 190, 270, 310, 270, 190};
  for (float x : xs) frames.push_back(DiscAt(x));
  const PhysicsRun run = Run(frames, 15, 2.0f, kScopePerson);
  EXPECT_LE(run.maxAbsDisplacement, 0.08f + 1e-4f);  // 0.08 as a half float is 0.0800171
  EXPECT_GT(run.maxAbsDisplacement, 0.04f) << "the spring was hardly driven";
}

TEST_F(BodyPhysicsTest, NoInertiaLeavesTheSpringAtRest) {
  std::vector<Picture> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(DiscAt(200.0f + 4.0f * float(i)));
  const PhysicsRun run = Run(frames, 60, 0.0f, kScopePerson);
  EXPECT_EQ(run.maxAbsDisplacement, 0.0f);
  EXPECT_GT(MaxAbs(run.phys, 0), 0.08f) << "the velocity is still measured";
}

// A host may send an "Inertia" far beyond its range for a while; the spring must not
// overflow into infinities or NaN that would stay in the field after the value is sane.
TEST_F(BodyPhysicsTest, HugeInertiaDoesNotPoisonTheField) {
  DirectEffect effect(kFieldViewport);
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  auto host = SmallHost();
  double t = 2.0;
  for (int i = 0; i < 10; ++i) {
    effect.Set(kInertia, i < 6 ? 1.0e30f : 1.0f);
    auto input = UploadFloat(DiscAt(150.0f + 12.0f * float(i % 3)));
    ASSERT_EQ(effect.Frame(*input, *host, t += 1.0 / 30.0), FF_SUCCESS);
  }
  const BodyPhysics& physics = effect.fx().Physics();
  for (const RenderTarget* target :
       {&physics.physTex[0], &physics.physTex[1], &physics.physVTex[0], &physics.physVTex[1]}) {
    for (float v : ReadTarget(*target)) ASSERT_TRUE(std::isfinite(v));
  }
}

// ---- The inertia low-pass of large outputs.

struct PrecomputeCase {
  const char* name;
  int vpW;  // GL viewport of the frame; the host's target stays small
  int vpH;
  float scale;
  float inertia;
  bool precompute;  // "fxInertiaPre"
  bool ran;         // the low-pass wrote its target
};

class InertiaPrecomputeFrameTest : public PipelineGLTest,
                                   public ::testing::WithParamInterface<PrecomputeCase> {};

TEST_P(InertiaPrecomputeFrameTest, RunsOnlyForLargeWorkingAreas) {
  const PrecomputeCase& c = GetParam();
  DirectEffect effect(ffgl::Viewport{0, 0, 240, 16});
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  effect.Set(kRenderScale, c.scale);
  effect.Set(kInertia, c.inertia);
  auto input = UploadRGBA8(Picture::Solid(32, 16, 0.5f, 0.5f, 0.5f, 1.0f));
  auto host = SmallHost();
  ASSERT_TRUE(input && host);
  const std::array<int, 4> viewport = {0, 0, c.vpW, c.vpH};
  ASSERT_EQ(effect.Frame(*input, *host, 1.0, &viewport), FF_SUCCESS);
  const RenderTarget& inertia = effect.fx().Physics().inertiaTex;
  ASSERT_TRUE(inertia.Created());
  {
    // Mark the target: the low-pass writes alpha 1 wherever it runs.
    ffglex::ScopedFramebufferBinding bind(inertia.FramebufferId());
    const GLfloat marker[4] = {0.0f, 0.0f, 0.0f, 0.5f};
    glClearBufferfv(GL_COLOR, 0, marker);
  }
  ASSERT_EQ(effect.Frame(*input, *host, 1.0 + 1.0 / 60.0, &viewport), FF_SUCCESS);
  EXPECT_EQ(effect.fx().MainUniform("fxInertiaPre"), c.precompute ? 1.0f : 0.0f);
  const auto texel = noxtest::PixelAt(ReadTarget(inertia), 480, 100, 10);
  EXPECT_EQ(texel[3], c.ran ? 1.0f : 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InertiaPrecomputeFrameTest,
    ::testing::Values(
        PrecomputeCase{"Area4002000", 2001, 2000, kScaleFull, 1.0f, true, true},
        PrecomputeCase{"Area4000000", 2000, 2000, kScaleFull, 1.0f, false, false},
        PrecomputeCase{"FullHdAuto", 1920, 1080, kScaleAuto, 1.0f, false, false},
        PrecomputeCase{"UhdAuto", 3840, 2160, kScaleAuto, 1.0f, true, true},
        // The flag stays on; the main pass reads the displacement only when Inertia > 0.
        PrecomputeCase{"NoInertiaSkipsThePass", 2001, 2000, kScaleFull, 0.0f, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
