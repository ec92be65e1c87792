#include "debris/DebrisGLState.h"

#include <initializer_list>

#include "base/gl/FrameGLState.h"

static_assert(ScopedDebrisRasterState::kDrawBuffers >= ScopedPieceLayerBlending::kDrawBuffers,
              "every draw buffer the piece draws blend is saved");

namespace {

constexpr GLenum kSwitches[] = {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE,
                                GL_RASTERIZER_DISCARD};

}  // namespace

ScopedDebrisRasterState::ScopedDebrisRasterState()
    : inFrame_(ffglex::FrameGLState::Open() != nullptr) {
  // Inside a frame the first draw buffers' switches and masks are the frame record's.
  const GLuint firstOwn = inFrame_ ? ffglex::FrameGLState::kDrawBuffers : 0;
  for (GLuint k = 0; k < kDrawBuffers; ++k) {
    DrawBufferState& b = buffers_[k];
    if (k >= firstOwn) {
      b.blend = glIsEnabledi(GL_BLEND, k);
      glGetBooleani_v(GL_COLOR_WRITEMASK, k, b.mask);
      if (b.blend) glDisablei(GL_BLEND, k);
      if (!b.mask[0] || !b.mask[1] || !b.mask[2] || !b.mask[3])
        glColorMaski(k, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    glGetIntegeri_v(GL_BLEND_SRC_RGB, k, &b.srcRgb);
    glGetIntegeri_v(GL_BLEND_DST_RGB, k, &b.dstRgb);
    glGetIntegeri_v(GL_BLEND_SRC_ALPHA, k, &b.srcAlpha);
    glGetIntegeri_v(GL_BLEND_DST_ALPHA, k, &b.dstAlpha);
    glGetIntegeri_v(GL_BLEND_EQUATION_RGB, k, &b.equationRgb);
    glGetIntegeri_v(GL_BLEND_EQUATION_ALPHA, k, &b.equationAlpha);
  }
  if (inFrame_) return;
  for (size_t i = 0; i < kSwitchCount; ++i) {
    switches_[i] = glIsEnabled(kSwitches[i]);
    if (switches_[i]) glDisable(kSwitches[i]);
  }
}

ScopedDebrisRasterState::~ScopedDebrisRasterState() {
  const GLuint firstOwn = inFrame_ ? ffglex::FrameGLState::kDrawBuffers : 0;
  for (GLuint k = 0; k < kDrawBuffers; ++k) {
    const DrawBufferState& b = buffers_[k];
    if (k >= firstOwn) {
      b.blend ? glEnablei(GL_BLEND, k) : glDisablei(GL_BLEND, k);
      glColorMaski(k, b.mask[0], b.mask[1], b.mask[2], b.mask[3]);
    }
    glBlendFuncSeparatei(k, GLenum(b.srcRgb), GLenum(b.dstRgb), GLenum(b.srcAlpha),
                         GLenum(b.dstAlpha));
    glBlendEquationSeparatei(k, GLenum(b.equationRgb), GLenum(b.equationAlpha));
  }
  if (inFrame_) return;
  for (size_t i = 0; i < kSwitchCount; ++i)
    if (switches_[i]) glEnable(kSwitches[i]);
}

ScopedPieceLayerBlending::ScopedPieceLayerBlending() {
  for (GLuint k = 0; k < kDrawBuffers; ++k) glEnablei(GL_BLEND, k);
  glBlendFunci(0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBlendEquationi(0, GL_FUNC_ADD);
  glBlendFuncSeparatei(1, GL_ONE, GL_ONE, GL_ONE, GL_ONE);
  glBlendEquationSeparatei(1, GL_FUNC_ADD, GL_MAX);
}

ScopedPieceLayerBlending::~ScopedPieceLayerBlending() {
  // Their functions stay until the raster guard puts the host's back (nothing in between
  // blends).
  for (GLuint k = 0; k < kDrawBuffers; ++k) glDisablei(GL_BLEND, k);
}
