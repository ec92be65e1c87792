/*
 * Paints synthetic pictures, uploads them as textures, runs the effect on them one frame at a time
 * and reads the results back as floats. The effect is either an object built here or an instance
 * of the plug-in; both take their settings before the frame that should show them. The fixtures'
 * SetUp first makes the GL context ready, then builds the long-lived keepers, so a test body
 * starts with both in place. Helpers that create something record a failure and return null
 * instead of ending the test.
 */
#include "PipelineSupport.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "EntryCall.h"
#include "PixelChecks.h"
#include "TestContext.h"
#include "host/GLLoader.h"

namespace pipetest {
namespace {

// Host-clock mode makes "time" follow the host time the tests pass, both in the
// plug-in file and in the objects built here. It is read once per process at the
// first frame, so it is set before any test runs.
const bool kHostClock = [] {
  // The last argument overwrites a value inherited from the shell, so the clock mode doesn't
  // depend on who starts the tests.
  setenv("FX_DEMO_CLOCK", "1", 1);
  return true;
}();

// The argument order matters for NaN: std::max returns its first argument when the comparison is
// false, so NaN becomes 0 and lround never sees it.
float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

}  // namespace

Settings Stateless() {
  // Parameters not listed here, such as kMix or kMotionSens, keep whatever value the effect
  // already has.
  return {{kMotionMode, 0.0f},    {kStudio3D, 0.0f},         {kMaterial, 0.0f},
          {kEdgeSmooth, 0.0f},    {kInertia, 0.0f},          {kRenderScale, kScaleFull},
          {kScope, kScopePerson}, {kMaskSource, kMaskAlpha}, {kVolume3D, 0.0f}};
}

// Duplicates stay in the list. With(Stateless(), {{kInertia, 1.0f}}) sets inertia to 0 and then to
// 1, which works because Apply and ApplySettings go through the list in order.
Settings With(Settings base, const Settings& extra) {
  base.insert(base.end(), extra.begin(), extra.end());
  return base;
}

Picture Picture::Solid(int width, int height, float r, float g, float b, float a) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    // Straight 0.8 at coverage 0.5 is stored as 0.4.
    p.rgba[i] = r * a;
    p.rgba[i + 1] = g * a;
    p.rgba[i + 2] = b * a;
    p.rgba[i + 3] = a;
  }
  return p;
}

void Picture::Disc(float cx, float cy, float radius, float r, float g, float b, float a) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Distances are taken from texel centres. With cx = 200 and radius 20, the rows next to the
      // centre fill x = 180 to 219: 219.5 is 19.5 away, 220.5 is 20.5 away.
      const float dx = float(x) + 0.5f - cx;
      const float dy = float(y) + 0.5f - cy;
      if (dx * dx + dy * dy > radius * radius) continue;
      float* t = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      // Replaces the texel, alpha included; a translucent disc is not blended with what lies
      // below.
      t[0] = r * a;
      t[1] = g * a;
      t[2] = b * a;
      t[3] = a;
    }
  }
}

void Picture::Rect(int x0, int y0, int x1, int y1, float r, float g, float b, float a) {
  // The bounds are clipped to the picture, so a rectangle partly outside paints its visible part,
  // and an empty or reversed one paints nothing.
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
      float* t = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      t[0] = r * a;
      t[1] = g * a;
      t[2] = b * a;
      t[3] = a;
    }
  }
}

std::array<float, 4> Picture::At(int x, int y) const {
  const float* t = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  return {t[0], t[1], t[2], t[3]};
}

std::vector<uint8_t> Picture::ToRGBA8() const {
  std::vector<uint8_t> out(rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // Alpha is rounded first because it caps the colours. Red 0.8 with alpha 0.5 gives 204 and
    // 128, and red is stored as 128.
    const long a = std::lround(Clamp01(rgba[i + 3]) * 255.0f);
    out[i + 3] = static_cast<uint8_t>(a);
    for (int c = 0; c < 3; ++c) {
      const long v = std::lround(Clamp01(rgba[i + size_t(c)]) * 255.0f);
      out[i + size_t(c)] = static_cast<uint8_t>(std::min(v, a));
    }
  }
  return out;
}

std::unique_ptr<hostkit::InputTexture> UploadRGBA8(const Picture& picture) {
  std::string error;
  const std::vector<uint8_t> bytes = picture.ToRGBA8();
  auto texture = hostkit::InputTexture::FromRGBA8(uint32_t(picture.width), uint32_t(picture.height),
                                                  bytes.data(), &error);
  EXPECT_TRUE(texture) << error;
  return texture;
}

std::unique_ptr<hostkit::InputTexture> UploadFloat(const Picture& picture) {
  std::string error;
  auto texture = hostkit::InputTexture::FromFloat(uint32_t(picture.width), uint32_t(picture.height),
                                                  picture.rgba.data(),
                                                  hostkit::TextureFormat::kRGBA32F, &error);
  EXPECT_TRUE(texture) << error;
  return texture;
}

float TesselProbe::MainUniform(const char* name) const {
  const GLuint program = MainProgram();
  // NAN equals nothing, so a test comparing the result fails when there is no program or the
  // uniform isn't active in it.
  if (program == 0) return NAN;
  const GLint location = glGetUniformLocation(program, name);
  if (location < 0) return NAN;
  GLfloat value = NAN;
  glGetUniformfv(program, location, &value);
  return value;
}

DirectEffect::DirectEffect(const ffgl::Viewport& reported, std::unique_ptr<TesselProbe> fx)
    : fx_(std::move(fx)) {
  // An early return leaves ready_ false; callers check ready() before they run frames.
  if (!EnsureGLLoader()) return;
  // What the entry does after creating an instance: every parameter through the
  // host-facing setter, then GL set-up.
  for (uint32_t i = 0; i < fx_->Params().size(); ++i)
    fx_->SetFloatParameter(i, fx_->GetFloatParameter(i));
  ready_ = noxtest::AsEntryCall([&] { return fx_->InitGL(&reported); }) == FF_SUCCESS;
}

DirectEffect::~DirectEffect() {
  // DeInitGL pairs only with an InitGL that succeeded.
  if (ready_) noxtest::AsEntryCall([&] { return fx_->DeInitGL(); });
}

void DirectEffect::Apply(const Settings& settings) {
  for (const ParamValue& p : settings) Set(p.index, p.value);
}

void DirectEffect::Set(Param index, float value) {
  EXPECT_EQ(fx_->SetFloatParameter(index, value), FF_SUCCESS) << "parameter " << index;
}

FFResult DirectEffect::Frame(const hostkit::InputTexture& input, const hostkit::OutputTarget& host,
                             double seconds, const std::array<int, 4>* viewport) {
  ffgl::TextureDesc desc = input.Desc();
  ffgl::TextureDesc* inputs[1] = {&desc};
  ffgl::ProcessOpenGLData data{1, inputs, host.fbo()};
  host.Bind();
  // Must follow Bind, which sets a viewport covering the target and would replace this one.
  if (viewport) glViewport((*viewport)[0], (*viewport)[1], (*viewport)[2], (*viewport)[3]);
  // The time has to be set before the frame is processed, or the frame would run with the previous
  // one.
  fx_->SetTime(seconds);
  return noxtest::AsEntryCall([&] { return fx_->ProcessOpenGL(&data); });
}

std::vector<float> ReadTarget(const RenderTarget& target) {
  return noxtest::ReadTextureRGBA32F(target.TextureId(), int(target.Width()), int(target.Height()));
}

namespace {

// Frames that use every lazily compiled program: the scaled route with the reveal,
// then the debris route. `frame` runs one frame with the given settings.
template <typename FrameFn>
bool WarmAllPrograms(FrameFn frame) {
  // Settings accumulate on the keeper: the second frame changes only what it lists, so kMotionMode
  // is still 1 there. A failed first frame skips the second.
  return frame(Settings{{kRenderScale, kScale50}, {kMotionMode, 1.0f}}) &&
         frame(Settings{{kRenderScale, kScaleFull}, {kMaterial, 1.0f}, {kDebris, 1.0f}});
}

// An instance that lives for the whole test program keeps every program in the shared
// program cache, as a host with one more instance open would; the instances the tests
// create then find them there instead of compiling them again. Never destroyed: it
// would need the GL context at exit.
bool KeepProgramsDirect() {
  // Kept alive for the whole run on purpose; statics keep them reachable for the leak check.
  static const bool kept = [] {
    static auto* keeper = new DirectEffect(ffgl::Viewport{0, 0, 50, 30});
    // The result is a static, so a failure here is not retried: each later SetUp in the process
    // fails its assertion too.
    if (!keeper->ready()) return false;
    std::string error;
    static auto* host = hostkit::OutputTarget::Create(50, 30, &error).release();
    static auto* input = UploadRGBA8(Picture::Solid(50, 30, 0.5f, 0.5f, 0.5f, 1.0f)).release();
    if (!host || !input) return false;
    double t = 1.0;
    return WarmAllPrograms([&](const Settings& settings) {
      keeper->Apply(settings);
      // The clock advances before each call, giving 1.02 and then 1.04, so the two frames never
      // share a time.
      return keeper->Frame(*input, *host, t += 0.02) == FF_SUCCESS;
    });
  }();
  return kept;
}

bool KeepProgramsInPlugin(const std::shared_ptr<hostkit::PluginLibrary>& plugin) {
  // Runs on the first call only; the plug-in passed by later calls is not looked at.
  static const bool kept = [&plugin] {
    std::string error;
    static auto* keeper =
        hostkit::PluginInstance::Create(plugin, ffgl::Viewport{0, 0, 50, 30}, &error).release();
    if (!keeper) return false;
    static auto* host = hostkit::OutputTarget::Create(50, 30, &error).release();
    static auto* input = UploadRGBA8(Picture::Solid(50, 30, 0.5f, 0.5f, 0.5f, 1.0f)).release();
    if (!host || !input) return false;
    return WarmAllPrograms([&](const Settings& settings) {
      ApplySettings(*keeper, settings);
      // DirectEffect::Frame binds the target itself; with a plug-in instance the caller does it.
      host->Bind();
      return keeper->ProcessFrame(input->Desc(), host->fbo()).ok();
    });
  }();
  return kept;
}

}  // namespace

void PipelineGLTest::SetUp() {
  // A namespace-scope constant is zero until its initialiser has run, so true here means the
  // environment variable was set.
  ASSERT_TRUE(kHostClock);
  noxtest::GLTest::SetUp();
  // A fatal assertion in the base SetUp only returns from that function. Without this check the
  // keeper would be built with no usable context.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(KeepProgramsDirect());
}

void PluginPipelineTest::SetUp() {
  PipelineGLTest::SetUp();
  if (HasFatalFailure()) return;
  std::string error;
  plugin_ = noxtest::SharedPlugin(&error);
  ASSERT_TRUE(plugin_) << error;
  ASSERT_TRUE(KeepProgramsInPlugin(plugin_));
}

std::unique_ptr<hostkit::PluginInstance> PluginPipelineTest::Instance(uint32_t width,
                                                                      uint32_t height,
                                                                      const Settings& settings) {
  std::string error;
  auto instance =
      hostkit::PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, width, height}, &error);
  EXPECT_TRUE(instance) << error;
  // Creation may have failed, which the line above records without stopping.
  if (instance) ApplySettings(*instance, settings);
  return instance;
}

void ApplySettings(hostkit::PluginInstance& instance, const Settings& settings) {
  for (const ParamValue& p : settings) {
    const hostkit::Status status = instance.SetParameter(p.index, p.value);
    // A rejected value is reported and the remaining settings are still applied.
    EXPECT_TRUE(status.ok()) << status.message();
  }
}

float MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  // Pictures of different sizes give infinity, so a check against a finite tolerance fails.
  if (a.size() != b.size()) return INFINITY;
  float worst = 0.0f;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

}  // namespace pipetest
