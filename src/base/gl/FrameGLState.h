#pragma once

#include <cstdint>

#include "base/gl/GL.h"

namespace ffglex {

// Everything a frame's passes change that belongs to the host, read once when the frame
// begins and put back once when it ends. While a frame is open it also keeps the frame
// buffer and viewport that are current, so the scoped bindings restore from it without
// asking the driver (on a threaded driver every query waits for the worker thread).
//
// Inside an open frame, change the frame buffer and the viewport only through the
// scoped bindings and SetViewport below, so the record stays true.
class FrameGLState {
 public:
  // Reads the host's bindings and raster switches, then switches off everything that
  // would change what a full-screen pass writes (blending and a partial colour mask on
  // the draw buffers a pass writes, scissor, depth, stencil, culling, sRGB conversion,
  // rasterizer discard, logic operations) and fills polygons. All of these stay so for
  // the whole frame: a pass that switches one on switches it off again, and nothing
  // needs to ask the driver about them.
  FrameGLState();
  // Puts back the host's program, active unit, frame buffers, viewport, vertex array,
  // raster switches and the texture and sampler of every unit the frame bound a texture
  // on.
  ~FrameGLState();
  FrameGLState(const FrameGLState&) = delete;
  FrameGLState& operator=(const FrameGLState&) = delete;

  // The frame being drawn, or null outside a frame (tests that call a pass directly).
  static FrameGLState* Open();

  // Switches that act on the whole context, in the order of Saved::switches.
  static constexpr int kSwitchCount = 7;
  // The draw buffers a full-screen pass writes (the body physics writes two). Blending
  // and colour masks are per draw buffer; the host's on the others are never touched.
  static constexpr GLuint kDrawBuffers = 2;

  // The texture units a pass may bind on (the fragment stage offers at least 16).
  static constexpr GLuint kTextureUnits = 16;

  // Called with `unit` active, before the frame's first texture bind there: keeps the
  // host's 2D texture and sampler object of that unit to put back when the frame ends,
  // and binds no sampler object there, so our textures are read with their own
  // filtering and wrapping. Units the frame never binds on are never asked about.
  void KeepHostTextureUnit(GLuint unit);

  // The host's viewport as it was when the frame began.
  const GLint* HostViewport() const { return host_.viewport; }

  // What is current now (kept up to date by the scoped bindings).
  GLint drawFramebuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};

 private:
  struct Saved {
    GLint program = 0;
    GLint activeTexture = GL_TEXTURE0;
    GLint drawFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint vertexArray = 0;
    GLboolean switches[kSwitchCount] = {};
    // Front and back; core contexts keep one mode for both, some drivers answer two.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    GLboolean blend[kDrawBuffers] = {};
    GLboolean colourMask[kDrawBuffers][4] = {};
    GLint texture2D[kTextureUnits] = {};
    GLint sampler[kTextureUnits] = {};
  } host_;
  uint32_t keptUnits_ = 0;  // bit u: unit u's texture and sampler are in host_
  void* context_ = nullptr;
  FrameGLState* outer_ = nullptr;
};

// glViewport that keeps an open frame's record true.
void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height);

}  // namespace ffglex
