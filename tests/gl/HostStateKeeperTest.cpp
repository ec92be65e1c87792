// A frame's passes write exactly what their programs output, into every draw buffer they
// write, whatever blending and colour masks the host left on; when the frame ends the
// host's per-buffer state is back, also on the draw buffers no pass writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLHelpersTestSupport.h"
#include "GLTest.h"
#include "PixelChecks.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScopedBindings.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "base/gl/TwoColourFramebuffer.h"

namespace {

// Draws one quad into two colour attachments under different host blend and mask settings, and
// checks that a HostStateKeeper both shields the pass and puts the host's state back. A case's
// apply function sets the state, CaptureDrawBuffers records it before the keeper exists and again
// after it is gone, and the texels are then compared with the constants the program writes. That
// order matters: a capture taken while the keeper is alive would not show the host's settings.
constexpr int kSize = 4;
// Repeats the constants of the shader below. They are all multiples of 1/8, which a float holds
// exactly, so the texels can be compared without a tolerance. The rows differ, so swapped
// attachments would be noticed.
constexpr float kOut[2][4] = {{0.25f, 0.5f, 0.75f, 0.5f}, {0.125f, 0.375f, 0.625f, 0.25f}};

const char* kTwoOutputs =
    "#version 410 core\n"
    "layout(location = 0) out vec4 first;\n"
    "layout(location = 1) out vec4 second;\n"
    "void main() {\n"
    "  first = vec4(0.25, 0.5, 0.75, 0.5);\n"
    "  second = vec4(0.125, 0.375, 0.625, 0.25);\n"
    "}\n";

struct PerBuffer {
  GLboolean blend = GL_FALSE;
  GLint functions[2] = {};
  GLboolean mask[4] = {};
  bool operator==(const PerBuffer& o) const {
    return blend == o.blend && functions[0] == o.functions[0] && functions[1] == o.functions[1] &&
           mask[0] == o.mask[0] && mask[1] == o.mask[1] && mask[2] == o.mask[2] &&
           mask[3] == o.mask[3];
  }
};

// Uses the indexed queries, because blending and masks can differ per draw buffer and the plain
// ones report only buffer 0. GL 4.1 guarantees at least eight draw buffers, so buffers 5 and 6,
// which the cases touch, are always covered.
std::vector<PerBuffer> CaptureDrawBuffers() {
  GLint count = 0;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &count);
  std::vector<PerBuffer> buffers(static_cast<size_t>(count));
  for (GLuint k = 0; k < GLuint(count); ++k) {
    buffers[k].blend = glIsEnabledi(GL_BLEND, k);
    glGetIntegeri_v(GL_BLEND_SRC_RGB, k, &buffers[k].functions[0]);
    glGetIntegeri_v(GL_BLEND_DST_RGB, k, &buffers[k].functions[1]);
    glGetBooleani_v(GL_COLOR_WRITEMASK, k, buffers[k].mask);
  }
  return buffers;
}

struct HostBlendCase {
  const char* name;
  void (*apply)();
};

class HostStateKeeperTest : public noxtest::GLTest,
                         public ::testing::WithParamInterface<HostBlendCase> {
 protected:
  // The calls without an index reset every draw buffer at once, which also undoes what a case set
  // on a single one. It runs after a failed assertion too, so no state leaks into the next test.
  void TearDown() override {
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
};

TEST_P(HostStateKeeperTest, BothDrawBuffersOfAPassGetExactlyTheProgramsOutput) {
  RenderTarget targets[2];
  for (RenderTarget& t : targets) ASSERT_TRUE(t.Create(kSize, kSize, GL_RGBA32F));
  TwoColourFramebuffer framebuffer;
  ASSERT_TRUE(framebuffer.Create(targets[0].TextureId(), targets[1].TextureId()));
  ShaderProgram program;
  ASSERT_TRUE(program.Compile(gltest::kUvVertex, kTwoOutputs));
  ScreenQuad quad;
  ASSERT_TRUE(quad.Initialise());
  {
    // Something for a blend to mix in.
    ffglex::ScopedFramebufferBinding bind(framebuffer.FramebufferId());
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Clears obey the colour masks, so the white has to be laid down before the case applies its
    // own.
    glClearBufferfv(GL_COLOR, 0, white);
    glClearBufferfv(GL_COLOR, 1, white);
  }

  GetParam().apply();
  // Taken after the case has set its state and before the keeper is built: this is what the host
  // must find again.
  const std::vector<PerBuffer> host = CaptureDrawBuffers();
  {
    // Declared first and so destroyed last, after the bindings, viewport and program use below
    // have been undone.
    const ffglex::HostStateKeeper frame;
    ffglex::ScopedFramebufferBinding bind(framebuffer.FramebufferId());
    ffglex::ScopedViewport keep;
    ffglex::SetViewport(0, 0, kSize, kSize);
    ffglex::ScopedProgramUse use(program.ProgramId());
    quad.Draw();
  }
  EXPECT_TRUE(CaptureDrawBuffers() == host) << "the host's per-buffer state changed";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE("draw buffer " + std::to_string(k));
    const std::vector<float> texels =
        noxtest::ReadTextureRGBA32F(targets[k].TextureId(), kSize, kSize);
    // Reads the first texel only; the program writes the same constants to every pixel.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(texels[size_t(c)], kOut[k][c]) << "channel " << c;
  }
  framebuffer.Release();
  for (RenderTarget& t : targets) t.Release();
  program.FreeGLResources();
  quad.Release();
}

INSTANTIATE_TEST_SUITE_P(
    HostStates, HostStateKeeperTest,
    ::testing::Values(HostBlendCase{"BlendingEverywhere",
                                    [] {
                                      glEnable(GL_BLEND);
                                      // If this blend stayed on, red in the first target would
                                      // read 0.25 + 1 = 1.25, since a float target does not clamp.
                                      glBlendFunc(GL_ONE, GL_ONE);
                                    }},
                      HostBlendCase{"BlendingOnlyOnTheSecondBuffer",
                                    [] {
                                      glEnablei(GL_BLEND, 1);
                                      // Left active, it would turn red in the second target into
                                      // 0.125 + 1 * (1 - 0.25) = 0.875.
                                      glBlendFunci(1, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                                      // The pass has no output for buffer 5, so this shows only in
                                      // the comparison of the captured states.
                                      glEnablei(GL_BLEND, 5);
                                    }},
                      HostBlendCase{"MasksEverywhere",
                                    [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }},
                      HostBlendCase{"MaskOnlyOnTheSecondBuffer",
                                    [] {
                                      // With this mask still in force, red and green of the second
                                      // target would keep the white of the clear.
                                      glColorMaski(1, GL_FALSE, GL_FALSE, GL_TRUE, GL_TRUE);
                                      glColorMaski(6, GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
