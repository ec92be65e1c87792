// The rewritten field passes (mask blur and smoothing, motion, physics, reveal) against
// the programs they replace, frame by frame on a table of scenes (still, moving disc,
// moving figure, moving edge, noise) in landscape and portrait fields.
//
// The mask and motion passes now read the texels of their own targets unfiltered
// (nearest, at the texel's centre) where they read them through the filter at the
// texel's centre before: the filter's weights there are 1 and 0 up to the rounding of
// the interpolated coordinate, so the values agree to float rounding, which can tip a
// stored half float by one step (kFieldBound).
//
// The reveal's count is a sum of 0s and 1s either way; its trail, now rounded at random
// to a neighbouring half float, agrees to one half-float step (kRevealTrailBound). The
// physics
// window now takes its taps from precomputed differences instead of differencing
// filtered reads: the same linear arithmetic in another order, a tap halfway between
// texels made as the mean of two unfiltered reads where the filter's weights came from
// rounded coordinates; it also scales each tap by reciprocals taken once instead of
// dividing it. Those last-bit differences reach the
// stored half floats where a value sits at a rounding boundary, and are magnified where
// the solve crosses its cut-ins (the flow's 0.03 uv/s noise floor, the confidence
// ramp). Each channel is held to half-float steps of its own size (kPhysicsSteps): the
// body's velocity and displacement within 3.9 steps over the table, the spring's
// velocity (internal state, where those differences add up) within 10.8, the soft mask
// and luma it carries within 0.63. A displacement wrong by 5 % of its size is 51 steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "EmbeddedGlsl.h"
#include "PipelineSupport.h"
#include "base/gl/ScopedBindings.h"
#include "pipeline/BodyPhysics.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"
#include "pipeline/InputStabiliser.h"
#include "pipeline/MaskField.h"
#include "pipeline/MotionField.h"
#include "pipeline/TemporalRates.h"
#include "reference/ReferenceFieldPasses.h"

namespace pipetest {
namespace {

using fieldref::ReferencePhysics;
using fieldref::ReferenceSource;

enum class Scene { kStill, kMovingDisc, kMovingFigure, kEdges, kNoise };

struct SceneCase {
  const char* name;
  Scene scene;
  int width;
  int height;
};

float Soft(float signedDistance, float softness) {
  return std::clamp(0.5f - signedDistance / softness, 0.0f, 1.0f);
}

// Deterministic per texel and frame, in [0, 1).
float Noise(int x, int y, int frame) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(frame) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xffffu) / 65536.0f;
}

// Subject coverage (0..1) of a scene at a position in texels, for frame `frame`.
float Coverage(Scene scene, float x, float y, int w, int h, int frame) {
  const float s = float(std::min(w, h));
  switch (scene) {
    case Scene::kStill:
      return Soft(std::hypot(x - w * 0.5f, y - h * 0.5f) - s * 0.25f, 6.0f);
    case Scene::kMovingDisc:
      return Soft(std::hypot(x - (w * 0.3f + 3.0f * frame), y - h * 0.5f) - s * 0.2f, 6.0f);
    case Scene::kMovingFigure: {
      // A torso that drifts right and an arm that swings up.
      const float cx = w * 0.45f + 1.5f * frame;
      const float torso =
          Soft(std::max(std::fabs(x - cx) - s * 0.1f, std::fabs(y - h * 0.45f) - s * 0.25f), 4.0f);
      const float armY = h * 0.55f + 4.0f * frame;
      const float arm = Soft(
          std::max(std::fabs(x - (cx + s * 0.2f)) - s * 0.12f, std::fabs(y - armY) - s * 0.03f),
          3.0f);
      return std::max(torso, arm);
    }
    case Scene::kEdges:
      return Soft(x - (w * 0.4f + 2.0f * frame), 2.0f);
    case Scene::kNoise:
      return Noise(int(x), int(y), frame);
  }
  return 0.0f;
}

// A mask field as the mask pass leaves it: r hard mask, g soft mask, b wide blur (taken
// as the soft mask here), a premultiplied luma with texture inside the subject.
std::vector<float> MaskFieldFrame(Scene scene, int w, int h, int frame) {
  std::vector<float> texels(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float m = Coverage(scene, x + 0.5f, y + 0.5f, w, h, frame);
      const float luma = scene == Scene::kNoise
                             ? Noise(x + 7, y + 3, frame)
                             : 0.5f + 0.3f * std::sin(x * 0.35f) * std::sin(y * 0.27f);
      float* t = &texels[(size_t(y) * size_t(w) + size_t(x)) * 4];
      t[0] = m > 0.5f ? 1.0f : 0.0f;
      t[1] = m;
      t[2] = m;
      t[3] = luma * m;
    }
  }
  return texels;
}

void Upload(RenderTarget& target, int w, int h, const std::vector<float>& texels) {
  if (!target.Created()) {
    ASSERT_TRUE(target.Create(uint32_t(w), uint32_t(h), GL_RGBA32F));
  }
  ffglex::Scoped2DTextureBinding bind(target.TextureId());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, texels.data());
}

// ---- Physics.

// The half-float step of a channel at the largest magnitude it reaches in the reference
// (10 fraction bits), and no less than the smallest normal half float: each channel is
// held to its own resolution, so a displacement of hundredths is not measured in steps
// of the velocities' uv per second.
float ChannelStep(const std::vector<float>& reference, int channel) {
  float largest = 0.0f;
  for (size_t i = size_t(channel); i < reference.size(); i += 4)
    largest = std::max(largest, std::fabs(reference[i]));
  return std::max(largest / 1024.0f, 1.0f / 16384.0f);
}

// Largest difference of each channel, in steps of that channel (see ChannelStep).
std::array<float, 4> ChannelDifferencesInSteps(const std::vector<float>& a,
                                               const std::vector<float>& reference) {
  std::array<float, 4> worst = {0.0f, 0.0f, 0.0f, 0.0f};
  if (a.size() != reference.size()) return {INFINITY, INFINITY, INFINITY, INFINITY};
  for (int c = 0; c < 4; ++c) {
    const float step = ChannelStep(reference, c);
    for (size_t i = size_t(c); i < a.size(); i += 4)
      worst[size_t(c)] = std::max(worst[size_t(c)], std::fabs(a[i] - reference[i]) / step);
  }
  return worst;
}

float MaxAbs(const std::vector<float>& v, int channel) {
  float m = 0.0f;
  for (size_t i = size_t(channel); i < v.size(); i += 4) m = std::max(m, std::fabs(v[i]));
  return m;
}

// Half-float steps of each channel's own size (ChannelStep), body then spring; measured
// worst: body 1.8 3.9 2.0 3.3, spring 7.9 10.7 0.50 0.63.
constexpr std::array<float, 4> kBodySteps = {4.0f, 4.0f, 4.0f, 4.0f};
constexpr std::array<float, 4> kSpringSteps = {12.0f, 12.0f, 1.0f, 1.0f};
constexpr int kFrames = 7;

class PhysicsReferenceTest : public PipelineGLTest,
                             public ::testing::WithParamInterface<SceneCase> {
 protected:
  void TearDown() override {
    fresh_.Release();
    reference_.Release();
    field_.Release();
    quad_.Release();
  }
  BodyPhysics fresh_;
  ReferencePhysics reference_;
  RenderTarget field_;
  ScreenQuad quad_;
};

TEST_P(PhysicsReferenceTest, MatchesTheFullWindowProgram) {
  const SceneCase& c = GetParam();
  ASSERT_TRUE(quad_.Initialise());
  ASSERT_TRUE(fresh_.CompilePhysics(glsl::pipeline_passthrough_vert));
  ASSERT_TRUE(fresh_.CreateTargets(c.width, c.height, false));
  ASSERT_TRUE(reference_.Create(c.width, c.height));
  // body: velocity r g, displacement b a; spring: spring velocity r g, soft mask b, luma a.
  std::array<float, 4> worstBody = {0.0f, 0.0f, 0.0f, 0.0f};
  std::array<float, 4> worstSpring = {0.0f, 0.0f, 0.0f, 0.0f};
  float fastest = 0.0f;
  for (int frame = 0; frame < kFrames; ++frame) {
    Upload(field_, c.width, c.height, MaskFieldFrame(c.scene, c.width, c.height, frame));
    // A frame-rate change half-way, as a host's timing gives.
    const float dt = frame < 4 ? 1.0f / 60.0f : 1.0f / 30.0f;
    fresh_.Run(quad_, {field_.TextureId(), c.width, c.height, dt, 1.0f});
    reference_.Run(quad_, field_.TextureId(), c.width, c.height, dt, 1.0f);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<float> body = ReadTarget(fresh_.Current());
    const std::vector<float> bodyRef = ReadTarget(reference_.physTex[reference_.index]);
    const std::vector<float> spring = ReadTarget(fresh_.physVTex[fresh_.physIndex]);
    const std::vector<float> springRef = ReadTarget(reference_.physVTex[reference_.index]);
    const std::array<float, 4> b = ChannelDifferencesInSteps(body, bodyRef);
    const std::array<float, 4> v = ChannelDifferencesInSteps(spring, springRef);
    for (size_t k = 0; k < 4; ++k) {
      worstBody[k] = std::max(worstBody[k], b[k]);
      worstSpring[k] = std::max(worstSpring[k], v[k]);
    }
    fastest = std::max({fastest, MaxAbs(bodyRef, 0), MaxAbs(bodyRef, 1)});
  }
  const char* const kBody[4] = {"velocity x", "velocity y", "displacement x", "displacement y"};
  const char* const kSpring[4] = {"spring velocity x", "spring velocity y", "soft mask", "luma"};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_LE(worstBody[k], kBodySteps[k]) << kBody[k] << ", in half-float steps of its size";
    EXPECT_LE(worstSpring[k], kSpringSteps[k]) << kSpring[k] << ", in half-float steps of its size";
  }
  const float worst = std::max(*std::max_element(worstBody.begin(), worstBody.end()),
                               *std::max_element(worstSpring.begin(), worstSpring.end()));
  if (c.scene != Scene::kStill) {
    EXPECT_GT(fastest, 0.05f) << "the scene must move the body";
  }
  RecordProperty("max_difference_in_steps", std::to_string(worst));
}

const SceneCase kPhysicsScenes[] = {
    {"StillLandscape", Scene::kStill, 480, 270},
    {"MovingDiscLandscape", Scene::kMovingDisc, 480, 270},
    {"MovingFigureLandscape", Scene::kMovingFigure, 480, 270},
    {"EdgesLandscape", Scene::kEdges, 480, 270},
    {"NoiseLandscape", Scene::kNoise, 480, 270},
    {"MovingDiscPortrait", Scene::kMovingDisc, 480, 853},
    {"MovingFigurePortrait", Scene::kMovingFigure, 480, 853},
    {"NoisePortrait", Scene::kNoise, 480, 853},
};

INSTANTIATE_TEST_SUITE_P(Table, PhysicsReferenceTest, ::testing::ValuesIn(kPhysicsScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Reveal.

// Largest |a - b| of one channel.
float MaxChannelDifference(const std::vector<float>& a, const std::vector<float>& b, int channel) {
  float worst = 0.0f;
  for (size_t i = size_t(channel); i < a.size() && i < b.size(); i += 4)
    worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

// The reveal now stores its trail alone, in half floats, rounded at random to one of the
// two half floats around the exact value so that slow fades keep their rate; the old
// program writes its exact float trail and this frame's movement (g) to a float target
// of the test. Both start from the same stored trail. The fresh trail is within one
// half-float step of the old one (1/2048 below 1); the old program read its own texels
// through the filter at their centres, which left a few millionths of a neighbour
// (measured worst 2.4e-6). The bound is 1/1024. The count behind the movement is a sum
// of 0s and 1s either way; where this frame's movement makes the trail, one texel
// counted wrongly would move it by a tenth or more (smoothstep(2.5, 5, n) at n = 3, 4, 5
// is 0.104, 0.648, 1).
constexpr float kRevealTrailBound = 1.0f / 1024.0f;
// The old program's own output: exact trail (r) and movement (g).
constexpr GLenum kReferenceRevealFormat = GL_RG32F;

Picture ScenePicture(Scene scene, int w, int h, int frame) {
  Picture p = Picture::Solid(w, h, 0.0f, 0.0f, 0.0f, 0.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float m = Coverage(scene, x + 0.5f, y + 0.5f, w, h, frame);
      const float r = scene == Scene::kNoise ? Noise(x, y, frame + 11) : 0.8f;
      const float g = 0.4f + 0.3f * std::sin(x * 0.5f + frame);
      p.Rect(x, y, x + 1, y + 1, r, g, 0.3f, m);
    }
  }
  return p;
}

class RevealReferenceTest : public PipelineGLTest, public ::testing::WithParamInterface<SceneCase> {
 protected:
  void TearDown() override {
    stab_.Release();
    reference_.FreeGLResources();
    out_.Release();
    quad_.Release();
  }
  InputStabiliser stab_;
  ShaderProgram reference_;
  RenderTarget out_;
  ScreenQuad quad_;
};

TEST_P(RevealReferenceTest, MatchesTheRepeatedChangeTest) {
  const SceneCase& c = GetParam();
  ASSERT_TRUE(quad_.Initialise());
  ASSERT_TRUE(stab_.CompileStabiliser(glsl::pipeline_passthrough_vert));
  const std::string source = ReferenceSource("reveal_reference.frag.glsl");
  ASSERT_TRUE(reference_.Compile(glsl::pipeline_passthrough_vert, source.c_str()));
  ASSERT_TRUE(out_.Create(uint32_t(c.width), uint32_t(c.height), kReferenceRevealFormat));
  InputStabiliser::Inputs in{};
  in.scale = 1.0f;
  in.workWidth = in.workHeight = 4096;
  in.dt = 1.0f / 60.0f;
  in.scopePerson = true;
  in.edgeSmooth = 0.8f;
  in.revealRequested = true;
  in.motionSens = 0.6f;
  in.motionDecay = 0.92f;
  float worstTrail = 0.0f;
  float moved = 0.0f;
  for (int frame = 0; frame < 8; ++frame) {
    auto input = UploadRGBA8(ScenePicture(c.scene, c.width, c.height, frame));
    ASSERT_TRUE(input);
    in.hostTexture = input->id();
    in.hardwareWidth = input->hardwareWidth();
    in.hardwareHeight = input->hardwareHeight();
    stab_.Run(quad_, glsl::pipeline_passthrough_vert, in);
    ASSERT_NE(stab_.CurrentReveal(), 0u);
    {
      // The same frame through the old program: the trail it started from is the other
      // target of the pair, which this frame did not write.
      FullscreenPass pass(&out_, reference_);
      pass.BindTexture(0, "curTex", stab_.stabTex[stab_.stabIndex].TextureId());
      pass.BindTexture(1, "prevTex", stab_.stabTex[1 - stab_.stabIndex].TextureId());
      pass.BindTexture(2, "histTex", stab_.revealTex[1 - stab_.revealIndex].TextureId());
      reference_.Set("texel", 1.0f / float(c.width), 1.0f / float(c.height));
      reference_.Set("thr", 0.14f - 0.11f * in.motionSens);
      reference_.Set("decay", DecayPerFrame(in.motionDecay, in.dt));
      // Both warm-up counters started at 2 with this stabiliser.
      reference_.Set("warm", frame >= 2 ? 1.0f : 0.0f);
      pass.Draw(quad_);
    }
    const std::vector<float> fresh = ReadTarget(stab_.revealTex[stab_.revealIndex]);
    const std::vector<float> old = ReadTarget(out_);
    worstTrail = std::max(worstTrail, MaxChannelDifference(fresh, old, 0));
    moved = std::max(moved, MaxAbs(old, 1));
  }
  EXPECT_LE(worstTrail, kRevealTrailBound);
  RecordProperty("max_trail_difference", std::to_string(worstTrail));
  if (c.scene != Scene::kStill) {
    EXPECT_EQ(moved, 1.0f) << "the scene must reveal movement";
  }
}

const SceneCase kRevealScenes[] = {
    {"StillLandscape", Scene::kStill, 96, 54},
    {"MovingDiscLandscape", Scene::kMovingDisc, 96, 54},
    {"MovingFigureLandscape", Scene::kMovingFigure, 96, 54},
    {"EdgesLandscape", Scene::kEdges, 96, 54},
    {"NoiseLandscape", Scene::kNoise, 96, 54},
    {"MovingDiscPortrait", Scene::kMovingDisc, 54, 96},
    {"MovingFigurePortrait", Scene::kMovingFigure, 54, 96},
    {"NoisePortrait", Scene::kNoise, 54, 96},
};

INSTANTIATE_TEST_SUITE_P(Table, RevealReferenceTest, ::testing::ValuesIn(kRevealScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Mask and motion fields.

// The old passes read their own texels through the filter at the texel's centre. The
// filter's weights come from the interpolated coordinate, which the rasteriser carries
// in fixed point: on llvmpipe such a read took up to 1/1024 of a neighbour (measured:
// a texel of 1 beside 0 read as 0.99902). The mask chain makes three such reads in
// series (the centre of each blur pass and the smoothing) and stores three half floats
// (half a step each, 1/2048 below 1): 3/1024 + 1.5/1024, so the bound is 5/1024. The
// unfiltered reads are the exact ones. Measured worst: 4.1/1024 (hard mask, noise),
// 1.2/1024 on the blurred masks, motion within 1/1024.
constexpr float kFieldBound = 5.0f / 1024.0f;

class MaskMotionReferenceTest : public PipelineGLTest,
                                public ::testing::WithParamInterface<SceneCase> {
 protected:
  void TearDown() override {
    maskAlone_.Release();
    maskWithMotion_.Release();
    motion_.Release();
    maskReference_.Release();
    motionReference_.Release();
    quad_.Release();
  }
  // The two ways a frame makes the mask field: its own pass (no motion field), or the
  // motion pass making the raw mask beside the trail.
  MaskField maskAlone_;
  MaskField maskWithMotion_;
  MotionField motion_;
  fieldref::ReferenceMaskField maskReference_;
  fieldref::ReferenceMotionField motionReference_;
  ScreenQuad quad_;
};

// The input is twice the field's size, as the frame driver's field is smaller than the
// picture; edge smoothing and a fading trail carry every difference into later frames.
TEST_P(MaskMotionReferenceTest, MatchesTheSeparateFilteredPasses) {
  const SceneCase& c = GetParam();
  const char* vertex = glsl::pipeline_passthrough_vert;
  ASSERT_TRUE(quad_.Initialise());
  for (MaskField* mask : {&maskAlone_, &maskWithMotion_}) {
    ASSERT_TRUE(mask->CompileMask(vertex) && mask->CompileBlur(vertex) &&
                mask->CompileSmooth(vertex) && mask->CreateTargets(c.width, c.height));
  }
  ASSERT_TRUE(motion_.Compile(vertex) &&
              motion_.CreateTargets(c.width, c.height, maskWithMotion_.maskWork[0].TextureId()));
  ASSERT_TRUE(maskReference_.Create(c.width, c.height));
  ASSERT_TRUE(motionReference_.Create(c.width, c.height));
  // Luma keying in the landscape cases, alpha in the portrait ones.
  SubjectKey key;
  key.mode = c.width > c.height ? MaskMode::kLumaKey : MaskMode::kAlpha;
  key.level = 0.5f;
  float worstMask[4] = {0, 0, 0, 0};
  float worstMotion = 0.0f;
  float softened = 0.0f;
  float trail = 0.0f;
  for (int frame = 0; frame < 8; ++frame) {
    auto input = UploadRGBA8(ScenePicture(c.scene, 2 * c.width, 2 * c.height, frame));
    ASSERT_TRUE(input);
    const float maxUV[2] = {float(input->width()) / float(input->hardwareWidth()),
                            float(input->height()) / float(input->hardwareHeight())};
    const MaskField::Inputs maskIn{input->id(), {maxUV[0], maxUV[1]}, c.width, c.height, key,
                                   0.25f};
    const MotionField::Inputs motionIn{input->id(), {maxUV[0], maxUV[1]}, c.width, c.height, 0.6f,
                                       0.92f,       1.0f / 60.0f,         key};
    maskAlone_.Run(quad_, maskIn);
    motion_.Run(quad_, motionIn);
    maskWithMotion_.RunBlurs(quad_, maskIn);
    maskReference_.Run(quad_, maskIn);
    motionReference_.Run(quad_, motionIn);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const std::vector<float> fieldRef = ReadTarget(maskReference_.field.Current());
    for (const MaskField* mask : {&maskAlone_, &maskWithMotion_}) {
      const std::vector<float> field = ReadTarget(mask->Current());
      for (int ch = 0; ch < 4; ++ch)
        worstMask[ch] = std::max(worstMask[ch], MaxChannelDifference(field, fieldRef, ch));
    }
    // The soft mask must differ from the hard one: the blur has something to do.
    for (size_t i = 0; i < fieldRef.size(); i += 4)
      softened = std::max(softened, std::fabs(fieldRef[i + 1] - fieldRef[i]));

    const std::vector<float> moved = ReadTarget(motion_.Current());
    const std::vector<float> movedRef = ReadTarget(motionReference_.Current());
    worstMotion = std::max(worstMotion, MaxDifference(moved, movedRef));
    trail = std::max(trail, MaxAbs(movedRef, 0));
  }
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_LE(worstMask[ch], kFieldBound) << "mask field channel " << ch;
    RecordProperty("mask_max_difference_" + std::to_string(ch), std::to_string(worstMask[ch]));
  }
  EXPECT_LE(worstMotion, kFieldBound) << "motion field";
  RecordProperty("motion_max_difference", std::to_string(worstMotion));
  EXPECT_GT(softened, 0.2f) << "the scene must have edges for the blur to soften";
  if (c.scene != Scene::kStill) {
    EXPECT_GT(trail, 0.5f) << "the scene must leave a motion trail";
  }
}

const SceneCase kMaskMotionScenes[] = {
    {"StillLandscape", Scene::kStill, 160, 90},
    {"MovingDiscLandscape", Scene::kMovingDisc, 160, 90},
    {"MovingFigureLandscape", Scene::kMovingFigure, 160, 90},
    {"EdgesLandscape", Scene::kEdges, 160, 90},
    {"NoiseLandscape", Scene::kNoise, 160, 90},
    {"MovingDiscPortrait", Scene::kMovingDisc, 90, 160},
    {"MovingFigurePortrait", Scene::kMovingFigure, 90, 160},
    {"NoisePortrait", Scene::kNoise, 90, 160},
};

INSTANTIATE_TEST_SUITE_P(Table, MaskMotionReferenceTest, ::testing::ValuesIn(kMaskMotionScenes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
