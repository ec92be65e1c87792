// The debris passes draw into their own small targets and then over the host's output;
// a host that enters the frame with blending, scissor, colour masks or face culling of
// its own must neither change the picture nor lose any of that state.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DebrisFixture.h"
#include "HostGLState.h"
#include "PixelChecks.h"

namespace {

using debristest::DebrisTest;
using debristest::Piece;
using debristest::Pieces;

// Every draw buffer the context has, not only the first: their per-buffer state is the
// host's as well.
GLuint DrawBufferCount() {
  GLint count = 0;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &count);
  return GLuint(count);
}

// Per draw buffer: blend on, the four functions, the two equations, the colour mask.
struct BlendBufferState {
  GLboolean blend;
  std::array<GLint, 6> functions;
  std::array<GLboolean, 4> mask;
  bool operator==(const BlendBufferState& o) const {
    return blend == o.blend && functions == o.functions && mask == o.mask;
  }
};

struct RasterState {
  std::vector<BlendBufferState> buffers;
  GLboolean scissor, cull;
  std::array<GLint, 4> scissorBox;
  GLint cullFace;

  static RasterState Capture() {
    RasterState s{};
    s.buffers.resize(DrawBufferCount());
    for (GLuint k = 0; k < s.buffers.size(); ++k) {
      BlendBufferState& b = s.buffers[k];
      b.blend = glIsEnabledi(GL_BLEND, k);
      const GLenum names[6] = {GL_BLEND_SRC_RGB,   GL_BLEND_DST_RGB,      GL_BLEND_SRC_ALPHA,
                               GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};
      for (size_t n = 0; n < 6; ++n) glGetIntegeri_v(names[n], k, &b.functions[n]);
      glGetBooleani_v(GL_COLOR_WRITEMASK, k, b.mask.data());
    }
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    s.cull = glIsEnabled(GL_CULL_FACE);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox.data());
    glGetIntegerv(GL_CULL_FACE_MODE, &s.cullFace);
    return s;
  }
  bool operator==(const RasterState& o) const {
    return buffers == o.buffers && scissor == o.scissor && cull == o.cull &&
           scissorBox == o.scissorBox && cullFace == o.cullFace;
  }
};

// Odd state on every draw buffer the debris passes use, different on each.
void SetHostileState() {
  glEnable(GL_BLEND);
  glBlendFuncSeparatei(0, GL_SRC_ALPHA, GL_DST_COLOR, GL_ZERO, GL_ONE);
  glBlendEquationSeparatei(0, GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
  glBlendFunci(1, GL_ONE_MINUS_DST_ALPHA, GL_SRC_COLOR);
  glBlendEquationi(1, GL_MIN);
  glDisablei(GL_BLEND, 2);
  glBlendFunci(2, GL_ZERO, GL_ZERO);
  glBlendFunci(3, GL_DST_ALPHA, GL_ONE);
  glBlendEquationi(3, GL_FUNC_SUBTRACT);
  glColorMaski(1, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glColorMaski(2, GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  // Further buffers: off with odd functions on one, a mask on the last.
  const GLuint last = DrawBufferCount() - 1;
  glDisablei(GL_BLEND, 4);
  glBlendFuncSeparatei(4, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_DST_ALPHA,
                       GL_ZERO);
  glBlendEquationi(last, GL_MAX);
  glColorMaski(last, GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE);
  glEnable(GL_SCISSOR_TEST);
  glScissor(3, 4, 9, 7);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT_AND_BACK);
}

void SetNeutralState() {
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBlendEquation(GL_FUNC_ADD);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
}

TEST_F(DebrisTest, AHostileHostStateChangesNeitherThePictureNorItself) {
  // Pieces in front, behind and near the floor, over a half transparent picture, so
  // that the pieces in front, behind, their glow and the floor shadow all take part.
  Pieces pieces{};
  for (int i = 0; i < 12; ++i) {
    Piece& p = pieces[size_t(i)];
    p.x = 0.15f + 0.07f * float(i);
    p.y = i % 3 == 0 ? 0.06f : 0.3f + 0.04f * float(i);
    p.z = i % 2 ? -0.4f : 0.3f;
    p.size = 0.09f;
    p.life = 0.8f;
    p.lifeScale = 1.0f;
    p.seed = float(i) * 7.3f;
  }
  struct Case {
    const char* name;
    int row;
  };
  const Case cases[] = {{"Fragment", debristest::kFragment},
                        {"Light (glow)", debristest::kLight},
                        {"Gas Fire (glow and pieces)", debristest::kGasFire}};
  {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<uint8_t> drawn[2];
      for (int hostile = 0; hostile < 2; ++hostile) {
        ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
        debristest::FillSource(debris, 60, 40, 20, 128);
        debristest::WritePieces(debris, pieces);
        debris.ptime = 1.0f;
        debris.frameCounter = 5;
        output->Clear(0.0f, 0.0f, 0.0f, 0.0f);
        output->Bind();
        if (hostile) SetHostileState();
        const RasterState before = RasterState::Capture();
        const noxtest::HostGLState host = noxtest::HostGLState::Capture();
        AsEntryCall([&] { debris.RenderDebris(quad, Inputs(c.row, 0.0f)); });
        EXPECT_TRUE(noxtest::HostStateRestored(host, noxtest::HostGLState::Capture()));
        EXPECT_TRUE(RasterState::Capture() == before) << "the host's raster state was changed";
        SetNeutralState();
        drawn[hostile] = output->ReadRGBA8();
      }
      ASSERT_EQ(drawn[0].size(), drawn[1].size());
      EXPECT_GT(noxtest::MaxChannelDifference(drawn[0], std::vector<uint8_t>(drawn[0].size(), 0)),
                8)
          << "nothing drawn";
      EXPECT_EQ(noxtest::MaxChannelDifference(drawn[0], drawn[1]), 0)
          << "the host's state changed the picture";
    }
  }
}

// The draw counts live pieces with an occlusion query; a host that holds one of its
// own keeps it running, and gets the same picture.
TEST_F(DebrisTest, AHostsOcclusionQueryKeepsRunningAndThePictureIsTheSame) {
  Pieces pieces{};
  for (int i = 0; i < 6; ++i) {
    Piece& p = pieces[size_t(i)];
    p.x = 0.2f + 0.12f * float(i);
    p.y = 0.5f;
    p.z = i % 2 ? -0.3f : 0.2f;
    p.size = 0.1f;
    p.life = 0.9f;
    p.lifeScale = 1.0f;
  }
  struct Case {
    const char* name;
    bool alive;
  };
  // The ways the draw can run: the GPU skipping the piece passes by the live count,
  // everything drawn because the count is not in yet when the draw asks, and everything
  // drawn because the host holds its own query.
  enum Way { kCounted, kCountLate, kHostQuery, kWays };
  using Arrival = DebrisSystem::CountArrival;
  for (const Case& c : {Case{"live pieces", true}, Case{"no live piece", false}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> drawn[kWays];
    for (int way = 0; way < kWays; ++way) {
      ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
      debris.countArrival = way == kCountLate ? Arrival::kNeverIn : Arrival::kAlwaysIn;
      debristest::FillSource(debris, 30, 60, 90, 160);
      debristest::WritePieces(debris, c.alive ? pieces : Pieces{});
      // Opaque tiles in both atlases, whichever the atlas pass copies from.
      for (const RenderTarget& atlas : debris.atlas) {
        glBindFramebuffer(GL_FRAMEBUFFER, atlas.FramebufferId());
        const GLfloat tile[4] = {0.8f, 0.5f, 0.2f, 1.0f};
        glClearBufferfv(GL_COLOR, 0, tile);
      }
      debris.ptime = 2.0f;
      debris.frameCounter = 9;
      output->Clear(0.0f, 0.0f, 0.0f, 0.0f);
      output->Bind();
      GLuint query = 0;
      if (way == kHostQuery) {
        glGenQueries(1, &query);
        glBeginQuery(GL_SAMPLES_PASSED, query);
      }
      AsEntryCall([&] { debris.RenderDebris(quad, Inputs(debristest::kFragment, 0.0f)); });
      debris.countArrival = Arrival::kAsItComes;
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      if (way == kHostQuery) {
        GLint active = 0;
        glGetQueryiv(GL_SAMPLES_PASSED, GL_CURRENT_QUERY, &active);
        EXPECT_EQ(GLuint(active), query) << "the host's query was ended";
        glEndQuery(GL_SAMPLES_PASSED);
        glDeleteQueries(1, &query);
      }
      drawn[way] = output->ReadRGBA8();
    }
    EXPECT_EQ(noxtest::MaxChannelDifference(drawn[kCounted], drawn[kHostQuery]), 0);
    EXPECT_EQ(noxtest::MaxChannelDifference(drawn[kCountLate], drawn[kHostQuery]), 0);
    const std::vector<uint8_t> plain(drawn[0].size(), 0);
    EXPECT_GT(noxtest::MaxChannelDifference(drawn[kCounted], plain), 8) << "nothing drawn";
    if (c.alive) {
      // The pieces show, over the effect picture.
      std::vector<uint8_t> picture(drawn[0].size());
      for (size_t i = 0; i < picture.size(); i += 4) {
        picture[i] = 30;
        picture[i + 1] = 60;
        picture[i + 2] = 90;
        picture[i + 3] = 160;
      }
      EXPECT_GT(noxtest::MaxChannelDifference(drawn[kCounted], picture), 8) << "no piece drawn";
    }
  }
}

}  // namespace
