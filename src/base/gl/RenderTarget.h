#pragma once

#include <cstdint>

#include "base/gl/GL.h"

// The five-field texture description hosts use for their inputs; a target can
// stand wherever an input texture is expected (hardware size = size).
struct TextureInfo {
  uint32_t width;
  uint32_t height;
  uint32_t hardwareWidth;
  uint32_t hardwareHeight;
  uint32_t handle;
};

// Gives a bound-nowhere texture its storage (no pixels), filtering and clamped edges:
// the one place our textures are allocated, so none of them takes its first contents
// from a pixel-unpack buffer the host left bound. A texture the driver refuses has no
// storage afterwards, so a frame buffer made with it is incomplete.
void AllocateTexture2D(GLuint texture, uint32_t width, uint32_t height, GLenum internalFormat,
                       GLenum filter);

// For tests of what a refused allocation does: allocations wider than `width` (0: no
// limit) are refused here as a driver refuses what it cannot give.
void SetAllocationWidthLimitForTests(uint32_t width);
// Allocations asked for since the process began, refused ones included.
uint64_t AllocationAttempts();

// A frame buffer with exactly one 2D colour texture, clamped edges; filtered linearly
// unless made for reading texel by texel (GL_NEAREST).
class RenderTarget {
 public:
  bool Create(uint32_t width, uint32_t height, GLenum internalFormat, GLenum filter = GL_LINEAR);
  void Release();

  bool Created() const { return framebuffer_ != 0; }
  GLuint FramebufferId() const { return framebuffer_; }
  GLuint TextureId() const { return texture_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  GLenum InternalFormat() const { return format_; }
  TextureInfo Description() const { return {width_, height_, width_, height_, texture_}; }

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  GLenum format_ = 0;
  GLuint framebuffer_ = 0;
  GLuint renderbuffer_ = 0;
  GLuint texture_ = 0;
};
