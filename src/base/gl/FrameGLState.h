#pragma once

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
  // would change what a full-screen pass writes (blending, scissor, depth, stencil,
  // culling, sRGB conversion, a partial colour mask).
  FrameGLState();
  // Puts back the host's frame buffers, viewport, vertex array and raster switches.
  ~FrameGLState();
  FrameGLState(const FrameGLState&) = delete;
  FrameGLState& operator=(const FrameGLState&) = delete;

  // The frame being drawn, or null outside a frame (tests that call a pass directly).
  static FrameGLState* Open();

  // The host's viewport as it was when the frame began.
  const GLint* HostViewport() const { return host_.viewport; }

  // What is current now (kept up to date by the scoped bindings).
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};

 private:
  struct Saved {
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint vertexArray = 0;
    GLboolean switches[6] = {};
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  } host_;
  FrameGLState* outer_ = nullptr;
};

// glViewport that keeps an open frame's record true.
void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height);

}  // namespace ffglex
