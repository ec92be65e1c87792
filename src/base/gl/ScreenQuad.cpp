#include "base/gl/ScreenQuad.h"

#include "base/gl/HostStateKeeper.h"

namespace {
// u, v, x, y, z per vertex.
constexpr GLfloat kVertices[6][5] = {
    {0, 1, -1, 1, 0},  {1, 1, 1, 1, 0}, {0, 0, -1, -1, 0},
    {0, 0, -1, -1, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, -1, 0},
};
constexpr GLsizei kStride = 5 * sizeof(GLfloat);
}  // namespace

bool ScreenQuad::Initialise(bool flipped) {
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  if (vao_ == 0 || vbo_ == 0) {
    Release();
    return false;
  }
  GLfloat vertices[6][5];
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 5; ++k) vertices[i][k] = kVertices[i][k];
    if (flipped) vertices[i][1] = 1.0f - vertices[i][1];
  }
  // The host's vertex array comes back when the keeper closes; its array buffer too.
  ffglex::KeepArrayBuffer();
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  return true;
}

void ScreenQuad::Draw() const {
  if (vao_ == 0 || vbo_ == 0) return;
  // The host's vertex array comes back when the keeper closes.
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void ScreenQuad::Release() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  vbo_ = 0;
  vao_ = 0;
}
