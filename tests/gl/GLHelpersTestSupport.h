// Small pieces shared by the GL helper tests: capturing what the process writes to
// standard output, drawing one full-target quad, and a few shader texts.
#pragma once

#include <GL/glew.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PixelChecks.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"

namespace gltest {

// Redirects file descriptor 1 into a temporary file for the life of the object.
// Compile errors are written through stdio and flushed, so they land in the file.
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = dup(STDOUT_FILENO);
    if (file_ && saved_ >= 0) dup2(fileno(file_), STDOUT_FILENO);
  }
  ~StdoutCapture() { Finish(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  bool Ok() const { return file_ != nullptr && saved_ >= 0; }

  // Puts standard output back and answers everything written meanwhile.
  std::string Finish() {
    if (!file_) return text_;
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
      saved_ = -1;
    }
    std::rewind(file_);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text_.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  std::string text_;
};

// Pass-through vertex stage in the attribute layout of ScreenQuad; it hands the
// texture coordinate and the position's w (which must read as 1) to the fragment.
inline const char* kUvVertex =
    "#version 410 core\n"
    "layout(location = 0) in vec4 vPosition;\n"
    "layout(location = 1) in vec2 vUV;\n"
    "out vec2 uv;\n"
    "out float w;\n"
    "void main() { gl_Position = vPosition; uv = vUV; w = vPosition.w; }\n";

inline const char* kUvFragment =
    "#version 410 core\n"
    "in vec2 uv;\n"
    "in float w;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(uv, w, 1.0); }\n";

// A fragment stage drawing one uniform colour. `tag` goes into a comment so that each
// test gets texts of its own and so a program cache entry of its own.
inline std::string ColourFragment(const std::string& tag) {
  return "#version 410 core\n// " + tag +
         "\nuniform vec4 colour;\nout vec4 fragColor;\nvoid main() { fragColor = colour; }\n";
}

// Draws `quad` with `program` (already current, uniforms set) into `target` over its
// whole area and reads the target back as floats. Bindings are put back.
inline std::vector<float> DrawAndRead(const ScreenQuad& quad, RenderTarget& target) {
  GLint previousDraw = 0;
  GLint previousRead = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glBindFramebuffer(GL_FRAMEBUFFER, target.FramebufferId());
  glViewport(0, 0, static_cast<GLsizei>(target.Width()), static_cast<GLsizei>(target.Height()));
  quad.Draw();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return noxtest::ReadTextureRGBA32F(target.TextureId(), static_cast<int>(target.Width()),
                                     static_cast<int>(target.Height()));
}

// Fills a target with one colour.
inline void ClearTarget(RenderTarget& target, float r, float g, float b, float a) {
  GLint previousDraw = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.FramebufferId());
  const GLfloat colour[4] = {r, g, b, a};
  glClearBufferfv(GL_COLOR, 0, colour);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
}

// Every pending GL error, drained; GL_NO_ERROR when none.
inline GLenum FirstGLError() {
  GLenum first = GL_NO_ERROR;
  for (int i = 0; i < 64; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    if (first == GL_NO_ERROR) first = error;
  }
  return first;
}

}  // namespace gltest
