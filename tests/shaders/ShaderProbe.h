// Runs pieces of the shared GLSL on the headless context: a fragment program composed
// exactly like an effect's main program (same header, parameter uniforms, library and
// safe-math rewrite), drawn into an RGBA32F target and read back.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GLTest.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "effects/tessel/ZURO_Tessel.h"
#include "framework/ShaderComposition.h"

namespace noxtest {

using Rgba = std::array<float, 4>;

// One row of a probe table: a name for the failure message and up to eight arguments,
// visible to the probe body as vec4 A and vec4 B.
struct ProbeCase {
  const char* name;
  Rgba a;
  Rgba b = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The first `channels` components of actual and expected differ by at most tolerance
// (NaN never matches).
::testing::AssertionResult RgbaNear(const Rgba& actual, const Rgba& expected, float tolerance,
                                    int channels = 4);

class ShaderProbeTest : public GLTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Composes `effectSource` as the code of an effect with the given framework switches
  // and compiles it behind the Tessel plug-in's header and 24 parameter uniforms.
  ::testing::AssertionResult Build(const std::string& effectSource,
                                   const CompositionSwitches& switches = {false, false, false});
  // Fragment code already composed (switch lines through the framework main), behind
  // the same header and parameter uniforms.
  ::testing::AssertionResult BuildComposed(const std::string& composedCode);
  // The Tessel effect's own composed program, as the plug-in compiles it.
  ::testing::AssertionResult BuildTessel();

  // A probe program: `body` runs once per case with the case's arguments in A and B
  // and leaves its answer in the vec4 R.
  ::testing::AssertionResult BuildProbe(const std::string& body);
  // Draws the probe over one pixel per case and answers R of every case.
  std::vector<Rgba> RunProbe(const std::vector<ProbeCase>& cases);

  // Draws the current program into a width x height target and reads it back (GL row
  // order, 4 floats per pixel). "resolution" is the target size.
  std::vector<float> Draw(int width, int height);

  // Values kept across builds and sent before every draw. Every parameter uniform
  // starts at the plug-in's default, maxUV at (1, 1), every field sampler at a 1 x 1
  // texture of zeros.
  void SetUniform(const std::string& name, float x);
  void SetUniform(const std::string& name, float x, float y);
  // An RGBA32F texture (linear filtering, clamped edges) for a sampler of the program;
  // texels in GL row order.
  void SetTexture(const std::string& sampler, int width, int height,
                  const std::vector<Rgba>& texels);
  // Wrap mode of a texture set above (they start clamped to the edge, as the frame
  // pipeline makes them).
  void SetTextureWrap(const std::string& sampler, GLenum wrap);
  void SetUniformTexture(const std::string& sampler, int width, int height, const Rgba& value) {
    SetTexture(sampler, width, height, std::vector<Rgba>(size_t(width) * size_t(height), value));
  }

 private:
  struct Texture {
    RenderTarget target;
    int unit = 0;
  };

  std::unique_ptr<ZURO_Tessel> effect_;
  ShaderProgram program_;
  ScreenQuad quad_;
  RenderTarget output_;
  RenderTarget probeArgs_;
  std::map<std::string, std::vector<float>> uniforms_;
  std::map<std::string, std::unique_ptr<Texture>> textures_;
};

}  // namespace noxtest
