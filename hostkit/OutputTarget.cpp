/*
 * Builds a frame buffer with one colour texture for a plug-in to draw into, and clears and reads
 * it back. Create checks the size, allocates both objects, clears them to transparent black and
 * puts the previous bindings back before it judges the result. Bind deliberately leaves the target
 * bound, while Clear restores what it touches. Reading back is left to the pixel helpers, which
 * are given the frame buffer and its full size.
 */
#include "OutputTarget.h"

#include <GL/glew.h>

#include <cstdio>

#include "HeadlessGL.h"
#include "Pixels.h"

namespace hostkit {

std::unique_ptr<OutputTarget> OutputTarget::Create(uint32_t width, uint32_t height,
                                                   std::string* error, TextureFormat format) {
  if (width == 0 || height == 0 || width > 16384 || height > 16384) {
    if (error) {
      *error = "bad output size " + std::to_string(width) + "x" + std::to_string(height);
    }
    return nullptr;
  }
  if (GLContext::CurrentNativeHandle() == nullptr) {
    if (error) *error = "cannot create an output target: no OpenGL context is current";
    return nullptr;
  }
  // Empties the error queue, so that the glGetError below speaks only for this function.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint previousTexture = 0;
  // Drawing and reading have separate bindings, and binding GL_FRAMEBUFFER below replaces both, so
  // both are saved.
  GLint previousDraw = 0;
  GLint previousRead = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);

  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const bool isFloat = format != TextureFormat::kRGBA8;
  // The null pointer allocates storage without filling it; the contents are undefined until the
  // clear below.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(TextureInternalFormat(format)),
               static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
               isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);

  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const GLenum completeness = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Clearing an incomplete frame buffer would itself raise a GL error and blur the one reported
  // below.
  if (completeness == GL_FRAMEBUFFER_COMPLETE) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  const GLenum glError = glGetError();
  // Either sign of failure is enough: the status covers the attachment, the error code covers
  // calls such as an allocation that ran out of memory. Both objects are deleted and both codes go
  // into the message.
  if (completeness != GL_FRAMEBUFFER_COMPLETE || glError != GL_NO_ERROR) {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    if (error) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "cannot create a %s output target: frame buffer status 0x%04X, GL error "
                    "0x%04X",
                    TextureFormatName(format), completeness, glError);
      *error = text;
    }
    return nullptr;
  }

  std::unique_ptr<OutputTarget> target(new OutputTarget());
  target->fbo_ = fbo;
  target->texture_ = texture;
  target->width_ = width;
  target->height_ = height;
  return target;
}

// Both names are meaningful only in the context that made them, so that one should be current.
// Without any current context nothing is deleted.
OutputTarget::~OutputTarget() {
  if (GLContext::CurrentNativeHandle() == nullptr) return;
  GLuint fbo = fbo_;
  GLuint texture = texture_;
  if (fbo != 0) glDeleteFramebuffers(1, &fbo);
  if (texture != 0) glDeleteTextures(1, &texture);
}

// Nothing is saved here; a caller that needs its old frame buffer or viewport must keep them
// itself.
void OutputTarget::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
}

// Binds only the draw side, so the read binding is never disturbed, and puts back the clear colour
// as well as the draw binding.
void OutputTarget::Clear(float r, float g, float b, float a) const {
  GLint previousDraw = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  GLfloat previousColor[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, previousColor);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(previousColor[0], previousColor[1], previousColor[2], previousColor[3]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
}

// Reads from this target's own frame buffer by name, so Bind need not have been called.
std::vector<uint8_t> OutputTarget::ReadRGBA8() const {
  return ReadPixelsRGBA8(fbo_, 0, 0, static_cast<int>(width_), static_cast<int>(height_));
}

// Gives the values as floats, so results from float formats are not squeezed into 8 bits.
std::vector<float> OutputTarget::ReadRGBA32F() const {
  return ReadPixelsRGBA32F(fbo_, 0, 0, static_cast<int>(width_), static_cast<int>(height_));
}

}  // namespace hostkit
