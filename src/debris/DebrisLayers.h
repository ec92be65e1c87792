#pragma once

#include <cstddef>
#include <cstdint>

#include "base/gl/GL.h"

// The piece layers of the debris draw, the size of the output: one frame buffer with
// four 16-bit float colour attachments, in the order the piece program writes them.
class DebrisLayers {
 public:
  enum Layer { kFront = 0, kBack = 1, kGlowFrontShadow = 2, kGlowBack = 3, kCount = 4 };
  static constexpr size_t kBytesPerTexel = 8;  // RGBA16F

  DebrisLayers() = default;
  ~DebrisLayers() = default;
  DebrisLayers(const DebrisLayers&) = delete;
  DebrisLayers& operator=(const DebrisLayers&) = delete;

  // Keeps the layers at width x height, recreating them when the size changed.
  bool Ensure(int width, int height);
  void Release();
  // Clears every layer to transparent black, leaving draw buffers 0 and 1 on the last
  // two; the frame buffer must be bound.
  static void Clear();
  // Points the bound layer frame buffer's draw buffers at all four layers again.
  static void DrawToAll();

  bool Created() const { return framebuffer_ != 0; }
  GLuint FramebufferId() const { return framebuffer_; }
  GLuint TextureId(Layer layer) const { return textures_[layer]; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t MemoryBytes() const {
    return size_t(width_) * size_t(height_) * kBytesPerTexel * size_t(kCount);
  }

 private:
  bool Create(int width, int height);

  GLuint framebuffer_ = 0;
  GLuint textures_[kCount] = {0, 0, 0, 0};
  int width_ = 0;
  int height_ = 0;
};
