#include "base/gl/ScreenQuad.h"

#include "base/gl/FrameGLState.h"

namespace {
// u, v, x, y, z per vertex.
constexpr GLfloat kVertices[6][5] = {
    {0, 1, -1, 1, 0}, {1, 1, 1, 1, 0},   {0, 0, -1, -1, 0},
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
  // The host may keep its own vertex array and buffer bound across our calls.
  GLint hostVertexArray = 0;
  GLint hostArrayBuffer = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &hostVertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &hostArrayBuffer);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(hostArrayBuffer));
  glBindVertexArray(static_cast<GLuint>(hostVertexArray));
  return true;
}

void ScreenQuad::Draw() const {
  if (vao_ == 0 || vbo_ == 0) return;
  // Inside a frame the host's vertex array is put back once when the frame ends;
  // outside one, right after the draw.
  GLint previous = 0;
  const bool inFrame = ffglex::FrameGLState::Open() != nullptr;
  if (!inFrame) glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  if (!inFrame) glBindVertexArray(static_cast<GLuint>(previous));
}

void ScreenQuad::Release() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  vbo_ = 0;
  vao_ = 0;
}
