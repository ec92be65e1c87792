/*
 * Switches on separate blending for two draw buffers while the object lives.
 */
#include "debris/DebrisGLState.h"

#include "base/gl/HostStateKeeper.h"

static_assert(ffglex::HostStateKeeper::kDrawBuffers >= ScopedPieceLayerBlending::kDrawBuffers,
              "the keeper holds the host's blend state of every draw buffer the pieces blend");

ScopedPieceLayerBlending::ScopedPieceLayerBlending() {
  ffglex::KeepBlendFunctions();
  for (GLuint k = 0; k < kDrawBuffers; ++k) glEnablei(GL_BLEND, k);
  glBlendFunci(0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBlendEquationi(0, GL_FUNC_ADD);
  // Glows 0.3 and 0.5 add up to 0.8; alphas 0.2 and 0.6 leave 0.6, since GL_MAX ignores the
  // factors.
  glBlendFuncSeparatei(1, GL_ONE, GL_ONE, GL_ONE, GL_ONE);
  glBlendEquationSeparatei(1, GL_FUNC_ADD, GL_MAX);
}

ScopedPieceLayerBlending::~ScopedPieceLayerBlending() {
  // Only the switches are reset here, not functions or equations.
  for (GLuint k = 0; k < kDrawBuffers; ++k) glDisablei(GL_BLEND, k);
}
