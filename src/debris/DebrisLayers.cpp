#include "debris/DebrisLayers.h"

#include "base/gl/HostGLErrors.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScopedBindings.h"

bool DebrisLayers::Ensure(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (Created() && width == width_ && height == height_) return true;
  Release();
  // A size the driver refuses leaves an error of ours; the host finds only its own.
  const ffglex::HostGLErrors hostErrors;
  if (Create(width, height)) return true;
  Release();
  return false;
}

bool DebrisLayers::Create(int width, int height) {
  glGenFramebuffers(1, &framebuffer_);
  glGenTextures(kCount, textures_);
  if (framebuffer_ == 0) return false;
  for (GLuint texture : textures_) {
    if (texture == 0) return false;
    // Read texel for texel only.
    AllocateTexture2D(texture, uint32_t(width), uint32_t(height), GL_RGBA16F, GL_NEAREST);
  }
  ffglex::ScopedFramebufferBinding bind(framebuffer_);
  for (int k = 0; k < kCount; ++k)
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + k), GL_TEXTURE_2D,
                           textures_[k], 0);
  DrawToAll();
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  width_ = width;
  height_ = height;
  return true;
}

void DebrisLayers::DrawToAll() {
  const GLenum buffers[kCount] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                  GL_COLOR_ATTACHMENT3};
  glDrawBuffers(kCount, buffers);
}

void DebrisLayers::Clear() {
  // Through draw buffers 0 and 1 only, two layers at a time: a clear obeys each draw
  // buffer's colour mask, and only the first two are held open for the debris passes.
  const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int k = 0; k < kCount; k += 2) {
    const GLenum pair[2] = {GLenum(GL_COLOR_ATTACHMENT0 + k), GLenum(GL_COLOR_ATTACHMENT0 + k + 1)};
    glDrawBuffers(2, pair);
    glClearBufferfv(GL_COLOR, 0, transparent);
    glClearBufferfv(GL_COLOR, 1, transparent);
  }
}

void DebrisLayers::Release() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  for (GLuint& texture : textures_) {
    if (texture) glDeleteTextures(1, &texture);
    texture = 0;
  }
  framebuffer_ = 0;
  width_ = 0;
  height_ = 0;
}
