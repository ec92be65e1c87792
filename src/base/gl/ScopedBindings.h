#pragma once

#include "base/gl/GL.h"
#include "base/gl/HostStateKeeper.h"

// Scoped GL bindings for the passes: each puts back on exit (also by exception) what it
// changed. What was current comes from the open keeper's record, never from the driver;
// the host's own state comes back when the keeper closes.
namespace ffglex {

// Binds a frame buffer to draw into. Nothing of ours reads through the read binding,
// so that stays the host's.
class ScopedFramebufferBinding {
 public:
  explicit ScopedFramebufferBinding(GLuint framebuffer) : keeper_(HostStateKeeper::Open()) {
    if (keeper_) {
      previous_ = keeper_->drawFramebuffer;
      keeper_->drawFramebuffer = static_cast<GLint>(framebuffer);
    } else {
      HostStateKeeper::NoteUnkept("a frame buffer binding");
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  }
  ~ScopedFramebufferBinding() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous_));
    if (keeper_) keeper_->drawFramebuffer = previous_;
  }
  ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
  ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;

 private:
  HostStateKeeper* keeper_;
  GLint previous_ = 0;
};

// The keeper puts the host's program back; between passes none is in use.
class ScopedProgramUse {
 public:
  explicit ScopedProgramUse(GLuint program) { glUseProgram(program); }
  ~ScopedProgramUse() { glUseProgram(0); }
  ScopedProgramUse(const ScopedProgramUse&) = delete;
  ScopedProgramUse& operator=(const ScopedProgramUse&) = delete;
};

// Binds a 2D texture on a unit for the life of the object (to set it up, not to read it
// in a pass); the unit holds no texture of ours afterwards and unit 0 is active.
class Scoped2DTextureBinding {
 public:
  explicit Scoped2DTextureBinding(GLuint texture, GLuint unit = 0) : unit_(unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    KeepTextureUnit(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  ~Scoped2DTextureBinding() {
    glActiveTexture(GL_TEXTURE0 + unit_);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  Scoped2DTextureBinding(const Scoped2DTextureBinding&) = delete;
  Scoped2DTextureBinding& operator=(const Scoped2DTextureBinding&) = delete;

 private:
  GLuint unit_ = 0;
};

// Viewport changes are the passes' own; this puts back the one current before.
class ScopedViewport {
 public:
  ScopedViewport() {
    if (HostStateKeeper* keeper = HostStateKeeper::Open()) {
      for (int i = 0; i < 4; ++i) saved_[i] = keeper->viewport[i];
    } else {
      HostStateKeeper::NoteUnkept("a viewport change");
    }
  }
  ~ScopedViewport() { SetViewport(saved_[0], saved_[1], saved_[2], saved_[3]); }
  ScopedViewport(const ScopedViewport&) = delete;
  ScopedViewport& operator=(const ScopedViewport&) = delete;

 private:
  GLint saved_[4] = {0, 0, 0, 0};
};

}  // namespace ffglex
