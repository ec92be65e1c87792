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
    glActiveTexture(GL_TEXTURE0 + unit);
    savedUnits_[unit]->Restore();
  }
  glActiveTexture(GL_TEXTURE0);
}

void FullscreenPass::BindTexture(GLuint unit, const char* sampler, GLuint texture) {
  if (unit >= savedUnits_.size()) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  if (!savedUnits_[unit]) savedUnits_[unit].emplace().Save(GL_TEXTURE_2D, unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  program_.Set(sampler, static_cast<int>(unit));
}
