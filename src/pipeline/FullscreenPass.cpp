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
  for (GLuint unit = 0; unit < boundUnits_.size(); ++unit) {
    if (!boundUnits_[unit]) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

void FullscreenPass::BindTexture(GLuint unit, const char* sampler, GLuint texture) {
  if (unit >= boundUnits_.size()) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  boundUnits_[unit] = true;
  program_.Set(sampler, static_cast<int>(unit));
}
