#pragma once

#include "base/gl/GL.h"

// Two triangles over clip space with texture coordinates 0..1 (0,0 bottom-left).
class ScreenQuad {
 public:
  bool Initialise(bool flipped = false);
  void Draw() const;
  void Release();

  GLuint VertexArrayId() const { return vao_; }
  GLuint VertexBufferId() const { return vbo_; }

 private:
  GLuint vao_ = 0;
  GLuint vbo_ = 0;
};
