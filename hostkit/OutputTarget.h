// The frame buffer a host asks a plug-in to draw into: one colour texture of a given
// size, bound as the draw target with a matching viewport before each frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TextureFormat.h"

namespace hostkit {

class OutputTarget {
 public:
  // Needs a current GL context; the target belongs to that context.
  static std::unique_ptr<OutputTarget> Create(uint32_t width, uint32_t height, std::string* error,
                                              TextureFormat format = TextureFormat::kRGBA8);

  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  uint32_t fbo() const { return fbo_; }
  uint32_t texture() const { return texture_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  // Binds the frame buffer for drawing and reading and sets the viewport to cover it,
  // the way a host prepares a plug-in's frame.
  void Bind() const;
  // Clears to the given colour; keeps the caller's frame buffer binding.
  void Clear(float r, float g, float b, float a) const;

  // Whole-target read-back in GL row order (bottom row first), 4 values per pixel.
  std::vector<uint8_t> ReadRGBA8() const;
  std::vector<float> ReadRGBA32F() const;

 private:
  OutputTarget() = default;

  uint32_t fbo_ = 0;
  uint32_t texture_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

}  // namespace hostkit
