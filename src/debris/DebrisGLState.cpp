#include "debris/DebrisGLState.h"

#include <initializer_list>

#include "debris/DebrisLayers.h"

static_assert(ScopedDebrisRasterState::kDrawBuffers >= DebrisLayers::kCount,
              "every piece layer's draw buffer is saved");

ScopedDebrisRasterState::ScopedDebrisRasterState() {
  for (GLuint k = 0; k < kDrawBuffers; ++k) {
    DrawBufferState& b = buffers_[k];
    b.blend = glIsEnabledi(GL_BLEND, k);
    glGetIntegeri_v(GL_BLEND_SRC_RGB, k, &b.srcRgb);
    glGetIntegeri_v(GL_BLEND_DST_RGB, k, &b.dstRgb);
    glGetIntegeri_v(GL_BLEND_SRC_ALPHA, k, &b.srcAlpha);
    glGetIntegeri_v(GL_BLEND_DST_ALPHA, k, &b.dstAlpha);
    glGetIntegeri_v(GL_BLEND_EQUATION_RGB, k, &b.equationRgb);
    glGetIntegeri_v(GL_BLEND_EQUATION_ALPHA, k, &b.equationAlpha);
    glGetBooleani_v(GL_COLOR_WRITEMASK, k, b.mask);
  }
  scissor_ = glIsEnabled(GL_SCISSOR_TEST);
  depth_ = glIsEnabled(GL_DEPTH_TEST);
  stencil_ = glIsEnabled(GL_STENCIL_TEST);
  cull_ = glIsEnabled(GL_CULL_FACE);
  discard_ = glIsEnabled(GL_RASTERIZER_DISCARD);

  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_RASTERIZER_DISCARD);
}

ScopedDebrisRasterState::~ScopedDebrisRasterState() {
  auto set = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
  for (GLuint k = 0; k < kDrawBuffers; ++k) {
    const DrawBufferState& b = buffers_[k];
    b.blend ? glEnablei(GL_BLEND, k) : glDisablei(GL_BLEND, k);
    glBlendFuncSeparatei(k, GLenum(b.srcRgb), GLenum(b.dstRgb), GLenum(b.srcAlpha),
                         GLenum(b.dstAlpha));
    glBlendEquationSeparatei(k, GLenum(b.equationRgb), GLenum(b.equationAlpha));
    glColorMaski(k, b.mask[0], b.mask[1], b.mask[2], b.mask[3]);
  }
  set(GL_SCISSOR_TEST, scissor_);
  set(GL_DEPTH_TEST, depth_);
  set(GL_STENCIL_TEST, stencil_);
  set(GL_CULL_FACE, cull_);
  set(GL_RASTERIZER_DISCARD, discard_);
}

ScopedPieceLayerBlending::ScopedPieceLayerBlending() {
  glEnable(GL_BLEND);
  using L = DebrisLayers;
  for (GLuint k : {GLuint(L::kFront), GLuint(L::kBack)}) {
    glBlendFunci(k, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquationi(k, GL_FUNC_ADD);
  }
  glBlendFuncSeparatei(L::kGlowFrontShadow, GL_ONE, GL_ONE, GL_ONE, GL_ONE);
  glBlendEquationSeparatei(L::kGlowFrontShadow, GL_FUNC_ADD, GL_MAX);
  glBlendFunci(L::kGlowBack, GL_ONE, GL_ONE);
  glBlendEquationi(L::kGlowBack, GL_FUNC_ADD);
}

ScopedPieceLayerBlending::~ScopedPieceLayerBlending() {
  glDisable(GL_BLEND);
  // The GL defaults, so that no draw after this one inherits the layers' functions.
  glBlendFunc(GL_ONE, GL_ZERO);
  glBlendEquation(GL_FUNC_ADD);
}
