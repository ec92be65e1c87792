#pragma once

#include "base/gl/GL.h"

// A frame buffer that draws into two existing 2D textures at once (colour attachments
// 0 and 1), so one pass can write two targets. It owns only the frame buffer object;
// the textures stay with their targets and must outlive it. Like the targets, it is
// released explicitly while its context is current.
class TwoColourFramebuffer {
 public:
  bool Create(GLuint texture0, GLuint texture1);
  void Release();
  bool Created() const { return framebuffer_ != 0; }
  GLuint FramebufferId() const { return framebuffer_; }

 private:
  GLuint framebuffer_ = 0;
};
