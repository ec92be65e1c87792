/*
 * Wraps two given textures in one frame buffer object, holding nothing when creation fails.
 */
#include "base/gl/TwoColourFramebuffer.h"

#include "base/gl/HostGLErrors.h"
#include "base/gl/ScopedBindings.h"

bool TwoColourFramebuffer::Create(GLuint texture0, GLuint texture1) {
  // A second call without Release in between fails, even for the same two textures.
  if (Created()) return false;
  const ffglex::HostGLErrors hostErrors;
  glGenFramebuffers(1, &framebuffer_);
  if (framebuffer_ == 0) return false;
  GLenum status;
  {
    ffglex::ScopedFramebufferBinding bind(framebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, texture1, 0);
    // The draw-buffer list belongs to this frame buffer object, not to the context.
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, buffers);
    status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  }
  // Acted on only after the scoped binding has ended, so Release deletes the object outside that
  // scope.
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    return false;
  }
  return true;
}

void TwoColourFramebuffer::Release() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  framebuffer_ = 0;
}
