#pragma once

#include "base/gl/FrameGLState.h"
#include "base/gl/GL.h"
#include "base/gl/SavedTextureUnit.h"

// Scoped GL bindings: each puts back on exit (also by exception) what a pass
// changed, so the host finds its own state after every frame. Inside an open frame
// they take the previous state from the frame's record instead of asking the driver.
namespace ffglex {

// Binds a frame buffer to draw into. Nothing of ours reads through the read binding,
// so that stays the host's and is never asked for.
class ScopedFramebufferBinding {
 public:
  explicit ScopedFramebufferBinding(GLuint framebuffer) : frame_(FrameGLState::Open()) {
    if (frame_) {
      draw_ = frame_->drawFramebuffer;
      frame_->drawFramebuffer = static_cast<GLint>(framebuffer);
    } else {
      glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  }
  ~ScopedFramebufferBinding() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
    if (frame_) frame_->drawFramebuffer = draw_;
  }
  ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
  ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;

 private:
  FrameGLState* frame_;
  GLint draw_ = 0;
};

class ScopedProgramUse {
 public:
  explicit ScopedProgramUse(GLuint program) { glUseProgram(program); }
  ~ScopedProgramUse() { glUseProgram(0); }
  ScopedProgramUse(const ScopedProgramUse&) = delete;
  ScopedProgramUse& operator=(const ScopedProgramUse&) = delete;
};

// Unit 0 is what the host expects active after a frame, so that is what is restored.
class ScopedTextureUnit {
 public:
  explicit ScopedTextureUnit(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
  ~ScopedTextureUnit() { glActiveTexture(GL_TEXTURE0); }
  ScopedTextureUnit(const ScopedTextureUnit&) = delete;
  ScopedTextureUnit& operator=(const ScopedTextureUnit&) = delete;
};

// Binds a texture on a unit for the life of the object and puts back what the unit
// held (see SavedTextureUnit); unit 0 is active afterwards.
class ScopedTextureBinding {
 public:
  ScopedTextureBinding(GLenum target, GLuint texture, GLuint unit = 0) : unit_(unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    saved_.Save(target, unit);
    glBindTexture(target, texture);
  }
  ~ScopedTextureBinding() {
    glActiveTexture(GL_TEXTURE0 + unit_);
    saved_.Restore();
    glActiveTexture(GL_TEXTURE0);
  }
  ScopedTextureBinding(const ScopedTextureBinding&) = delete;
  ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

 private:
  SavedTextureUnit saved_;
  GLuint unit_ = 0;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
 public:
  explicit Scoped2DTextureBinding(GLuint texture, GLuint unit = 0)
      : ScopedTextureBinding(GL_TEXTURE_2D, texture, unit) {}
};

// Viewport changes are the passes' own; this puts the host's back.
class ScopedViewport {
 public:
  ScopedViewport() {
    if (FrameGLState* frame = FrameGLState::Open()) {
      for (int i = 0; i < 4; ++i) saved_[i] = frame->viewport[i];
    } else {
      glGetIntegerv(GL_VIEWPORT, saved_);
    }
  }
  ~ScopedViewport() { SetViewport(saved_[0], saved_[1], saved_[2], saved_[3]); }
  ScopedViewport(const ScopedViewport&) = delete;
  ScopedViewport& operator=(const ScopedViewport&) = delete;

 private:
  GLint saved_[4] = {0, 0, 0, 0};
};

// A texture's storage is made with no pixels to copy; with a pixel-unpack buffer of the
// host's bound, the same call would read the host's buffer (or fail where it is too
// small). Made rarely (the first frames, a new size), so the one query costs nothing a
// frame.
class ScopedNoPixelUnpackBuffer {
 public:
  ScopedNoPixelUnpackBuffer() {
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &host_);
    if (host_ != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  ~ScopedNoPixelUnpackBuffer() {
    if (host_ != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(host_));
  }
  ScopedNoPixelUnpackBuffer(const ScopedNoPixelUnpackBuffer&) = delete;
  ScopedNoPixelUnpackBuffer& operator=(const ScopedNoPixelUnpackBuffer&) = delete;

 private:
  GLint host_ = 0;
};

}  // namespace ffglex
