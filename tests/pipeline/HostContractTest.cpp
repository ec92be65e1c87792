// What a host relies on beyond the bindings: a frame gives the same picture whatever
// raster state the host left on, puts that state and the host's vertex array and
// buffer back, follows the viewport it is drawn with, shrugs off parameter values that
// are not finite, and acts on the option the host is told is selected.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "HostGLState.h"
#include "PipelineSupport.h"

namespace pipetest {
namespace {

// At this width Figure draws with a scale of 1, so its coordinates can be read as pixels.
constexpr uint32_t kW = 160;
constexpr uint32_t kH = 90;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A figure over transparency, so lines, alpha and edges all show.
Picture Figure(int width, int height) {
  Picture p = Picture::Solid(width, height, 0.0f, 0.0f, 0.0f, 0.0f);
  // Positions are written for a width of 160 and scaled by the width alone: at 320 by 180 the disc
  // moves to (140, 80) with radius 48, so the figure keeps its shape.
  const float s = float(width) / 160.0f;
  p.Disc(70.0f * s, 40.0f * s, 24.0f * s, 0.2f, 0.35f, 0.9f, 1.0f);
  p.Rect(int(85 * s), int(50 * s), int(130 * s), int(60 * s), 0.8f, 0.5f, 0.2f, 0.7f);
  return p;
}

// Output that depends on the input and the host time only; a fixed layout.
Settings Fixed(const Settings& extra = {}) {
  return With(With(Stateless(), {{kRate, 0.0f}}), extra);
}

// Renders `frames` frames of `picture` through an instance and returns the last picture.
class Renderer {
 public:
  // A constructor cannot use ASSERT, which returns from the function, so a failed target is
  // recorded here and the tests check ok() before they draw.
  Renderer(std::unique_ptr<hostkit::PluginInstance> instance, uint32_t width, uint32_t height)
      : instance_(std::move(instance)) {
    std::string error;
    host_ = hostkit::OutputTarget::Create(width, height, &error);
    EXPECT_TRUE(host_) << error;
  }
  // Moving lets a test put a Renderer of another size around the same plug-in instance, as the
  // resize test does.
  Renderer(Renderer&&) = default;
  Renderer& operator=(Renderer&&) = default;
  bool ok() const { return instance_ && host_; }
  // Hands over the instance and leaves none behind: ok() is false afterwards, and instance() and
  // Frame must not be called until a new Renderer is assigned.
  std::unique_ptr<hostkit::PluginInstance> Release() { return std::move(instance_); }
  hostkit::PluginInstance& instance() { return *instance_; }
  const hostkit::OutputTarget& host() const { return *host_; }

  // One frame at host time t; `prepare` runs after the host has bound its frame buffer
  // and viewport, right before the call.
  template <typename Prepare>
  std::vector<uint8_t> Frame(const hostkit::InputTexture& input, double t, Prepare prepare,
                             noxtest::HostGLState* before = nullptr,
                             noxtest::HostGLState* after = nullptr) {
    host_->Clear(0.2f, 0.1f, 0.05f, 0.4f);  // something for a blend to show through
    EXPECT_TRUE(instance_->SetTime(t).ok());
    host_->Bind();
    // A plain starting point that prepare may override; it has to come first or it would undo what
    // prepare sets.
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    prepare();
    // Empties the error queue, so an error found after the frame does not come from the setup.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Captured after prepare, so the comparison is with the state the host really left.
    if (before) *before = noxtest::HostGLState::Capture();
    const hostkit::Status status = instance_->ProcessFrame(input.Desc(), host_->fbo());
    // Captured right after the call and ahead of the read-back below, so the read-back cannot hide
    // or cause a difference.
    if (after) *after = noxtest::HostGLState::Capture();
    EXPECT_TRUE(status.ok()) << status.message();
    return host_->ReadRGBA8();
  }
  std::vector<uint8_t> Frame(const hostkit::InputTexture& input, double t) {
    return Frame(input, t, [] {});
  }

 private:
  std::unique_ptr<hostkit::PluginInstance> instance_;
  std::unique_ptr<hostkit::OutputTarget> host_;
};

// Largest difference in any byte of the two pictures. Pictures of different sizes give 256, more
// than two bytes can differ by, so they fail a tolerance as well as an equality check.
int MaxByteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// Host objects a host keeps bound across plug-in calls.
struct HostVertexObjects {
  GLuint vao = 0;
  GLuint buffer = 0;
  // glGen only reserves the names; the objects come into being when Bind first binds them.
  HostVertexObjects() {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &buffer);
  }
  ~HostVertexObjects() {
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
  }
  void Bind() const {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
  }
};

// Returns the state changed by the raster tests to the GL defaults, with the scissor box set to
// the full frame. The blend and mask calls without an index act on all draw buffers, so they also
// undo SetPerBufferBlending.
void ResetRasterState() {
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBlendEquation(GL_FUNC_ADD);
  glDisable(GL_RASTERIZER_DISCARD);
  glDisable(GL_SCISSOR_TEST);
  glScissor(0, 0, int(kW), int(kH));
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// ---- Raster state the host leaves on.

// Blending, functions and colour mask of every draw buffer the context has.
struct DrawBufferBlending {
  struct Buffer {
    GLboolean blend = GL_FALSE;
    // Four blend factors followed by the two equations, in the order of the names array in
    // Capture.
    GLint functions[6] = {};
    GLboolean mask[4] = {};
    bool operator==(const Buffer& o) const {
      return blend == o.blend && std::equal(functions, functions + 6, o.functions) &&
             std::equal(mask, mask + 4, o.mask);
    }
  };
  std::vector<Buffer> buffers;

  static DrawBufferBlending Capture() {
    GLint count = 0;
    // The number of draw buffers depends on the driver, so it is asked for. Buffers a frame does
    // not write are recorded too, because the host may still blend into them.
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &count);
    DrawBufferBlending state;
    state.buffers.resize(size_t(count));
    const GLenum names[6] = {GL_BLEND_SRC_RGB,   GL_BLEND_DST_RGB,      GL_BLEND_SRC_ALPHA,
                             GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};
    for (GLuint k = 0; k < GLuint(count); ++k) {
      Buffer& b = state.buffers[k];
      // The indexed queries read one draw buffer at a time; the plain ones would report buffer 0
      // alone.
      b.blend = glIsEnabledi(GL_BLEND, k);
      for (int n = 0; n < 6; ++n) glGetIntegeri_v(names[n], k, &b.functions[n]);
      glGetBooleani_v(GL_COLOR_WRITEMASK, k, b.mask);
    }
    return state;
  }
  // The draw buffers whose state differs ("" when none does).
  std::string Differences(const DrawBufferBlending& other) const {
    std::string out;
    // Compares up to the shorter list; both captures come from the same context in these tests, so
    // the lengths agree.
    for (size_t k = 0; k < buffers.size() && k < other.buffers.size(); ++k)
      if (!(buffers[k] == other.buffers[k])) out += " draw buffer " + std::to_string(k) + ";";
    return out;
  }
};

// A host that blends its draw buffers differently: premultiplied over on buffer 0 (the
// one a frame writes), additive on buffer 1 (the second one the body physics writes),
// off on 2 and 3 with odd functions on 3, on again on the last one with yet other
// functions, and a partial mask on buffer 2.
void SetPerBufferBlending() {
  GLint count = 0;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &count);
  // GL guarantees at least eight draw buffers, so buffer 3 exists and last lies beyond it. With
  // eight, last is 7 and the loop below turns blending off on buffers 2 to 6.
  const GLuint last = GLuint(count - 1);
  glEnablei(GL_BLEND, 0);
  glBlendFunci(0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnablei(GL_BLEND, 1);
  glBlendFunci(1, GL_ONE, GL_ONE);
  for (GLuint k = 2; k < last; ++k) glDisablei(GL_BLEND, k);
  // Blending stays off on buffer 3 but its functions are unusual: a restore that looks just at
  // enabled buffers, or copies buffer 0 to the rest, would lose them.
  glBlendFuncSeparatei(3, GL_DST_ALPHA, GL_ZERO, GL_ONE, GL_SRC_COLOR);
  glBlendEquationSeparatei(3, GL_FUNC_SUBTRACT, GL_MAX);
  glEnablei(GL_BLEND, last);
  glBlendFunci(last, GL_SRC_ALPHA, GL_ONE);
  glBlendEquationi(last, GL_FUNC_REVERSE_SUBTRACT);
  glColorMaski(2, GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
}

// One set of raster states left on by the host. Rows fill the fields by position, so their order
// matters; the last three have defaults and can be left out.
struct RasterCase {
  const char* name;
  bool blend, scissor, depth, stencil, cull, srgb, colourMask;
  float renderScale;
  bool discard = false;    // GL_RASTERIZER_DISCARD on
  bool perBuffer = false;  // SetPerBufferBlending
  bool debris = false;     // the debris route
};

class HostRasterStateTest : public PluginPipelineTest,
                            public ::testing::WithParamInterface<RasterCase> {
 protected:
  // Runs after a failed ASSERT too, so state left on by one case does not reach the next.
  void TearDown() override { ResetRasterState(); }
};

TEST_P(HostRasterStateTest, SamePictureAsFromACleanStateAndStatePutBack) {
  const RasterCase& c = GetParam();
  const Settings debris = {{kMaterial, 2.0f}, {kDebris, 1.0f}};
  const Settings settings =
      Fixed(With({{kRenderScale, c.renderScale}, {kBorder, 1.0f}}, c.debris ? debris : Settings{}));
  // Two instances with the same settings get the same host times, so their temporal state moves in
  // step and a difference points to the host state around the second one's calls.
  Renderer clean(Instance(kW, kH, settings), kW, kH);
  Renderer hostile(Instance(kW, kH, settings), kW, kH);
  ASSERT_TRUE(clean.ok() && hostile.ok());
  HostVertexObjects objects;
  auto input = UploadRGBA8(Figure(int(kW), int(kH)));
  ASSERT_TRUE(input);

  // Several frames, so that damage an earlier frame did to the instance's own history can still
  // show.
  for (int frame = 0; frame < 3; ++frame) {
    const double t = 1.0 + frame / 30.0;
    ResetRasterState();
    const std::vector<uint8_t> expected = clean.Frame(*input, t);
    noxtest::HostGLState before, after;
    DrawBufferBlending buffersBefore;
    const std::vector<uint8_t> got = hostile.Frame(
        *input, t,
        [&] {
          // Bound first, so the array and buffer are in place for the capture and can be checked
          // by name afterwards.
          objects.Bind();
          if (c.blend) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
          }
          if (c.scissor) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(10, 10, 40, 30);
          }
          if (c.depth) {
            glEnable(GL_DEPTH_TEST);
            // With GL_NEVER no fragment passes a test against a depth buffer, so a draw that
            // leaves the test on would lose its output wherever there is one.
            glDepthFunc(GL_NEVER);
          }
          if (c.stencil) glEnable(GL_STENCIL_TEST);
          if (c.cull) {
            glEnable(GL_CULL_FACE);
            // Culls triangles whatever their winding, so a draw that does not turn culling off
            // leaves nothing.
            glCullFace(GL_FRONT_AND_BACK);
          }
          if (c.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
          if (c.colourMask) glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
          if (c.discard) glEnable(GL_RASTERIZER_DISCARD);
          // Has to follow the general switches, since glEnable(GL_BLEND) and glColorMask above
          // write all draw buffers and would erase the per-buffer settings.
          if (c.perBuffer) SetPerBufferBlending();
          buffersBefore = DrawBufferBlending::Capture();
        },
        &before, &after);
    EXPECT_TRUE(noxtest::HostStateRestored(before, after)) << "frame " << frame;
    // A second comparison per draw buffer: a call that saves and restores blending without an
    // index would give all buffers the state of one.
    EXPECT_EQ(DrawBufferBlending::Capture().Differences(buffersBefore), "") << "frame " << frame;
    EXPECT_EQ(glIsEnabled(GL_RASTERIZER_DISCARD), GLboolean(c.discard)) << "frame " << frame;
    EXPECT_EQ(after.vertexArray, int(objects.vao)) << "frame " << frame;
    EXPECT_EQ(after.arrayBuffer, int(objects.buffer)) << "frame " << frame;
    ResetRasterState();
    // No tolerance: both instances run the same draws, so even a one-step difference means that
    // host state reached the picture.
    EXPECT_EQ(MaxByteDifference(got, expected), 0) << "frame " << frame;
  }
}

// Row order: blend, scissor, depth, stencil, cull, sRGB, colour mask, render scale, then
// optionally discard, per-buffer blending and debris. PerBufferBlendingDebris ends in false, true,
// true: no discard, per-buffer blending, debris route. In EverythingDebris the per-buffer setup
// runs last, so buffer 2 gets its own mask while the others keep the general one.
INSTANTIATE_TEST_SUITE_P(
    States, HostRasterStateTest,
    ::testing::Values(
        RasterCase{"PremultipliedBlend", true, false, false, false, false, false, false,
                   kScaleFull},
        RasterCase{"PremultipliedBlendScaled", true, false, false, false, false, false, false,
                   kScale50},
        RasterCase{"ScissorBox", false, true, false, false, false, false, false, kScaleFull},
        RasterCase{"ScissorBoxScaled", false, true, false, false, false, false, false, kScale75},
        RasterCase{"DepthTestNever", false, false, true, false, false, false, false, kScaleFull},
        RasterCase{"StencilTest", false, false, false, true, false, false, false, kScaleFull},
        RasterCase{"CullEverything", false, false, false, false, true, false, false, kScaleFull},
        RasterCase{"SrgbWrites", false, false, false, false, false, true, false, kScaleFull},
        RasterCase{"PartialColourMask", false, false, false, false, false, false, true, kScaleFull},
        RasterCase{"EverythingScaled", true, true, true, true, true, true, true, kScale50},
        RasterCase{"RasterizerDiscard", false, false, false, false, false, false, false, kScaleFull,
                   true},
        RasterCase{"PerBufferBlending", false, false, false, false, false, false, false, kScaleFull,
                   false, true},
        RasterCase{"PerBufferBlendingDebris", false, false, false, false, false, false, false,
                   kScaleFull, false, true, true},
        RasterCase{"EverythingDebris", true, true, true, true, true, true, true, kScaleFull, true,
                   true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Textures and sampler objects the host keeps bound on every unit.

constexpr GLuint kHostUnits = 16;

// On each of the first 16 units a distinct texture of the host's and a sampler object
// that would read ours very differently: nearest texels, repeated or mirrored edges, a
// large LOD bias, and on odd units a mipmapped minification filter that makes any
// texture without mipmaps read as black.
class HostTextureUnits {
 public:
  HostTextureUnits() {
    glGenTextures(GLsizei(kHostUnits), textures_);
    glGenSamplers(GLsizei(kHostUnits), samplers_);
    for (GLuint u = 0; u < kHostUnits; ++u) {
      // A different colour for each unit, so a draw that samples a host texture by mistake gives a
      // wrong colour. Unit 3 holds (48, 200, 207, 255), and the largest value, 16 * 15 = 240,
      // still fits a byte.
      const uint8_t texel[4] = {uint8_t(16 * u), 200, uint8_t(255 - 16 * u), 255};
      glBindTexture(GL_TEXTURE_2D, textures_[u]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
      const bool odd = u % 2 == 1;
      // A sampler object overrides the filter and wrap settings of the texture on its unit, so
      // these would change the plug-in's reads if they stayed bound.
      glSamplerParameteri(samplers_[u], GL_TEXTURE_MIN_FILTER,
                          odd ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST);
      glSamplerParameteri(samplers_[u], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      const GLint wrap = odd ? GL_MIRRORED_REPEAT : GL_REPEAT;
      glSamplerParameteri(samplers_[u], GL_TEXTURE_WRAP_S, wrap);
      glSamplerParameteri(samplers_[u], GL_TEXTURE_WRAP_T, wrap);
      glSamplerParameterf(samplers_[u], GL_TEXTURE_LOD_BIAS, odd ? -3.0f : 3.5f);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~HostTextureUnits() {
    Unbind();
    glDeleteSamplers(GLsizei(kHostUnits), samplers_);
    glDeleteTextures(GLsizei(kHostUnits), textures_);
  }
  // The object owns GL names, and a copy would delete them a second time.
  HostTextureUnits(const HostTextureUnits&) = delete;
  HostTextureUnits& operator=(const HostTextureUnits&) = delete;

  // Binds the host's texture and sampler on every unit; unit 0 is left active.
  void Bind() const {
    for (GLuint u = 0; u < kHostUnits; ++u) {
      glActiveTexture(GL_TEXTURE0 + u);
      glBindTexture(GL_TEXTURE_2D, textures_[u]);
      // glBindSampler takes the unit number itself and ignores the active unit, unlike
      // glBindTexture, which needs glActiveTexture first.
      glBindSampler(u, samplers_[u]);
    }
    glActiveTexture(GL_TEXTURE0);
  }
  // Static, so TearDown can clear the units after the test body has ended and its HostTextureUnits
  // object is gone.
  static void Unbind() {
    for (GLuint u = 0; u < kHostUnits; ++u) {
      glActiveTexture(GL_TEXTURE0 + u);
      glBindTexture(GL_TEXTURE_2D, 0);
      glBindSampler(u, 0);
    }
    glActiveTexture(GL_TEXTURE0);
  }
  // The units that no longer hold the host's texture and sampler ("" when all do).
  std::string Changed() const {
    // The query has to walk through the units, so the active one is noted here and put back at the
    // end; the check can then run between two calls without changing what it found.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    std::string changed;
    for (GLuint u = 0; u < kHostUnits; ++u) {
      glActiveTexture(GL_TEXTURE0 + u);
      GLint texture = 0, sampler = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
      glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
      if (GLuint(texture) != textures_[u]) changed += " unit " + std::to_string(u) + " texture;";
      if (GLuint(sampler) != samplers_[u]) changed += " unit " + std::to_string(u) + " sampler;";
    }
    glActiveTexture(GLenum(active));
    return changed;
  }

 private:
  GLuint textures_[kHostUnits] = {};
  GLuint samplers_[kHostUnits] = {};
};

struct TextureUnitRoute {
  const char* name;
  Settings settings;
};

class HostTextureUnitTest : public PluginPipelineTest,
                            public ::testing::WithParamInterface<TextureUnitRoute> {
 protected:
  void TearDown() override { HostTextureUnits::Unbind(); }
};

// Instantiation, frames, a resize, frames at the new size and de-instantiation, each
// called with the host's textures and samplers bound: after every call each unit holds
// them again, unit 0 is active, no error is pending, and every frame equals the frame
// of an instance that never saw them.
TEST_P(HostTextureUnitTest, EveryCallPutsBackTheHostsUnitsAndThePictureIsTheSame) {
  const Settings settings = Fixed(With({{kBorder, 1.0f}}, GetParam().settings));
  HostTextureUnits units;
  auto input = UploadRGBA8(Figure(int(kW), int(kH)));
  ASSERT_TRUE(input);
  // Made before the host's units are bound, so the reference instance is created in a plain
  // context.
  Renderer clean(Instance(kW, kH, settings), kW, kH);
  units.Bind();
  auto created = Instance(kW, kH, settings);
  EXPECT_EQ(units.Changed(), "") << "instantiation";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "instantiation";
  // The Renderer creates a target of its own, which may touch bindings, so it waits until the
  // instantiation has been checked.
  Renderer hostile(std::move(created), kW, kH);
  ASSERT_TRUE(clean.ok() && hostile.ok());

  // Draws two frames with both instances from host time t0 on, the clean one with empty units and
  // the hostile one with the host's.
  auto checkFrames = [&](const char* when, double t0) {
    for (int frame = 0; frame < 2; ++frame) {
      SCOPED_TRACE(std::string(when) + ", frame " + std::to_string(frame));
      const double t = t0 + frame / 30.0;
      HostTextureUnits::Unbind();
      const std::vector<uint8_t> expected = clean.Frame(*input, t);
      noxtest::HostGLState before, after;
      // Binding happens in the prepare step, after Frame has bound its target and selected unit 0,
      // so the units are as the host wants them when the plug-in is called.
      const std::vector<uint8_t> got = hostile.Frame(
          *input, t, [&] { units.Bind(); }, &before, &after);
      // Frame has read the picture back by now, so this relies on the read-back leaving the units
      // alone as well.
      EXPECT_EQ(units.Changed(), "");
      EXPECT_TRUE(noxtest::HostStateRestored(before, after));
      EXPECT_EQ(MaxByteDifference(got, expected), 0);
    }
  };
  checkFrames("first size", 5.0);

  constexpr uint32_t kW2 = 128, kH2 = 96;
  // Empty units for the clean instance's resize, then the host's units for the hostile one, the
  // same split as for the frames.
  HostTextureUnits::Unbind();
  ASSERT_TRUE(clean.instance().Resize(ffgl::Viewport{0, 0, kW2, kH2}).ok());
  // The instance is kept and its host target replaced by one of the new size; Release moves the
  // instance out before the old Renderer is overwritten.
  clean = Renderer(clean.Release(), kW2, kH2);
  units.Bind();
  ASSERT_TRUE(hostile.instance().Resize(ffgl::Viewport{0, 0, kW2, kH2}).ok());
  EXPECT_EQ(units.Changed(), "") << "resize";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "resize";
  hostile = Renderer(hostile.Release(), kW2, kH2);
  // 6.0 is later than the first round's 5.0 and 5.033, so the host time keeps rising across the
  // resize.
  checkFrames("after the resize", 6.0);

  units.Bind();
  // Destroys the instance while the host's units are bound; deleting its GL objects must not
  // unbind or replace the host's.
  hostile.Release().reset();
  EXPECT_EQ(units.Changed(), "") << "de-instantiation";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "de-instantiation";
}

// The first rows take one route or motion mode at a time; the last combines debris, half scale and
// the reveal mode, so their passes run in the same frame.
INSTANTIATE_TEST_SUITE_P(
    Routes, HostTextureUnitTest,
    ::testing::Values(
        TextureUnitRoute{"Direct", {{kRenderScale, kScaleFull}}},
        TextureUnitRoute{"Scaled", {{kRenderScale, kScale50}}},
        TextureUnitRoute{"Reveal", {{kRenderScale, kScaleFull}, {kMotionMode, 1.0f}}},
        TextureUnitRoute{"Debris", {{kMaterial, 2.0f}, {kDebris, 1.0f}}},
        TextureUnitRoute{
            "DebrisScaledReveal",
            {{kMaterial, 11.0f}, {kDebris, 1.0f}, {kRenderScale, kScale50}, {kMotionMode, 1.0f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Pixel transfer, polygon, logic and clip state the host leaves, from before the
// instance is made and before every frame.

// What the host sets, one item a bit.
enum HostItem : unsigned {
  kUnpackBuffer = 1u << 0,      // a pixel-unpack buffer of junk with odd row length and skips
  kPackBuffer = 1u << 1,        // a pixel-pack buffer with odd row length and alignment
  kPolygonLines = 1u << 2,      // glPolygonMode lines
  kLogicXor = 1u << 3,          // logic operations on, XOR
  kClipDistance = 1u << 4,      // clip distance 0 on (our shaders write none)
  kHostProgram = 1u << 5,       // a program of the host's current and unit 5 active
  kDepthStateOn = 1u << 6,      // depth clamp and polygon offset on (act on depth only)
  kPrimitiveRestart = 1u << 7,  // restart at index 0 (acts on indexed draws only)
  // All eight bits, 255. A new item needs the next bit and a larger shift here, or the EveryItem
  // cases leave it out.
  kEveryItem = (1u << 8) - 1,
};

// The state behind those items, as a host would find it again.
struct PixelAndRasterState {
  GLint unpackBuffer = 0, unpackRowLength = 0, unpackSkipRows = 0, unpackSkipPixels = 0,
        unpackAlignment = 0;
  GLint packBuffer = 0, packRowLength = 0, packAlignment = 0;
  // Two entries because the query may write a front and a back mode. A core context sets both
  // together, so Differences compares the first.
  GLint polygonMode[2] = {0, 0};
  GLboolean logicOp = GL_FALSE;
  GLint logicOpMode = 0;
  GLboolean clipDistance = GL_FALSE;
  GLboolean depthClamp = GL_FALSE, polygonOffset = GL_FALSE, primitiveRestart = GL_FALSE;
  GLint restartIndex = 0;

  // Reads the state back from GL and not from what Set asked for, so two captures around a call
  // can be compared whatever the items were.
  static PixelAndRasterState Capture() {
    PixelAndRasterState s;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.unpackBuffer);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.unpackRowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &s.unpackSkipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &s.unpackSkipPixels);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &s.packBuffer);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &s.packRowLength);
    glGetIntegerv(GL_PACK_ALIGNMENT, &s.packAlignment);
    glGetIntegerv(GL_POLYGON_MODE, s.polygonMode);
    s.logicOp = glIsEnabled(GL_COLOR_LOGIC_OP);
    glGetIntegerv(GL_LOGIC_OP_MODE, &s.logicOpMode);
    s.clipDistance = glIsEnabled(GL_CLIP_DISTANCE0);
    s.depthClamp = glIsEnabled(GL_DEPTH_CLAMP);
    s.polygonOffset = glIsEnabled(GL_POLYGON_OFFSET_FILL);
    s.primitiveRestart = glIsEnabled(GL_PRIMITIVE_RESTART);
    glGetIntegerv(GL_PRIMITIVE_RESTART_INDEX, &s.restartIndex);
    return s;
  }
  // Empty when the compared fields match. The tests call this on the state found after a call and
  // pass the host's state, so in "unpack alignment 4 -> 8" the value found comes first and the
  // host's second.
  std::string Differences(const PixelAndRasterState& o) const {
    std::string d;
    auto check = [&d](const char* name, GLint a, GLint b) {
      if (a != b)
        d += std::string(name) + " " + std::to_string(a) + " -> " + std::to_string(b) + "; ";
    };
    check("unpack buffer", unpackBuffer, o.unpackBuffer);
    check("unpack row length", unpackRowLength, o.unpackRowLength);
    check("unpack skip rows", unpackSkipRows, o.unpackSkipRows);
    check("unpack skip pixels", unpackSkipPixels, o.unpackSkipPixels);
    check("unpack alignment", unpackAlignment, o.unpackAlignment);
    check("pack buffer", packBuffer, o.packBuffer);
    check("pack row length", packRowLength, o.packRowLength);
    check("pack alignment", packAlignment, o.packAlignment);
    check("polygon mode", polygonMode[0], o.polygonMode[0]);
    check("logic op", logicOp, o.logicOp);
    check("logic op mode", logicOpMode, o.logicOpMode);
    check("clip distance 0", clipDistance, o.clipDistance);
    check("depth clamp", depthClamp, o.depthClamp);
    check("polygon offset", polygonOffset, o.polygonOffset);
    check("primitive restart", primitiveRestart, o.primitiveRestart);
    check("restart index", restartIndex, o.restartIndex);
    return d;
  }
};

// A program of the host's own, linked so that it can be current.
GLuint LinkedHostProgram() {
  // It just has to link, because glUseProgram rejects a program that did not; the test draws
  // nothing with it.
  const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  const char* fragment = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  const GLuint program = glCreateProgram();
  for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
    const GLuint shader = glCreateShader(GLenum(type));
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    // Deleting an attached shader only marks it; GL frees it once the program is deleted.
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  return program;
}

// The host's own buffers, filled with junk.
class HostPixelBuffers {
 public:
  HostPixelBuffers() {
    // One MiB is more than a whole 160 by 90 RGBA8 frame of 57,600 bytes. With an unpack buffer
    // bound, GL takes an upload's data pointer as an offset into it, so a null pointer, meant to
    // leave a texture unfilled, would copy in this junk.
    std::vector<uint8_t> junk(1 << 20);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(37 * i + 11);
    program_ = LinkedHostProgram();
    glGenBuffers(2, buffers_);
    for (GLuint b : buffers_) {
      // The copy-write binding serves for filling, so the pixel pack and unpack bindings stay
      // untouched until Set.
      glBindBuffer(GL_COPY_WRITE_BUFFER, b);
      glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(junk.size()), junk.data(), GL_STATIC_DRAW);
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  }
  ~HostPixelBuffers() {
    // Clears the bindings and the current program first; GL keeps a deleted program alive for as
    // long as it is current.
    Clean();
    glDeleteBuffers(2, buffers_);
    glDeleteProgram(program_);
  }

  // Puts the chosen items in place and leaves the others as they are, so it relies on starting
  // from the defaults, which Clean restores.
  void Set(unsigned items) const {
    if (items & kUnpackBuffer) {
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers_[0]);
      // Row length and skips also shift an upload that has its own data pointer: a tightly packed
      // picture would be read from the wrong positions.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
      glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, 2);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    }
    if (items & kPackBuffer) {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[1]);
      glPixelStorei(GL_PACK_ROW_LENGTH, 5);
      glPixelStorei(GL_PACK_ALIGNMENT, 2);
    }
    // In line mode the inside of a triangle is not drawn, so a frame that keeps this mode loses
    // nearly all its pixels.
    if (items & kPolygonLines) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (items & kLogicXor) {
      glEnable(GL_COLOR_LOGIC_OP);
      // XOR mixes the drawn colour with what a fixed-point target already holds, so the result
      // would depend on the clear colour.
      glLogicOp(GL_XOR);
    }
    if (items & kClipDistance) glEnable(GL_CLIP_DISTANCE0);
    if (items & kHostProgram) {
      glUseProgram(program_);
      // A unit other than 0, so code that assumes unit 0 is active would bind its textures in the
      // wrong place.
      glActiveTexture(GL_TEXTURE5);
    }
    if (items & kDepthStateOn) {
      glEnable(GL_DEPTH_CLAMP);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(4.0f, 8.0f);
    }
    if (items & kPrimitiveRestart) {
      glEnable(GL_PRIMITIVE_RESTART);
      // Index 0 is one that ordinary index lists contain, so an indexed draw would restart in the
      // middle of its data.
      glPrimitiveRestartIndex(0);
    }
  }
  // Back to the defaults, so the test's own uploads and read-backs work.
  static void Clean() {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_COPY);
    glDisable(GL_CLIP_DISTANCE0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(0);
  }

 private:
  GLuint buffers_[2] = {0, 0};
  GLuint program_ = 0;
};

struct PixelStateCase {
  const char* name;
  unsigned items;
  Settings route;
};

class HostPixelStateTest : public PluginPipelineTest,
                           public ::testing::WithParamInterface<PixelStateCase> {
 protected:
  // Both resets run after a test that stopped early too, so the next case starts from the
  // defaults.
  void TearDown() override {
    HostPixelBuffers::Clean();
    ResetRasterState();
  }
};

TEST_P(HostPixelStateTest, SamePictureAsFromACleanHostAndStatePutBack) {
  const PixelStateCase& c = GetParam();
  const Settings settings = Fixed(With({{kBorder, 1.0f}}, c.route));
  HostPixelBuffers buffers;
  // Uploaded before the host's state is set, because this upload belongs to the test and would
  // itself read from the junk buffer.
  auto input = UploadRGBA8(Figure(int(kW), int(kH)));
  ASSERT_TRUE(input);
  Renderer clean(Instance(kW, kH, settings), kW, kH);

  // The host's state is there when the instance is made (its targets too).
  buffers.Set(c.items);
  const PixelAndRasterState hostState = PixelAndRasterState::Capture();
  auto made = Instance(kW, kH, settings);
  EXPECT_EQ(PixelAndRasterState::Capture().Differences(hostState), "") << "after instantiation";
  // The Renderer makes the test's own target next, so the host's items are taken away first.
  HostPixelBuffers::Clean();
  Renderer hostile(std::move(made), kW, kH);
  ASSERT_TRUE(clean.ok() && hostile.ok());

  for (int frame = 0; frame < 3; ++frame) {
    const double t = 1.0 + frame / 30.0;
    const std::vector<uint8_t> expected = clean.Frame(*input, t);
    // The hostile frame does not go through Renderer::Frame, because Frame reads the picture back
    // before it returns, when the host's pack buffer and row length would still be in force. The
    // clear colour is the same as there.
    hostile.host().Clear(0.2f, 0.1f, 0.05f, 0.4f);
    ASSERT_TRUE(hostile.instance().SetTime(t).ok());
    hostile.host().Bind();
    // Set after the clear and the bind, so the host's items are the last change before the state
    // is captured and the plug-in runs.
    buffers.Set(c.items);
    const PixelAndRasterState before = PixelAndRasterState::Capture();
    // PixelAndRasterState has no fields for the current program or the active unit, so a general
    // capture is compared as well.
    const noxtest::HostGLState general = noxtest::HostGLState::Capture();
    const hostkit::Status status =
        hostile.instance().ProcessFrame(input->Desc(), hostile.host().fbo());
    EXPECT_TRUE(status.ok()) << status.message();
    // Compared before Clean below, which would wipe out the state being checked.
    EXPECT_EQ(PixelAndRasterState::Capture().Differences(before), "") << "frame " << frame;
    EXPECT_TRUE(noxtest::HostStateRestored(general, noxtest::HostGLState::Capture()))
        << "frame " << frame;
    // The read-back needs the defaults.
    HostPixelBuffers::Clean();
    // Up to two steps out of 255 are allowed here, where the raster test asks for equality; lines,
    // XOR or junk uploads would normally differ by far more.
    EXPECT_LE(MaxByteDifference(hostile.host().ReadRGBA8(), expected), 2) << "frame " << frame;
  }
  // The host's items are in force again for the de-instantiation, so deleting the instance's
  // objects is tested under them too.
  buffers.Set(c.items);
  const PixelAndRasterState beforeEnd = PixelAndRasterState::Capture();
  hostile.Release().reset();
  EXPECT_EQ(PixelAndRasterState::Capture().Differences(beforeEnd), "") << "after de-instantiation";
  // Renderer::Frame empties the error queue, so this covers what came after the last clean frame
  // began drawing: the last hostile frame and the de-instantiation.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Routes shared by the pixel state and multisample tests: straight to the host, reduced with the
// reveal mode, and through the debris pass.
const Settings kDirectRoute = {{kRenderScale, kScaleFull}};
const Settings kScaledRevealRoute = {{kRenderScale, kScale50}, {kMotionMode, 1.0f}};
const Settings kDebrisRoute = {{kMaterial, 9.0f}, {kDebris, 1.0f}, {kStudio3D, 1.0f}};

// Rows with a single item point to the cause of a failure; the EveryItem rows check that handling
// one item does not disturb another.
INSTANTIATE_TEST_SUITE_P(
    States, HostPixelStateTest,
    ::testing::Values(PixelStateCase{"UnpackBuffer", kUnpackBuffer, kDirectRoute},
                      PixelStateCase{"UnpackBufferScaledReveal", kUnpackBuffer, kScaledRevealRoute},
                      PixelStateCase{"UnpackBufferDebris", kUnpackBuffer, kDebrisRoute},
                      PixelStateCase{"PackBuffer", kPackBuffer, kDebrisRoute},
                      PixelStateCase{"PolygonLines", kPolygonLines, kDirectRoute},
                      PixelStateCase{"PolygonLinesScaledReveal", kPolygonLines, kScaledRevealRoute},
                      PixelStateCase{"PolygonLinesDebris", kPolygonLines, kDebrisRoute},
                      PixelStateCase{"LogicXor", kLogicXor, kDirectRoute},
                      PixelStateCase{"LogicXorScaledReveal", kLogicXor, kScaledRevealRoute},
                      PixelStateCase{"LogicXorDebris", kLogicXor, kDebrisRoute},
                      PixelStateCase{"ClipDistance", kClipDistance, kDebrisRoute},
                      PixelStateCase{"HostProgram", kHostProgram, kDirectRoute},
                      PixelStateCase{"HostProgramDebris", kHostProgram, kDebrisRoute},
                      PixelStateCase{"DepthClampAndOffsetDebris", kDepthStateOn, kDebrisRoute},
                      PixelStateCase{"PrimitiveRestartDebris", kPrimitiveRestart, kDebrisRoute},
                      PixelStateCase{"EveryItem", kEveryItem, kDirectRoute},
                      PixelStateCase{"EveryItemScaledReveal", kEveryItem, kScaledRevealRoute},
                      PixelStateCase{"EveryItemDebris", kEveryItem, kDebrisRoute}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A multisampled frame buffer of the host's.

// Coverage switches act only where the frame buffer drawn into is multisampled, which of
// ours is only the host's: the final draw there must cover every sample of every pixel
// whatever the host left on, and the host finds its switches and values again.
class HostMultisampledTarget {
 public:
  // GL guarantees support for at least four samples, so no query is needed.
  static constexpr GLsizei kSamples = 4;
  HostMultisampledTarget(GLsizei width, GLsizei height) : width_(width), height_(height) {
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    // Kept for the test to assert on, since a constructor cannot use ASSERT itself.
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~HostMultisampledTarget() {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &colour_);
  }
  bool complete() const { return complete_; }
  GLuint fbo() const { return fbo_; }
  void Bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    // The same colour that Renderer::Frame clears to; samples left undrawn keep it and show up in
    // the resolved picture.
    const GLfloat back[4] = {0.2f, 0.1f, 0.05f, 0.4f};
    glClearBufferfv(GL_COLOR, 0, back);
  }
  // Resolved into a plain target and read back.
  std::vector<uint8_t> Resolve(const hostkit::OutputTarget& into) const {
    // A blit from a multisampled to a plain frame buffer merges the samples of a pixel, and GL
    // requires both rectangles to have the same size. When samples are averaged, an opaque pixel
    // drawn in one sample of four over the clear alpha of 102 reads (255 + 3 * 102) / 4 = 140, not
    // 255.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into.fbo());
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return into.ReadRGBA8();
  }

 private:
  GLsizei width_, height_;
  GLuint colour_ = 0, fbo_ = 0;
  bool complete_ = false;
};

// The coverage state a host may leave, and how it reads back.
struct CoverageState {
  GLboolean alphaToCoverage, alphaToOne, sampleCoverage, sampleMask, sampleShading;
  GLfloat coverageValue = 0.0f, minSampleShading = 0.0f;
  GLboolean coverageInvert = GL_FALSE;
  GLint maskWord = 0;
  static CoverageState Capture() {
    // The braces matter: the five switches have no initial values of their own, and this form sets
    // them to zero.
    CoverageState c{};
    c.alphaToCoverage = glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE);
    c.alphaToOne = glIsEnabled(GL_SAMPLE_ALPHA_TO_ONE);
    c.sampleCoverage = glIsEnabled(GL_SAMPLE_COVERAGE);
    c.sampleMask = glIsEnabled(GL_SAMPLE_MASK);
    c.sampleShading = glIsEnabled(GL_SAMPLE_SHADING);
    glGetFloatv(GL_SAMPLE_COVERAGE_VALUE, &c.coverageValue);
    glGetBooleanv(GL_SAMPLE_COVERAGE_INVERT, &c.coverageInvert);
    // Mask word 0 covers samples 0 to 31, which is enough for four.
    glGetIntegeri_v(GL_SAMPLE_MASK_VALUE, 0, &c.maskWord);
    glGetFloatv(GL_MIN_SAMPLE_SHADING_VALUE, &c.minSampleShading);
    return c;
  }
  // Exact comparison of the floats works here, since a restored value is the stored one and
  // nothing is computed from it.
  bool operator==(const CoverageState& o) const {
    return alphaToCoverage == o.alphaToCoverage && alphaToOne == o.alphaToOne &&
           sampleCoverage == o.sampleCoverage && sampleMask == o.sampleMask &&
           sampleShading == o.sampleShading && coverageValue == o.coverageValue &&
           coverageInvert == o.coverageInvert && maskWord == o.maskWord &&
           minSampleShading == o.minSampleShading;
  }
};

void SetHostileCoverage() {
  glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  // Alpha-to-one would replace the picture's alpha by 1, which shows in the figure's clear
  // background and in its rectangle of alpha 0.7.
  glEnable(GL_SAMPLE_ALPHA_TO_ONE);
  glEnable(GL_SAMPLE_COVERAGE);
  // Half coverage, inverted, drops about half of the samples, and the mask below leaves sample 0
  // alone, so the two together may leave none.
  glSampleCoverage(0.5f, GL_TRUE);
  glEnable(GL_SAMPLE_MASK);
  glSampleMaski(0, 0x1);
  glEnable(GL_SAMPLE_SHADING);
  glMinSampleShading(1.0f);
}

// Resets the coverage value, mask and minimum shading as well as the switches, so the next test
// starts with the values of a fresh context: full coverage, not inverted, all mask bits set.
void ResetCoverage() {
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  glDisable(GL_SAMPLE_ALPHA_TO_ONE);
  glDisable(GL_SAMPLE_COVERAGE);
  glSampleCoverage(1.0f, GL_FALSE);
  glDisable(GL_SAMPLE_MASK);
  glSampleMaski(0, ~0u);
  glDisable(GL_SAMPLE_SHADING);
  glMinSampleShading(0.0f);
}

struct RouteCase {
  const char* name;
  Settings route;
};

class HostMultisampleTest : public PluginPipelineTest,
                            public ::testing::WithParamInterface<RouteCase> {
 protected:
  void TearDown() override {
    ResetCoverage();
    ResetRasterState();
  }
};

TEST_P(HostMultisampleTest, EverySampleIsDrawnWhateverCoverageTheHostLeft) {
  const Settings settings = Fixed(With({{kBorder, 1.0f}}, GetParam().route));
  auto input = UploadRGBA8(Figure(int(kW), int(kH)));
  ASSERT_TRUE(input);
  // One multisampled target serves both instances in turn, so each picture is resolved before the
  // other is drawn.
  HostMultisampledTarget hostTarget{GLsizei(kW), GLsizei(kH)};
  ASSERT_TRUE(hostTarget.complete());
  std::string error;
  auto resolved = hostkit::OutputTarget::Create(kW, kH, &error);
  ASSERT_TRUE(resolved) << error;
  auto clean = Instance(kW, kH, settings);
  // The hostile instance is made with the switches on, so creation is covered as well as drawing.
  SetHostileCoverage();
  auto hostile = Instance(kW, kH, settings);
  ResetCoverage();
  ASSERT_TRUE(clean && hostile);

  for (int frame = 0; frame < 3; ++frame) {
    const double t = 1.0 + frame / 30.0;
    ASSERT_TRUE(clean->SetTime(t).ok());
    hostTarget.Bind();
    ASSERT_TRUE(clean->ProcessFrame(input->Desc(), hostTarget.fbo()).ok());
    const std::vector<uint8_t> expected = hostTarget.Resolve(*resolved);

    ASSERT_TRUE(hostile->SetTime(t).ok());
    // Bind also clears, so no sample of the clean picture is left to hide one that was not drawn.
    hostTarget.Bind();
    SetHostileCoverage();
    const CoverageState before = CoverageState::Capture();
    ASSERT_TRUE(hostile->ProcessFrame(input->Desc(), hostTarget.fbo()).ok());
    EXPECT_TRUE(CoverageState::Capture() == before) << "frame " << frame;
    // Off again for the resolve and read-back, and for the clean instance's next frame.
    ResetCoverage();
    EXPECT_LE(MaxByteDifference(hostTarget.Resolve(*resolved), expected), 2) << "frame " << frame;
  }
  SetHostileCoverage();
  const CoverageState beforeEnd = CoverageState::Capture();
  hostile.reset();
  EXPECT_TRUE(CoverageState::Capture() == beforeEnd) << "after de-instantiation";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Routes, HostMultisampleTest,
                         ::testing::Values(RouteCase{"Direct", kDirectRoute},
                                           RouteCase{"ScaledReveal", kScaledRevealRoute},
                                           RouteCase{"Debris", kDebrisRoute}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Vertex state across instantiation and de-instantiation.

TEST_F(PluginPipelineTest, InstanceLifeKeepsTheHostsVertexArrayAndBuffer) {
  // Declared before the instance, so it is destroyed after it even when an ASSERT ends the test
  // early.
  HostVertexObjects objects;
  objects.Bind();
  // No frame is drawn in this test, so a changed binding comes from making or destroying the
  // instance.
  auto instance = Instance(kW, kH, {});
  ASSERT_TRUE(instance);
  GLint vao = 0, buffer = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  EXPECT_EQ(vao, GLint(objects.vao)) << "after instantiation";
  EXPECT_EQ(buffer, GLint(objects.buffer)) << "after instantiation";
  instance.reset();
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  EXPECT_EQ(vao, GLint(objects.vao)) << "after de-instantiation";
  EXPECT_EQ(buffer, GLint(objects.buffer)) << "after de-instantiation";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  ResetRasterState();
}

// ---- The viewport a frame is drawn with.

// An instance created at one size and drawn at another without a resize draws what an
// instance created at the drawn size draws: line widths follow the frame's viewport.
TEST_F(PluginPipelineTest, FrameViewportIsTheTruthForThatFrame) {
  constexpr uint32_t kBigW = 320, kBigH = 180;
  const Settings settings = Fixed({{kBorder, 1.0f}});
  Renderer announced(Instance(kBigW, kBigH, settings), kBigW, kBigH);
  // Made at 160 by 90 but drawn into a 320 by 180 target with no Resize in between; the Renderer's
  // size sets the viewport the frame is drawn with.
  Renderer unannounced(Instance(kBigW / 2, kBigH / 2, settings), kBigW, kBigH);
  ASSERT_TRUE(announced.ok() && unannounced.ok());
  auto input = UploadRGBA8(Figure(int(kBigW), int(kBigH)));
  ASSERT_TRUE(input);
  for (int frame = 0; frame < 2; ++frame) {
    const double t = 2.0 + frame / 30.0;
    const std::vector<uint8_t> expected = announced.Frame(*input, t);
    const std::vector<uint8_t> got = unannounced.Frame(*input, t);
    EXPECT_EQ(MaxByteDifference(got, expected), 0) << "frame " << frame;
  }
}

// ---- Parameter values that are not finite.

struct HostileValueCase {
  const char* name;
  std::vector<ParamValue> values;  // sent after the finite settings
};

class NonFiniteParameterTest : public PluginPipelineTest,
                               public ::testing::WithParamInterface<HostileValueCase> {};

// The value sent last that was finite acts; a frame never turns transparent.
TEST_P(NonFiniteParameterTest, LastFiniteValueActs) {
  const Settings settings = Fixed({{kBorder, 1.0f}, {kSize, 0.3f}, {kMix, 0.8f}});
  Renderer reference(Instance(kW, kH, settings), kW, kH);
  Renderer hostile(Instance(kW, kH, settings), kW, kH);
  ASSERT_TRUE(reference.ok() && hostile.ok());
  // Sent after the finite settings went in with Instance, so there is a last finite value to fall
  // back on, and it equals the reference's.
  ApplySettings(hostile.instance(), GetParam().values);
  auto input = UploadRGBA8(Figure(int(kW), int(kH)));
  ASSERT_TRUE(input);
  for (int frame = 0; frame < 2; ++frame) {
    const double t = 3.0 + frame / 30.0;
    const std::vector<uint8_t> expected = reference.Frame(*input, t);
    const std::vector<uint8_t> got = hostile.Frame(*input, t);
    EXPECT_EQ(MaxByteDifference(got, expected), 0) << "frame " << frame;
    // The figure's centre is there.
    EXPECT_GT(noxtest::PixelAt(got, int(kW), 70, 40)[3], 200) << "frame " << frame;
  }
}

std::vector<ParamValue> EveryParameter(float value) {
  std::vector<ParamValue> all;
  // Runs from 0 up to and including kRenderScale, so a parameter placed after that index would not
  // be sent.
  for (uint32_t i = 0; i <= kRenderScale; ++i) all.push_back({Param(i), value});
  return all;
}

// The two infinities are separate cases because a plain clamp would turn them into the maximum and
// the minimum, where the test expects the earlier 0.3 for size and 0.8 for mix. The EveryParameter
// rows send the bad value to options as well.
INSTANTIATE_TEST_SUITE_P(
    Values, NonFiniteParameterTest,
    ::testing::Values(HostileValueCase{"SizeNaN", {{kSize, kNaN}}},
                      HostileValueCase{"SizePlusInfinity", {{kSize, kInf}}},
                      HostileValueCase{"SizeMinusInfinity", {{kSize, -kInf}}},
                      HostileValueCase{"MixNaN", {{kMix, kNaN}}},
                      HostileValueCase{"MixPlusInfinity", {{kMix, kInf}}},
                      HostileValueCase{"MixMinusInfinity", {{kMix, -kInf}}},
                      HostileValueCase{"InertiaPlusInfinity", {{kInertia, kInf}}},
                      HostileValueCase{"RenderScaleNaN", {{kRenderScale, kNaN}}},
                      HostileValueCase{"EveryParameterNaN", EveryParameter(kNaN)},
                      HostileValueCase{"EveryParameterMinusInfinity", EveryParameter(-kInf)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- One rule for options.

struct OptionRuleCase {
  const char* name;
  float sent;        // a fraction, as an interpolating host sends it
  float equivalent;  // the option it selects, by truncation
};

class OptionRuleTest : public PluginPipelineTest,
                       public ::testing::WithParamInterface<OptionRuleCase> {};

TEST_P(OptionRuleTest, TheOptionTheHostIsToldIsTheOptionThatActs) {
  const OptionRuleCase& c = GetParam();
  Renderer whole(Instance(kW, kH, Fixed({{kRenderScale, c.equivalent}})), kW, kH);
  Renderer fraction(Instance(kW, kH, Fixed({{kRenderScale, c.sent}})), kW, kH);
  ASSERT_TRUE(whole.ok() && fraction.ok());
  // The host reads back the value it sent (code 9); the option it names is the whole
  // part, and that is the option that renders.
  EXPECT_EQ(hostkit::PluginLibrary::AsFloat(
                plugin_->GetParameter(fraction.instance().handle(), kRenderScale)),
            c.sent);
  auto input = UploadRGBA8(Figure(int(kW), int(kH)));
  ASSERT_TRUE(input);
  for (int frame = 0; frame < 2; ++frame) {
    const double t = 4.0 + frame / 30.0;
    // The two Frame calls may run in either order; that does no harm, since each Renderer has its
    // own instance and target.
    EXPECT_EQ(MaxByteDifference(fraction.Frame(*input, t), whole.Frame(*input, t)), 0)
        << "frame " << frame;
  }
}

// The cases separate truncation from rounding: rounded, 1.5 would become 2 and select 0.75 instead
// of full size, and 2.9 would become 3 and select 0.5 instead of 0.75.
INSTANTIATE_TEST_SUITE_P(RenderScale, OptionRuleTest,
                         ::testing::Values(OptionRuleCase{"OnePointFiveIsFull", 1.5f, kScaleFull},
                                           OptionRuleCase{"ThreePointFiveIsFifty", 3.5f, kScale50},
                                           OptionRuleCase{"TwoPointNineIsSeventyFive", 2.9f,
                                                          kScale75}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
