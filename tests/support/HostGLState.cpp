#include "HostGLState.h"

#include <GL/glew.h>

#include <cstdio>
#include <sstream>

namespace noxtest {

HostGLState HostGLState::Capture() {
  HostGLState state;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &state.drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &state.readFramebuffer);
  glGetIntegerv(GL_VIEWPORT, state.viewport);
  glGetIntegerv(GL_CURRENT_PROGRAM, &state.program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &state.activeTexture);
  // Errors raised before the queries above are what is being looked for; the queries
  // themselves are valid in any state and raise none.
  for (int guard = 0; guard < 64; ++guard) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    if (state.error == GL_NO_ERROR) state.error = error;
  }
  return state;
}

std::string HostGLState::Describe() const {
  std::ostringstream out;
  char error[16];
  std::snprintf(error, sizeof error, "0x%04X", this->error);
  out << "{draw fbo " << drawFramebuffer << ", read fbo " << readFramebuffer << ", viewport ("
      << viewport[0] << ", " << viewport[1] << ", " << viewport[2] << ", " << viewport[3]
      << "), program " << program << ", texture unit " << activeTexture - GL_TEXTURE0
      << ", GL error " << error << "}";
  return out.str();
}

::testing::AssertionResult HostStateRestored(const HostGLState& before, const HostGLState& after) {
  std::ostringstream diff;
  if (after.drawFramebuffer != before.drawFramebuffer) diff << " draw frame buffer;";
  if (after.readFramebuffer != before.readFramebuffer) diff << " read frame buffer;";
  for (int i = 0; i < 4; ++i) {
    if (after.viewport[i] != before.viewport[i]) {
      diff << " viewport;";
      break;
    }
  }
  if (after.program != before.program) diff << " current program;";
  if (after.activeTexture != before.activeTexture) diff << " active texture unit;";
  if (after.error != GL_NO_ERROR) diff << " a GL error is pending;";
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "host GL state changed:" << diff.str() << "\n  before "
                                       << before.Describe() << "\n  after  " << after.Describe();
}

}  // namespace noxtest
