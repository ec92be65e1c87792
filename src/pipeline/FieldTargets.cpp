/*
 * Fills a colour target with zeros through a temporary frame buffer binding; a target that was not
 * created is left alone.
 */
#include "pipeline/FieldTargets.h"

#include "base/gl/ScopedBindings.h"

void ClearTarget(const RenderTarget& target) {
  if (!target.Created()) return;
  ffglex::ScopedFramebufferBinding bind(target.FramebufferId());
  ffglex::SetViewport(0, 0, static_cast<GLsizei>(target.Width()),
                      static_cast<GLsizei>(target.Height()));
  const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glClearBufferfv(GL_COLOR, 0, zero);
}
