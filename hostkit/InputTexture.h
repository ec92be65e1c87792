// The texture a host hands to a plug-in as its input: premultiplied RGBA, linear
// filtering, clamped to the edge. The picture may occupy only the lower-left part of
// a larger allocation, as hosts that round textures up do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FFGLTypes.h"
#include "TextureFormat.h"

namespace hostkit {

class InputTexture {
 public:
  // pixels: width * height premultiplied RGBA8 texels in GL row order (the first row is
  // the bottom one). A hardware size of 0 means "same as the picture"; texels outside
  // the picture are transparent black. Needs a current GL context.
  static std::unique_ptr<InputTexture> FromRGBA8(uint32_t width, uint32_t height,
                                                 const uint8_t* pixels, std::string* error,
                                                 uint32_t hardwareWidth = 0,
                                                 uint32_t hardwareHeight = 0);
  // The same from float texels (4 per pixel), stored as RGBA16F or RGBA32F.
  static std::unique_ptr<InputTexture> FromFloat(uint32_t width, uint32_t height,
                                                 const float* pixels, TextureFormat format,
                                                 std::string* error, uint32_t hardwareWidth = 0,
                                                 uint32_t hardwareHeight = 0);

  ~InputTexture();
  InputTexture(const InputTexture&) = delete;
  InputTexture& operator=(const InputTexture&) = delete;

  uint32_t id() const { return id_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t hardwareWidth() const { return hardwareWidth_; }
  uint32_t hardwareHeight() const { return hardwareHeight_; }
  TextureFormat format() const { return format_; }
  // The description code 17 carries for this texture.
  ffgl::TextureDesc Desc() const {
    return ffgl::TextureDesc{width_, height_, hardwareWidth_, hardwareHeight_, id_};
  }

 private:
  InputTexture() = default;
  static std::unique_ptr<InputTexture> Make(uint32_t width, uint32_t height, uint32_t hardwareWidth,
                                            uint32_t hardwareHeight, TextureFormat format,
                                            const void* pixels, std::string* error);

  uint32_t id_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t hardwareWidth_ = 0;
  uint32_t hardwareHeight_ = 0;
  TextureFormat format_ = TextureFormat::kRGBA8;
};

}  // namespace hostkit
