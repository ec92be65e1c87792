// Shared pieces of the frame-pipeline tests: synthetic pictures, the parameter
// indices a host uses, a Tessel object driven directly (for checks of one pass or of
// the framework's own state) and a plug-in instance driven through plugMain (for
// what the host sees).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FFGLTypes.h"
#include "GLTest.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PixelChecks.h"
#include "PluginInstance.h"
#include "effects/tessel/ZURO_Tessel.h"

namespace pipetest {

// Host parameter indices of the Tessel plug-in.
enum Param : uint32_t {
  kSize = 0,
  kDepth = 1,
  kSplit = 2,
  kShift = 3,
  kZoom = 4,
  kRate = 5,
  kBorder = 6,
  kVolume3D = 7,
  kMix = 8,
  kMotionMode = 9,
  kMotion = 10,
  kMotionSens = 11,
  kMotionDecay = 12,
  kStudio3D = 13,
  kDebris = 14,
  kCollide = 15,
  kGround = 16,
  kMaterial = 17,
  kEdgeSmooth = 18,
  kInertia = 19,
  kScope = 20,
  kMaskSource = 21,
  kLumaKey = 22,
  kRenderScale = 23,
  kKeySoftness = 24,
  kLearnBackground = 25,
  kShowMask = 26,
};

// Option values.
constexpr float kScopeFullFrame = 0.0f;
constexpr float kScopePerson = 1.0f;
constexpr float kMaskAlpha = 0.0f;
constexpr float kMaskLuma = 1.0f;
constexpr float kMaskLumaDark = 2.0f;
constexpr float kMaskGreen = 3.0f;
constexpr float kMaskBlue = 4.0f;
constexpr float kMaskBackground = 5.0f;
constexpr float kMaskPerson = 6.0f;
constexpr float kScaleAuto = 0.0f;
constexpr float kScaleFull = 1.0f;
constexpr float kScale75 = 2.0f;
constexpr float kScale50 = 3.0f;

struct ParamValue {
  Param index;
  float value;
};
using Settings = std::vector<ParamValue>;

// Settings under which the output depends on nothing but the current input: no
// stabiliser, no reveal, no inertial displacement, no 3D look, no debris, full size.
Settings Stateless();

// `base` followed by `extra` (later values win).
Settings With(Settings base, const Settings& extra);

// A premultiplied RGBA float picture in GL row order (row 0 at the bottom).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<float> rgba;

  // Every texel the straight colour (r, g, b) with coverage a, stored premultiplied.
  static Picture Solid(int width, int height, float r, float g, float b, float a);
  // Paints a hard-edged disc (centre and radius in pixels) over the picture.
  void Disc(float cx, float cy, float radius, float r, float g, float b, float a);
  // Paints an axis-aligned rectangle [x0, x1) x [y0, y1).
  void Rect(int x0, int y0, int x1, int y1, float r, float g, float b, float a);
  std::array<float, 4> At(int x, int y) const;
  // Quantised to 8 bits, keeping rgb <= a.
  std::vector<uint8_t> ToRGBA8() const;
};

// Uploads as an RGBA8 host texture (what hosts usually pass) or as RGBA32F (exact
// values for pass arithmetic).
std::unique_ptr<hostkit::InputTexture> UploadRGBA8(const Picture& picture);
std::unique_ptr<hostkit::InputTexture> UploadFloat(const Picture& picture);

// The Tessel effect with the framework's protected state in reach.
class TesselProbe : public ZURO_Tessel {
 public:
  using FXBase::EnsureFieldTargets;
  GLuint MainProgram() const { return MainPassProgram().ProgramId(); }
  // The current value of a float uniform of the program the last main pass drew with.
  float MainUniform(const char* name) const;
  // The debris system itself, to choose how its live count arrives.
  DebrisSystem& DebrisState() { return debris; }
  // The stabiliser itself, to have its reveal watch take every count.
  InputStabiliser& StabiliserState() { return stabiliser; }
};

// One TesselProbe in the shared context, set up the way the plug-in entry sets up an
// instance (GL loader, defaults, InitGL with the reported viewport).
class DirectEffect {
 public:
  explicit DirectEffect(const ffgl::Viewport& reported,
                        std::unique_ptr<TesselProbe> fx = std::make_unique<TesselProbe>());
  ~DirectEffect();
  DirectEffect(const DirectEffect&) = delete;
  DirectEffect& operator=(const DirectEffect&) = delete;

  bool ready() const { return ready_; }
  TesselProbe& fx() { return *fx_; }
  void Apply(const Settings& settings);
  void Set(Param index, float value);

  // One frame at host time `seconds`: binds `host` with a viewport covering it (or the
  // given GL viewport, which may be larger than the target: only the target's pixels
  // are drawn, but every size decision follows the viewport).
  FFResult Frame(const hostkit::InputTexture& input, const hostkit::OutputTarget& host,
                 double seconds, const std::array<int, 4>* viewport = nullptr);

 private:
  std::unique_ptr<TesselProbe> fx_;
  bool ready_ = false;
};

// Reads an RGBA16F/RGBA8 render target of the framework as floats.
std::vector<float> ReadTarget(const RenderTarget& target);

// Fixture: the shared context is current; the FX_DEMO_CLOCK mode is on for the
// process, so "time" is the host time each test passes.
class PipelineGLTest : public noxtest::GLTest {
 protected:
  void SetUp() override;
};

// Fixture for checks through plugMain.
class PluginPipelineTest : public PipelineGLTest {
 protected:
  void SetUp() override;
  // An instance reported at the given size, with `settings` applied.
  std::unique_ptr<hostkit::PluginInstance> Instance(uint32_t width, uint32_t height,
                                                    const Settings& settings);
  std::shared_ptr<hostkit::PluginLibrary> plugin_;
};

void ApplySettings(hostkit::PluginInstance& instance, const Settings& settings);

// Largest per-channel difference between two float pictures of the same size.
float MaxDifference(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace pipetest
