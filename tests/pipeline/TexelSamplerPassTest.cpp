// A pass may read a linearly filtered texture texel by texel through a TexelSampler: it
// gets the texels exactly (also a quarter texel off the centre, and the border texel
// past the edge) whatever sampler the host keeps on the unit, and the sampler never
// outlives the pass: outside a frame the host's comes back at once, inside one the unit
// is left without a sampler object until the frame puts the host's back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GLTest.h"
#include "PixelChecks.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "base/gl/TexelSampler.h"
#include "pipeline/FullscreenPass.h"

namespace {

constexpr int kWidth = 4;
constexpr float kTexels[kWidth] = {0.0f, 1.0f, 0.25f, 0.5f};

const char* kVertex =
    "#version 410 core\n"
    "layout(location = 0) in vec4 vPosition;\n"
    "void main() { gl_Position = vPosition; }\n";

// Reads src `shift` texels along x from this texel's centre.
const char* kShiftedRead =
    "#version 410 core\n"
    "uniform sampler2D src;\n"
    "uniform float shift;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec2 texel = 1.0 / vec2(textureSize(src, 0));\n"
    "  fragColor = texture(src, (gl_FragCoord.xy + vec2(shift, 0.0)) * texel);\n"
    "}\n";

GLint SamplerOn(GLuint unit) {
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0 + unit);
  GLint sampler = -1;
  glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
  glActiveTexture(static_cast<GLenum>(active));
  return sampler;
}

struct ReadCase {
  const char* name;
  float shift;
  int expectedTexel[kWidth];  // which source texel each output texel must equal
};

const ReadCase kReads[] = {
    {"AtTheCentres", 0.0f, {0, 1, 2, 3}},
    {"AQuarterTexelOff", 0.25f, {0, 1, 2, 3}},
    {"OneTexelRightClampsAtTheEdge", 1.0f, {1, 2, 3, 3}},
    {"ThreeTexelsLeftClampsAtTheEdge", -3.0f, {0, 0, 0, 0}},
};

struct CallCase {
  const char* name;
  bool hostSampler;  // the host keeps a sampler object of its own on the unit
};

class TexelSamplerPassTest : public noxtest::GLTest,
                             public ::testing::WithParamInterface<CallCase> {
 protected:
  void SetUp() override {
    noxtest::GLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(source_.Create(kWidth, 1, GL_RGBA32F));
    ASSERT_TRUE(target_.Create(kWidth, 1, GL_RGBA32F));
    std::vector<float> texels;
    for (float v : kTexels) texels.insert(texels.end(), {v, v, v, 1.0f});
    glBindTexture(GL_TEXTURE_2D, source_.TextureId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, 1, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(program_.Compile(kVertex, kShiftedRead));
    ASSERT_TRUE(quad_.Initialise());
    ASSERT_TRUE(sampler_.Create());
    // The host's own sampler on the unit: linear and repeating, which would blend
    // neighbours and wrap around the edge.
    glGenSamplers(1, &hostSampler_);
    glSamplerParameteri(hostSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(hostSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(hostSampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glBindSampler(kUnit, GetParam().hostSampler ? hostSampler_ : 0);
  }
  void TearDown() override {
    glBindSampler(kUnit, 0);
    glDeleteSamplers(1, &hostSampler_);
    sampler_.Release();
    quad_.Release();
    program_.FreeGLResources();
    source_.Release();
    target_.Release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // One pass reading the source through the texel sampler.
  void ReadThroughSampler(float shift) {
    FullscreenPass pass(&target_, program_);
    pass.BindTexture(kUnit, "src", source_.TextureId(), sampler_.Id());
    program_.Set("shift", shift);
    pass.Draw(quad_);
  }

  static constexpr GLuint kUnit = 2;
  RenderTarget source_;
  RenderTarget target_;
  ShaderProgram program_;
  ScreenQuad quad_;
  TexelSampler sampler_;
  GLuint hostSampler_ = 0;
};

TEST_P(TexelSamplerPassTest, ReadsExactTexelsAndLeavesNoSamplerBehind) {
  const GLint host = GetParam().hostSampler ? static_cast<GLint>(hostSampler_) : 0;
  for (const ReadCase& c : kReads) {
    SCOPED_TRACE(c.name);
    AsEntryCall([&] {
      ReadThroughSampler(c.shift);
      // Within a call the next pass finds the unit without a sampler object.
      EXPECT_EQ(SamplerOn(kUnit), 0);
    });
    EXPECT_EQ(SamplerOn(kUnit), host) << "the host's sampler is back when the call ends";
    const std::vector<float> out = noxtest::ReadTextureRGBA32F(target_.TextureId(), kWidth, 1);
    for (int x = 0; x < kWidth; ++x)
      EXPECT_EQ(out[size_t(x) * 4], kTexels[c.expectedTexel[x]]) << "texel " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, TexelSamplerPassTest,
                         ::testing::Values(CallCase{"NoHostSampler", false},
                                           CallCase{"OverAHostSampler", true}),
                         [](const ::testing::TestParamInfo<CallCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
