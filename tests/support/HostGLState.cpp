/*
 * Takes a snapshot of the GL state a host cares about and compares two of them. A test captures
 * once before a call and once after it, then passes both to the comparison, which lists each
 * difference and adds a printout of both snapshots. Capturing needs a current context and consumes
 * pending GL errors, so an error seen in the second snapshot was raised after the first.
 */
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
  // Read before the texture loop below, which changes the active unit.
  glGetIntegerv(GL_CURRENT_PROGRAM, &state.program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &state.activeTexture);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &state.vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &state.arrayBuffer);
  // Describe prints the switches by position and HostStateRestored names them by position, so a
  // change of order here must be made there too.
  const GLenum switches[6] = {GL_BLEND,        GL_SCISSOR_TEST, GL_DEPTH_TEST,
                              GL_STENCIL_TEST, GL_CULL_FACE,    GL_FRAMEBUFFER_SRGB};
  for (int i = 0; i < 6; ++i) state.switches[i] = glIsEnabled(switches[i]) == GL_TRUE;
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int i = 0; i < 4; ++i) state.colourMask[i] = mask[i] == GL_TRUE;
  glGetIntegerv(GL_SCISSOR_BOX, state.scissorBox);
  glGetIntegerv(GL_BLEND_SRC_RGB, &state.blendFunc[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &state.blendFunc[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &state.blendFunc[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &state.blendFunc[3]);
  for (int unit = 0; unit < kTextureUnits; ++unit) {
    // Both binding queries answer for the active unit only, so each unit has to be selected in
    // turn.
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.texture2D[unit]);
    glGetIntegerv(GL_SAMPLER_BINDING, &state.sampler[unit]);
  }
  // Puts back the unit saved above; otherwise the snapshot itself would alter the state it
  // measures.
  glActiveTexture(GLenum(state.activeTexture));
  // Errors raised before the queries above are what is being looked for; the queries
  // themselves are valid in any state and raise none.
  for (int guard = 0; guard < 64; ++guard) {
    // GL can hold more than one error flag, so one call may not clear them all. The bound of 64
    // ends the loop even if glGetError never answers GL_NO_ERROR.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    // Later errors are drained but do not replace the first.
    if (state.error == GL_NO_ERROR) state.error = error;
  }
  return state;
}

std::string HostGLState::Describe() const {
  std::ostringstream out;
  char error[16];
  // Formatted as four hex digits, the way GL headers list error codes: 1282 prints as 0x0502,
  // GL_INVALID_OPERATION. The local buffer hides the member of the same name, hence the explicit
  // this.
  std::snprintf(error, sizeof error, "0x%04X", this->error);
  // The active texture is stored as the GL enum, so GL_TEXTURE0 is subtracted to print a plain
  // unit: GL_TEXTURE3 shows as 3. Scissor box, blend function and per-unit bindings are not
  // printed here.
  out << "{draw fbo " << drawFramebuffer << ", read fbo " << readFramebuffer << ", viewport ("
      << viewport[0] << ", " << viewport[1] << ", " << viewport[2] << ", " << viewport[3]
      << "), program " << program << ", texture unit " << activeTexture - GL_TEXTURE0
      << ", vertex array " << vertexArray << ", array buffer " << arrayBuffer << ", switches "
      << switches[0] << switches[1] << switches[2] << switches[3] << switches[4] << switches[5]
      << ", colour mask " << colourMask[0] << colourMask[1] << colourMask[2] << colourMask[3]
      << ", GL error " << error << "}";
  return out.str();
}

::testing::AssertionResult HostStateRestored(const HostGLState& before, const HostGLState& after) {
  // Collects one phrase per difference; a text still empty at the end means the state was
  // restored.
  std::ostringstream diff;
  if (after.drawFramebuffer != before.drawFramebuffer) diff << " draw frame buffer;";
  if (after.readFramebuffer != before.readFramebuffer) diff << " read frame buffer;";
  for (int i = 0; i < 4; ++i) {
    if (after.viewport[i] != before.viewport[i]) {
      diff << " viewport;";
      // One mention is enough however many of the four numbers differ; Describe shows the viewport
      // values.
      break;
    }
  }
  if (after.program != before.program) diff << " current program;";
  if (after.activeTexture != before.activeTexture) diff << " active texture unit;";
  if (after.vertexArray != before.vertexArray) diff << " vertex array;";
  if (after.arrayBuffer != before.arrayBuffer) diff << " array buffer;";
  const char* switchNames[6] = {"blending",     "scissor test", "depth test",
                                "stencil test", "face culling", "sRGB writes"};
  for (int i = 0; i < 6; ++i)
    if (after.switches[i] != before.switches[i]) diff << " " << switchNames[i] << ";";
  for (int i = 0; i < 4; ++i) {
    if (after.colourMask[i] != before.colourMask[i]) {
      diff << " colour mask;";
      break;
    }
  }
  for (int i = 0; i < 4; ++i) {
    // Both arrays have four entries, so one loop covers them and they share a message.
    if (after.scissorBox[i] != before.scissorBox[i] || after.blendFunc[i] != before.blendFunc[i]) {
      diff << " scissor box or blend function;";
      break;
    }
  }
  for (int unit = 0; unit < HostGLState::kTextureUnits; ++unit) {
    // The old and new names are written out because Describe leaves them out, for example " unit 2
    // 2D texture 5 -> 0;".
    if (after.texture2D[unit] != before.texture2D[unit])
      diff << " unit " << unit << " 2D texture " << before.texture2D[unit] << " -> "
           << after.texture2D[unit] << ";";
    if (after.sampler[unit] != before.sampler[unit])
      diff << " unit " << unit << " sampler " << before.sampler[unit] << " -> "
           << after.sampler[unit] << ";";
  }
  // Only the later snapshot counts: an error in the first was pending before the call under test.
  if (after.error != GL_NO_ERROR) diff << " a GL error is pending;";
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "host GL state changed:" << diff.str() << "\n  before "
                                       << before.Describe() << "\n  after  " << after.Describe();
}

}  // namespace noxtest
