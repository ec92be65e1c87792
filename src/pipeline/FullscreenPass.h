#pragma once

#include <array>
#include <optional>

#include "base/gl/RenderTarget.h"
#include "base/gl/ScopedBindings.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"

// One draw of the full-target quad: binds the target with its viewport (or leaves the
// current frame buffer and viewport alone when none is given) and the program for the
// life of the object. On exit no texture or sampler of ours stays bound, unit 0 is active
// and the frame buffer and viewport are those current before; the keeper puts the host's
// own bindings back when the call ends.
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
  static constexpr GLuint kUnits = ffglex::HostStateKeeper::kTextureUnits;
  std::array<bool, kUnits> textureBound_{};
  std::array<bool, kUnits> samplerBound_{};
};
