#include "base/gl/FrameGLState.h"

namespace ffglex {

namespace {

// Every call arrives on the host's one rendering thread (frames of two instances never
// overlap), so one pointer is enough; nested frames keep the outer one.
FrameGLState* gOpenFrame = nullptr;

// The switches a full-screen pass needs off, in the order of Saved::switches. Blending
// comes first and is read and set for draw buffer 0 only (the one our passes write), so
// that a host's per-buffer blending on the other draw buffers is never touched.
constexpr GLenum kSwitches[FrameGLState::kSwitchCount] = {
    GL_BLEND,     GL_SCISSOR_TEST,     GL_DEPTH_TEST,        GL_STENCIL_TEST,
    GL_CULL_FACE, GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD};

void SetSwitch(int i, bool on) {
  if (kSwitches[i] == GL_BLEND)
    on ? glEnablei(GL_BLEND, 0) : glDisablei(GL_BLEND, 0);
  else
    on ? glEnable(kSwitches[i]) : glDisable(kSwitches[i]);
}

}  // namespace

FrameGLState::FrameGLState() : outer_(gOpenFrame) {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &host_.drawFramebuffer);
  glGetIntegerv(GL_VIEWPORT, host_.viewport);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &host_.vertexArray);
  glGetBooleanv(GL_COLOR_WRITEMASK, host_.colourMask);
  for (int i = 0; i < kSwitchCount; ++i) {
    host_.switches[i] = glIsEnabled(kSwitches[i]);
    if (host_.switches[i]) SetSwitch(i, false);
  }
  if (!host_.colourMask[0] || !host_.colourMask[1] || !host_.colourMask[2] || !host_.colourMask[3])
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  drawFramebuffer = host_.drawFramebuffer;
  for (int i = 0; i < 4; ++i) viewport[i] = host_.viewport[i];
  gOpenFrame = this;
}

FrameGLState::~FrameGLState() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(host_.drawFramebuffer));
  glViewport(host_.viewport[0], host_.viewport[1], host_.viewport[2], host_.viewport[3]);
  glBindVertexArray(static_cast<GLuint>(host_.vertexArray));
  for (int i = 0; i < kSwitchCount; ++i)
    if (host_.switches[i]) SetSwitch(i, true);
  glColorMaski(0, host_.colourMask[0], host_.colourMask[1], host_.colourMask[2],
               host_.colourMask[3]);
  for (GLuint unit = 0; unit < kTextureUnits; ++unit) {
    if (!(keptUnits_ & (1u << unit))) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(host_.texture2D[unit]));
    glBindSampler(unit, static_cast<GLuint>(host_.sampler[unit]));
  }
  glActiveTexture(GL_TEXTURE0);
  gOpenFrame = outer_;
}

void FrameGLState::KeepHostTextureUnit(GLuint unit) {
  if (unit >= kTextureUnits || (keptUnits_ & (1u << unit))) return;
  keptUnits_ |= 1u << unit;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &host_.texture2D[unit]);
  glGetIntegerv(GL_SAMPLER_BINDING, &host_.sampler[unit]);
  if (host_.sampler[unit] != 0) glBindSampler(unit, 0);
}

FrameGLState* FrameGLState::Open() { return gOpenFrame; }

void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  glViewport(x, y, width, height);
  if (FrameGLState* frame = FrameGLState::Open()) {
    frame->viewport[0] = x;
    frame->viewport[1] = y;
    frame->viewport[2] = width;
    frame->viewport[3] = height;
  }
}

}  // namespace ffglex
