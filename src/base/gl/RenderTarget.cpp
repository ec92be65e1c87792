#include "base/gl/RenderTarget.h"

#include <atomic>

#include "base/gl/HostGLErrors.h"
#include "base/gl/ScopedBindings.h"

namespace {
std::atomic<uint32_t> gWidthLimit{0};
std::atomic<uint64_t> gAttempts{0};
}  // namespace

void SetAllocationWidthLimitForTests(uint32_t width) { gWidthLimit = width; }

uint64_t AllocationAttempts() { return gAttempts.load(); }

void AllocateTexture2D(GLuint texture, uint32_t width, uint32_t height, GLenum internalFormat,
                       GLenum filter) {
  ++gAttempts;
  const uint32_t limit = gWidthLimit.load();
  if (limit != 0 && width > limit) return;
  ffglex::Scoped2DTextureBinding bind(texture);
  // With a pixel-unpack buffer of the host's bound, the call below would read that
  // buffer (or fail where it is too small) instead of making empty storage.
  ffglex::SetAsidePixelUnpackBuffer();
  // No pixels are given, so the format and type only have to suit the internal format.
  const bool integer = internalFormat == GL_RGBA32UI;
  const GLenum pixelFormat = integer ? GL_RGBA_INTEGER : GL_RGBA;
  const GLenum pixelType = integer                      ? GL_UNSIGNED_INT
                           : internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE
                                                        : GL_FLOAT;
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, pixelFormat, pixelType, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool RenderTarget::Create(uint32_t width, uint32_t height, GLenum internalFormat, GLenum filter) {
  if (Created()) return false;
  // A size the driver refuses leaves an error of ours; the host finds only its own.
  const ffglex::HostGLErrors hostErrors;
  width_ = width;
  height_ = height;
  format_ = internalFormat;

  glGenFramebuffers(1, &framebuffer_);
  if (framebuffer_ == 0) {
    Release();
    return false;
  }
  glGenTextures(1, &texture_);
  if (texture_ == 0) {
    Release();
    return false;
  }

  AllocateTexture2D(texture_, width, height, internalFormat, filter);

  GLenum status;
  {
    ffglex::ScopedFramebufferBinding bind(framebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    return false;
  }
  return true;
}

void RenderTarget::Release() {
  width_ = 0;
  height_ = 0;
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
  if (texture_) glDeleteTextures(1, &texture_);
  framebuffer_ = 0;
  renderbuffer_ = 0;
  texture_ = 0;
}
