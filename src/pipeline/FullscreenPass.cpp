/*
 * Sets up GL for one quad draw and undoes it when the object goes. The constructor binds program
 * and target, BindTexture records the units it uses, and the destructor clears those units before
 * the members restore program, frame buffer and viewport.
 */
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
  // A texture left bound could be the next pass's target while a program reads the
  // unit: unbinding is cheap and keeps every pass independent of the last.
  for (GLuint unit = 0; unit < kUnits; ++unit) {
    if (!textureBound_[unit]) continue;
    if (samplerBound_[unit]) glBindSampler(unit, 0);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

void FullscreenPass::BindTexture(GLuint unit, const char* sampler, GLuint texture) {
  if (unit >= kUnits) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  // The keeper must see the unit before this pass first binds over it.
  if (!textureBound_[unit]) {
    ffglex::KeepTextureUnit(unit);
    textureBound_[unit] = true;
  }
  // A sampler object overrides the texture's own filter, so one left by an earlier bind has to go.
  if (samplerBound_[unit]) {
    glBindSampler(unit, 0);
    samplerBound_[unit] = false;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  program_.Set(sampler, static_cast<int>(unit));
}

void FullscreenPass::BindTexture(GLuint unit, const char* sampler, GLuint texture,
                                 GLuint samplerObject) {
  if (unit >= kUnits) return;
  BindTexture(unit, sampler, texture);
  // Comes after the plain overload, which unbinds samplers.
  glBindSampler(unit, samplerObject);
  samplerBound_[unit] = samplerObject != 0;
}
