/*
 * Maps each pixel format, without state, to a printable name and to its GL internal format.
 */
#include "TextureFormat.h"

#include <GL/glew.h>

namespace hostkit {

const char* TextureFormatName(TextureFormat format) {
  switch (format) {
    case TextureFormat::kRGBA8:
      return "RGBA8";
    case TextureFormat::kRGBA16F:
      return "RGBA16F";
    case TextureFormat::kRGBA32F:
      return "RGBA32F";
  }
  return "?";
}

unsigned TextureInternalFormat(TextureFormat format) {
  switch (format) {
    case TextureFormat::kRGBA8:
      return GL_RGBA8;
    case TextureFormat::kRGBA16F:
      return GL_RGBA16F;
    case TextureFormat::kRGBA32F:
      return GL_RGBA32F;
  }
  // Reached only by a value outside the enum, which gets 8-bit RGBA while its name reads "?".
  return GL_RGBA8;
}

}  // namespace hostkit
