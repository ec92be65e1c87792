// The frame driver's wiring inside the framework: where the main pass draws on each
// route and what it has bound when an effect's hooks run, the time step taken from the
// host's time, the bar counter, and fresh fields after the host reports a new aspect.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EntryCall.h"
#include "PipelineSupport.h"
#include "host/GLLoader.h"

namespace pipetest {
namespace {

// Records what the framework has set up when each hook runs.
class HookProbe : public TesselProbe {
 public:
  // Reads the live GL state, not the framework's own variables, so the test sees what a draw at
  // this point would use.
  void OnFieldsReady() override {
    ++fieldsReady;
    glGetIntegerv(GL_VIEWPORT, viewportAtFields.data());
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebufferAtFields);
  }
  void OnBeforeMainDraw() override {
    ++beforeMain;
    glGetIntegerv(GL_CURRENT_PROGRAM, &programAtMain);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebufferAtMain);
    glGetIntegerv(GL_VIEWPORT, viewportAtMain.data());
    // The texture binding can be queried only for the active unit, so unit 0 is made active for
    // the query and the previous unit is put back before the draw goes on.
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &inputAtMain);
    glActiveTexture(GLenum(unit));
    // Zero matches no expected resolution, so a program without this uniform fails the comparison.
    GLfloat resolution[2] = {0, 0};
    glGetUniformfv(MainProgram(), glGetUniformLocation(MainProgram(), "resolution"), resolution);
    resolutionAtMain = {resolution[0], resolution[1]};
  }
  void OnAfterMainDraw() override { ++afterMain; }

  int fieldsReady = 0, beforeMain = 0, afterMain = 0;
  std::array<GLint, 4> viewportAtFields{}, viewportAtMain{};
  GLint framebufferAtFields = 0, framebufferAtMain = 0, programAtMain = 0, inputAtMain = 0;
  std::array<float, 2> resolutionAtMain{};
};

// The frame buffer the main pass draws into: the host's own, the reduced target of the scaled
// route, or the source target of the debris pass.
enum class Target { kHost, kScaled, kDebris };

struct RouteCase {
  const char* name;
  Settings settings;
  Target target;
  std::array<int, 4> mainViewport;
  std::array<float, 2> resolution;
  // Whether texture unit 0 must hold the stabiliser's current texture instead of the host's input.
  bool stabilisedInput;
};

// PipelineGLTest already brings the gtest base class, so the parameter comes through
// WithParamInterface; TestWithParam would add a second testing::Test base.
class MainPassRouteTest : public PipelineGLTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(MainPassRouteTest, DrawsIntoTheRouteTarget) {
  const RouteCase& c = GetParam();
  // The host reported twice the GL viewport: the frame is drawn at the GL viewport, and
  // "resolution" tells a direct-route pass that size.
  auto owned = std::make_unique<HookProbe>();
  // Taken before ownership moves into the effect; the reference is good for as long as the effect
  // lives.
  HookProbe& probe = *owned;
  DirectEffect effect(ffgl::Viewport{0, 0, 128, 72}, std::move(owned));
  ASSERT_TRUE(effect.ready());
  effect.Apply(With(Stateless(), c.settings));
  Picture picture = Picture::Solid(64, 36, 0.3f, 0.3f, 0.3f, 1.0f);
  auto input = UploadRGBA8(picture);
  std::string error;
  auto host = hostkit::OutputTarget::Create(64, 36, &error);
  ASSERT_TRUE(input && host) << error;
  // Two frames, so the counts also catch a hook that runs on the first frame only. The probe
  // overwrites its readings each time, so the checks after the loop describe the second frame.
  for (int frame = 1; frame <= 2; ++frame) {
    ASSERT_EQ(effect.Frame(*input, *host, 1.0 + frame / 60.0), FF_SUCCESS);
    EXPECT_EQ(probe.fieldsReady, frame);
    EXPECT_EQ(probe.beforeMain, frame);
    EXPECT_EQ(probe.afterMain, frame);
  }
  // The fields are done and the host's frame buffer and viewport are back.
  EXPECT_EQ(probe.viewportAtFields, (std::array<GLint, 4>{0, 0, 64, 36}));
  EXPECT_EQ(probe.framebufferAtFields, GLint(host->fbo()));

  EXPECT_EQ(probe.programAtMain, GLint(probe.MainProgram()));
  EXPECT_EQ(probe.viewportAtMain, c.mainViewport);
  EXPECT_EQ(probe.resolutionAtMain, c.resolution);
  GLint expectedTarget = GLint(host->fbo());
  if (c.target == Target::kScaled) {
    // ASSERT comes first because the next line dereferences the target; a route that was not taken
    // then ends the test instead of crashing it.
    ASSERT_NE(probe.Output().scaledTarget, nullptr);
    expectedTarget = GLint(probe.Output().scaledTarget->resource.FramebufferId());
  } else if (c.target == Target::kDebris) {
    ASSERT_NE(probe.Debris().SourceTarget(), nullptr) << "the debris route was not taken";
    expectedTarget = GLint(probe.Debris().SourceTarget()->FramebufferId());
  }
  // Off the scaled route there is no reduced target, so no blit can have run.
  if (c.target != Target::kScaled) {
    EXPECT_EQ(probe.Output().scaledTarget, nullptr);
    EXPECT_EQ(probe.Output().scaledSize[0], 0);
    EXPECT_EQ(probe.Output().scaledSize[1], 0);
  }
  EXPECT_EQ(probe.framebufferAtMain, expectedTarget);
  const InputStabiliser& stab = probe.Stabiliser();
  // stabIndex is read after the last frame, so it must still name the texture that frame drew
  // with.
  const GLint expectedInput =
      c.stabilisedInput ? GLint(stab.stabTex[stab.stabIndex].TextureId()) : GLint(input->id());
  EXPECT_EQ(probe.inputAtMain, expectedInput);
}

// The GL viewport is 64 by 36, so half scale gives 32 by 18 and 0.75 gives 48 by 27. In the last
// case the main pass draws at 32 by 18 straight into the debris source, and the scaled route's
// target must stay unmade.
INSTANTIATE_TEST_SUITE_P(
    Routes, MainPassRouteTest,
    ::testing::Values(RouteCase{"Direct", {}, Target::kHost, {0, 0, 64, 36}, {64, 36}, false},
                      RouteCase{"DirectStabilised",
                                {{kEdgeSmooth, 0.8f}},
                                Target::kHost,
                                {0, 0, 64, 36},
                                {64, 36},
                                true},
                      RouteCase{"Scaled50",
                                {{kRenderScale, kScale50}},
                                Target::kScaled,
                                {0, 0, 32, 18},
                                {32, 18},
                                false},
                      RouteCase{"Scaled75Stabilised",
                                {{kRenderScale, kScale75}, {kEdgeSmooth, 0.8f}},
                                Target::kScaled,
                                {0, 0, 48, 27},
                                {48, 27},
                                true},
                      RouteCase{"DebrisFull",
                                {{kMaterial, 1.0f}, {kDebris, 1.0f}},
                                Target::kDebris,
                                {0, 0, 64, 36},
                                {64, 36},
                                false},
                      RouteCase{"DebrisNoBlitWhenScaled",
                                {{kMaterial, 2.0f}, {kDebris, 1.0f}, {kRenderScale, kScale50}},
                                Target::kDebris,
                                {0, 0, 32, 18},
                                {32, 18},
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

class FrameDriverTest : public PipelineGLTest {
 protected:
  void SetUp() override {
    PipelineGLTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only; without this check the GL
    // calls below would run after a failed setup.
    if (HasFatalFailure()) return;
    std::string error;
    host_ = hostkit::OutputTarget::Create(32, 16, &error);
    ASSERT_TRUE(host_) << error;
    input_ = UploadRGBA8(Picture::Solid(32, 16, 0.5f, 0.4f, 0.3f, 1.0f));
    ASSERT_TRUE(input_);
  }
  std::unique_ptr<hostkit::OutputTarget> host_;
  std::unique_ptr<hostkit::InputTexture> input_;
};

// The steps build on each other: after the jump back to 5.0 the last frame time must be 5.0 too,
// or the closing step would be negative and give 1/60 s instead of 1/30 s.
TEST_F(FrameDriverTest, TimeStepFollowsTheHostTime) {
  DirectEffect effect(ffgl::Viewport{0, 0, 240, 16});
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  struct Step {
    double time;
    float dt;
  };
  const Step steps[] = {{5.0, 1.0f / 60.0f},     // first frame
                        {5.5, 1.0f / 15.0f},     // a long gap
                        {5.501, 1.0f / 240.0f},  // a very short one
                        {5.0, 1.0f / 60.0f},     // the host went back
                        {5.0 + 1.0 / 30.0, 1.0f / 30.0f}};
  for (const Step& s : steps) {
    ASSERT_EQ(effect.Frame(*input_, *host_, s.time), FF_SUCCESS);
    EXPECT_NEAR(effect.fx().FrameDt(), s.dt, 1e-6f) << "at " << s.time;
    EXPECT_EQ(effect.fx().LastFrameTime(), s.time);
  }
}

TEST_F(FrameDriverTest, BarCounterFollowsTheBarPhase) {
  DirectEffect effect(ffgl::Viewport{0, 0, 240, 16});
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  // Only the fall from 0.9 to 0.1 is more than half a bar; 0.1 to 0.0 is a small drop that leaves
  // the count at 1.
  const float phases[] = {0.3f, 0.9f, 0.1f, 0.0f, 0.6f};
  const float bars[] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 5; ++i) {
    effect.fx().SetBeatInfo(128.0f, phases[i]);
    ASSERT_EQ(effect.Frame(*input_, *host_, 1.0 + i / 60.0), FF_SUCCESS);
    EXPECT_EQ(effect.fx().BarCount(), bars[i]) << "frame " << i;
  }
}

// An effect of the family that reads "beatClock" (Tessel does not, so its compiler
// drops the uniform): the main pass sends bars elapsed plus the bar phase.
class BeatEffect : public FXBase {
 public:
  // The output has to depend on the uniform, or the compiler could remove it. The factor 0.125
  // keeps fract from wrapping for clocks below 8, so the red channel shows the clock directly.
  BeatEffect() {
    SetupEffect("void main() { fragColor = vec4(fract(beatClock * 0.125), 0.0, 0.0, 1.0); }", 0, 0,
                0);
  }
  // As the program the main pass drew with holds it.
  float BeatClock() const {
    const GLuint program = MainPassProgram().ProgramId();
    // NAN stays when the program has no such uniform, and a comparison with NaN fails, so a
    // missing uniform cannot pass as 0.
    GLfloat value = NAN;
    const GLint location = glGetUniformLocation(program, "beatClock");
    if (location >= 0) glGetUniformfv(program, location, &value);
    return value;
  }
};

TEST_F(FrameDriverTest, BeatClockIsBarsPlusPhase) {
  ASSERT_TRUE(EnsureGLLoader());
  BeatEffect effect;
  const ffgl::Viewport viewport{0, 0, 32, 16};
  ASSERT_EQ(noxtest::AsEntryCall([&] { return effect.InitGL(&viewport); }), FF_SUCCESS);
  const float phases[] = {0.3f, 0.9f, 0.1f, 0.0f, 0.6f, 0.05f};
  // The last phase falls from 0.6 to 0.05, by 0.55, which is just over half and adds the second
  // bar.
  const float bars[] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f};
  // inputs points to desc and data points to inputs, so all three have to live through the whole
  // loop.
  ffgl::TextureDesc desc = input_->Desc();
  ffgl::TextureDesc* inputs[1] = {&desc};
  const ffgl::ProcessOpenGLData data{1, inputs, host_->fbo()};
  for (int i = 0; i < 6; ++i) {
    effect.SetBeatInfo(128.0f, phases[i]);
    effect.SetTime(1.0 + i / 60.0);
    host_->Bind();
    ASSERT_EQ(noxtest::AsEntryCall([&] { return effect.ProcessOpenGL(&data); }), FF_SUCCESS);
    EXPECT_FLOAT_EQ(effect.BeatClock(), bars[i] + phases[i]) << "frame " << i;
  }
  const std::vector<uint8_t> out = host_->ReadRGBA8();
  // The last frame has two bars and phase 0.05: 2.05 * 0.125 = 0.25625, or about 65 in a byte.
  // This checks the drawn pixel, not just the stored uniform.
  EXPECT_NEAR(noxtest::PixelAt(out, 32, 16, 8)[0], 255.0f * (2.05f * 0.125f), 1.5f)
      << "the effect saw the value";
  EXPECT_EQ(noxtest::AsEntryCall([&] { return effect.DeInitGL(); }), FF_SUCCESS);
}

TEST_F(FrameDriverTest, NewAspectStartsFreshFields) {
  DirectEffect effect(ffgl::Viewport{0, 0, 240, 16});
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  double t = 1.0;
  // Three frames outlast the warm-up of two, so the counters below have reached 0. t ends one step
  // past the last frame, ready for the frame after the resize.
  for (int i = 0; i < 3; ++i, t += 1.0 / 30.0)
    ASSERT_EQ(effect.Frame(*input_, *host_, t), FF_SUCCESS);
  TesselProbe& fx = effect.fx();
  // 480 * 16 / 240 = 32; the taller viewport below gives 480 * 24 / 240 = 48.
  EXPECT_EQ(fx.FieldHeightValue(), 32);
  EXPECT_EQ(fx.Mask().fieldWarmup, 0);
  EXPECT_EQ(fx.Motion().motionWarmup, 0);
  EXPECT_EQ(fx.Physics().physWarmup, 0);
  EXPECT_NEAR(fx.FrameDt(), 1.0f / 30.0f, 1e-6f);

  const ffgl::Viewport taller{0, 0, 240, 24};
  ASSERT_EQ(fx.Resize(&taller), FF_SUCCESS);
  ASSERT_EQ(effect.Frame(*input_, *host_, t), FF_SUCCESS);
  EXPECT_EQ(fx.FieldHeightValue(), 48);
  EXPECT_EQ(fx.Mask().Current().Height(), 48u);
  EXPECT_EQ(fx.Motion().Current().Height(), 48u);
  EXPECT_EQ(fx.Physics().Current().Height(), 48u);
  // One frame into a new warm-up of two, and a first time step again.
  EXPECT_EQ(fx.Mask().fieldWarmup, 1);
  EXPECT_EQ(fx.Motion().motionWarmup, 1);
  EXPECT_EQ(fx.Physics().physWarmup, 1);
  // The host time moved on by 1/30 s as before, so 1/60 s here shows that the resize also dropped
  // the last frame time.
  EXPECT_NEAR(fx.FrameDt(), 1.0f / 60.0f, 1e-6f);
  // The physics pair starts from zero: during warm-up nothing moves.
  for (float v : ReadTarget(fx.Physics().Current())) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace pipetest
