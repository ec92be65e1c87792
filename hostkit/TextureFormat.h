// Pixel formats the host kit allocates for input textures and output targets.
#pragma once

namespace hostkit {

enum class TextureFormat { kRGBA8, kRGBA16F, kRGBA32F };

const char* TextureFormatName(TextureFormat format);
// The GL internal format (GL_RGBA8, GL_RGBA16F or GL_RGBA32F).
unsigned TextureInternalFormat(TextureFormat format);

}  // namespace hostkit
