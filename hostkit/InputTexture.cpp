/*
 * Uploads a host picture into a new 2D texture, optionally inside a larger allocation. Both public
 * factories pass through Make, which checks the arguments, saves the GL state it changes, uploads,
 * restores that state and only then looks for errors. The object owns the texture name, and
 * deleting it takes a current context just as creating it does.
 */
#include "InputTexture.h"

#include <GL/glew.h>

#include <cstdio>
#include <vector>

#include "HeadlessGL.h"

namespace hostkit {
namespace {

std::string GLErrorText(GLenum error) {
  char text[32];
  std::snprintf(text, sizeof text, "GL error 0x%04X", error);
  return text;
}

}  // namespace

std::unique_ptr<InputTexture> InputTexture::FromRGBA8(uint32_t width, uint32_t height,
                                                      const uint8_t* pixels, std::string* error,
                                                      uint32_t hardwareWidth,
                                                      uint32_t hardwareHeight) {
  return Make(width, height, hardwareWidth, hardwareHeight, TextureFormat::kRGBA8, pixels, error);
}

std::unique_ptr<InputTexture> InputTexture::FromFloat(uint32_t width, uint32_t height,
                                                      const float* pixels, TextureFormat format,
                                                      std::string* error, uint32_t hardwareWidth,
                                                      uint32_t hardwareHeight) {
  // Make chooses the component type from the format, so with RGBA8 it would read these floats as
  // bytes.
  if (format == TextureFormat::kRGBA8) {
    if (error) *error = "float input textures are RGBA16F or RGBA32F";
    return nullptr;
  }
  return Make(width, height, hardwareWidth, hardwareHeight, format, pixels, error);
}

std::unique_ptr<InputTexture> InputTexture::Make(uint32_t width, uint32_t height,
                                                 uint32_t hardwareWidth, uint32_t hardwareHeight,
                                                 TextureFormat format, const void* pixels,
                                                 std::string* error) {
  // The defaults are filled in before the range check. A 1920x1080 picture with a hardware size of
  // 2048x0 becomes 2048x1080.
  if (hardwareWidth == 0) hardwareWidth = width;
  if (hardwareHeight == 0) hardwareHeight = height;
  // The picture may not exceed its allocation, so limiting the hardware size to 16384 limits the
  // picture as well.
  if (width == 0 || height == 0 || hardwareWidth < width || hardwareHeight < height ||
      hardwareWidth > 16384 || hardwareHeight > 16384) {
    if (error) {
      *error = "bad input texture size " + std::to_string(width) + "x" + std::to_string(height) +
               " in " + std::to_string(hardwareWidth) + "x" + std::to_string(hardwareHeight);
    }
    return nullptr;
  }
  if (pixels == nullptr) {
    if (error) *error = "input texture without pixels";
    return nullptr;
  }
  if (GLContext::CurrentNativeHandle() == nullptr) {
    if (error) *error = "cannot create an input texture: no OpenGL context is current";
    return nullptr;
  }

  // Clears errors left by earlier calls, so that the check after the upload reports only what
  // happened here.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint previousTexture = 0;
  GLint previousAlignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);

  const bool isFloat = format != TextureFormat::kRGBA8;
  const GLenum dataType = isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE;
  // Size of a texel in the caller's memory, not in the texture: RGBA16F is uploaded from 32-bit
  // floats too, so it is also 16 bytes.
  const size_t texelBytes = isFloat ? 4 * sizeof(float) : 4;

  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Rows are tightly packed. If the caller had left an alignment of 8, an RGBA8 row of 3 texels
  // (12 bytes) would be read as 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The default minifying filter wants mipmaps; with level 0 alone the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Zeroed first so that the padding around a smaller picture is defined.
  std::vector<uint8_t> zeros(size_t(hardwareWidth) * hardwareHeight * texelBytes, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(TextureInternalFormat(format)),
               static_cast<GLsizei>(hardwareWidth), static_cast<GLsizei>(hardwareHeight), 0,
               GL_RGBA, dataType, zeros.data());
  // Offset 0,0 puts the picture in the lower-left corner, as the first row is the bottom one.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                  GL_RGBA, dataType, pixels);

  // Restored before the error check, so the failure path hands back the caller's bindings too.
  glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  const GLenum glError = glGetError();
  if (glError != GL_NO_ERROR) {
    glDeleteTextures(1, &id);
    if (error) {
      *error = std::string("cannot create a ") + TextureFormatName(format) +
               " input texture: " + GLErrorText(glError);
    }
    return nullptr;
  }

  std::unique_ptr<InputTexture> texture(new InputTexture());
  texture->id_ = id;
  texture->width_ = width;
  texture->height_ = height;
  texture->hardwareWidth_ = hardwareWidth;
  texture->hardwareHeight_ = hardwareHeight;
  texture->format_ = format;
  return texture;
}

// Texture names belong to a context, so the creating one, or one sharing with it, should be
// current here. With none current the delete is skipped.
InputTexture::~InputTexture() {
  if (id_ != 0 && GLContext::CurrentNativeHandle() != nullptr) {
    GLuint id = id_;
    glDeleteTextures(1, &id);
  }
}

}  // namespace hostkit
