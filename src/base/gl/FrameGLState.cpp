#include "base/gl/FrameGLState.h"

#include <mutex>
#include <vector>

#include "platform/GLContextHandle.h"

namespace ffglex {

namespace {

// The frame open in each GL context. Calls for one context arrive on one thread at a
// time, but two contexts may render on two threads at once: each keeps its own record
// (a process-wide pointer let one thread's passes restore into another's frame).
// Keyed by context rather than held per thread, so the plug-in library needs no
// thread-local storage; nested frames keep the outer one.
struct OpenFrames {
  std::mutex mutex;
  std::vector<std::pair<void*, FrameGLState*>> byContext;
};

OpenFrames& Frames() {
  static OpenFrames frames;
  return frames;
}

FrameGLState* OpenIn(void* context) {
  OpenFrames& frames = Frames();
  std::lock_guard<std::mutex> lock(frames.mutex);
  for (const auto& entry : frames.byContext)
    if (entry.first == context) return entry.second;
  return nullptr;
}

void SetOpenIn(void* context, FrameGLState* frame) {
  OpenFrames& frames = Frames();
  std::lock_guard<std::mutex> lock(frames.mutex);
  for (auto it = frames.byContext.begin(); it != frames.byContext.end(); ++it) {
    if (it->first != context) continue;
    if (frame)
      it->second = frame;
    else
      frames.byContext.erase(it);
    return;
  }
  if (frame) frames.byContext.emplace_back(context, frame);
}

// The context-wide switches a full-screen pass needs off, in the order of
// Saved::switches.
constexpr GLenum kSwitches[FrameGLState::kSwitchCount] = {
    GL_SCISSOR_TEST,     GL_DEPTH_TEST,         GL_STENCIL_TEST,  GL_CULL_FACE,
    GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD, GL_COLOR_LOGIC_OP};

bool FullMask(const GLboolean mask[4]) { return mask[0] && mask[1] && mask[2] && mask[3]; }

}  // namespace

FrameGLState::FrameGLState() : context_(platform::CurrentGLContext()), outer_(OpenIn(context_)) {
  // The host's program and active unit come back as they were; the frame's passes
  // choose their own.
  glGetIntegerv(GL_CURRENT_PROGRAM, &host_.program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &host_.activeTexture);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &host_.drawFramebuffer);
  glGetIntegerv(GL_VIEWPORT, host_.viewport);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &host_.vertexArray);
  for (GLuint k = 0; k < kDrawBuffers; ++k) {
    host_.blend[k] = glIsEnabledi(GL_BLEND, k);
    if (host_.blend[k]) glDisablei(GL_BLEND, k);
    glGetBooleani_v(GL_COLOR_WRITEMASK, k, host_.colourMask[k]);
    if (!FullMask(host_.colourMask[k])) glColorMaski(k, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  for (int i = 0; i < kSwitchCount; ++i) {
    host_.switches[i] = glIsEnabled(kSwitches[i]);
    if (host_.switches[i]) glDisable(kSwitches[i]);
  }
  // A quad drawn as lines or points covers only its outline: every pass fills.
  glGetIntegerv(GL_POLYGON_MODE, host_.polygonMode);
  if (host_.polygonMode[0] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  drawFramebuffer = host_.drawFramebuffer;
  for (int i = 0; i < 4; ++i) viewport[i] = host_.viewport[i];
  SetOpenIn(context_, this);
}

FrameGLState::~FrameGLState() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(host_.drawFramebuffer));
  glViewport(host_.viewport[0], host_.viewport[1], host_.viewport[2], host_.viewport[3]);
  glBindVertexArray(static_cast<GLuint>(host_.vertexArray));
  for (int i = 0; i < kSwitchCount; ++i)
    if (host_.switches[i]) glEnable(kSwitches[i]);
  if (host_.polygonMode[0] != GL_FILL)
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(host_.polygonMode[0]));
  for (GLuint k = 0; k < kDrawBuffers; ++k) {
    if (host_.blend[k]) glEnablei(GL_BLEND, k);
    const GLboolean* mask = host_.colourMask[k];
    glColorMaski(k, mask[0], mask[1], mask[2], mask[3]);
  }
  for (GLuint unit = 0; unit < kTextureUnits; ++unit) {
    if (!(keptUnits_ & (1u << unit))) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(host_.texture2D[unit]));
    glBindSampler(unit, static_cast<GLuint>(host_.sampler[unit]));
  }
  glActiveTexture(static_cast<GLenum>(host_.activeTexture));
  glUseProgram(static_cast<GLuint>(host_.program));
  SetOpenIn(context_, outer_);
}

void FrameGLState::KeepHostTextureUnit(GLuint unit) {
  if (unit >= kTextureUnits || (keptUnits_ & (1u << unit))) return;
  keptUnits_ |= 1u << unit;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &host_.texture2D[unit]);
  glGetIntegerv(GL_SAMPLER_BINDING, &host_.sampler[unit]);
  if (host_.sampler[unit] != 0) glBindSampler(unit, 0);
}

FrameGLState* FrameGLState::Open() { return OpenIn(platform::CurrentGLContext()); }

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
