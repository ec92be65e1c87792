#include "pipeline/FullscreenPass.h"

FullscreenPass::FullscreenPass(const RenderTarget* target, ShaderProgram& program)
    : use_(program.ProgramId()), program_(program) {
  if (!target) return;
  viewport_.emplace();
  framebuffer_.emplace(target->FramebufferId());
  ffglex::SetViewport(0, 0, static_cast<GLsizei>(target->Width()),
                      static_cast<GLsizei>(target->Height()));
}

FullscreenPass::~FullscreenPass() {
  for (GLuint unit = 0; unit < savedUnits_.size(); ++unit) {
    if (!savedUnits_[unit]) continue;
    // Saving the unit left no sampler object on it; ours goes before the unit's own
    // state (the host's sampler outside a frame) comes back.
    if (samplerBound_[unit]) glBindSampler(unit, 0);
    glActiveTexture(GL_TEXTURE0 + unit);
    savedUnits_[unit]->Restore();
  }
  glActiveTexture(GL_TEXTURE0);
}

void FullscreenPass::BindTexture(GLuint unit, const char* sampler, GLuint texture) {
  if (unit >= savedUnits_.size()) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  if (!savedUnits_[unit]) savedUnits_[unit].emplace().Save(GL_TEXTURE_2D, unit);
  if (samplerBound_[unit]) {
    glBindSampler(unit, 0);
    samplerBound_[unit] = false;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  program_.Set(sampler, static_cast<int>(unit));
}

void FullscreenPass::BindTexture(GLuint unit, const char* sampler, GLuint texture,
                                 GLuint samplerObject) {
  if (unit >= savedUnits_.size()) return;
  BindTexture(unit, sampler, texture);
  glBindSampler(unit, samplerObject);
  samplerBound_[unit] = samplerObject != 0;
}
