#pragma once

#include <array>
#include <optional>

#include "base/gl/RenderTarget.h"
#include "base/gl/ScopedBindings.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"

// One draw of the full-target quad: binds the target with its viewport (or leaves the
// current frame buffer and viewport alone when none is given) and the program for the
// life of the object, and on exit puts back what every texture unit it bound held (see
// SavedTextureUnit), the viewport, the frame buffers, the program and unit 0 active.
class FullscreenPass {
 public:
  FullscreenPass(const RenderTarget* target, ShaderProgram& program);
  ~FullscreenPass();
  FullscreenPass(const FullscreenPass&) = delete;
  FullscreenPass& operator=(const FullscreenPass&) = delete;

  // Binds a 2D texture to a unit and points the sampler uniform at it.
  void BindTexture(GLuint unit, const char* sampler, GLuint texture);
  // The same, read through a sampler object (a TexelSampler) for this pass only.
  void BindTexture(GLuint unit, const char* sampler, GLuint texture, GLuint samplerObject);
  ShaderProgram& Program() { return program_; }
  void Draw(const ScreenQuad& quad) { quad.Draw(); }

 private:
  std::optional<ffglex::ScopedViewport> viewport_;
  std::optional<ffglex::ScopedFramebufferBinding> framebuffer_;
  ffglex::ScopedProgramUse use_;
  ShaderProgram& program_;
  std::array<std::optional<ffglex::SavedTextureUnit>, ffglex::FrameGLState::kTextureUnits>
      savedUnits_;
  std::array<bool, ffglex::FrameGLState::kTextureUnits> samplerBound_{};
};
