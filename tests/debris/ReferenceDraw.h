// The per-pixel debris draw (every pixel loops over all 96 pieces), kept only as the
// oracle for the layered draw: a debris system that can draw the same state both ways.
#pragma once

#include <string>

#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "debris/DebrisMaterials.h"
#include "debris/DebrisSystem.h"

namespace debristest {

class ReferenceDebris : public DebrisSystem {
 public:
  using DebrisSystem::Draw;

  // Builds the reference program from its text in the source tree; false with the
  // reason in `error`.
  bool BuildReference(std::string* error);
  void ReleaseReference() { reference.FreeGLResources(); }
  // The per-pixel draw of the current set into the current frame buffer and viewport,
  // with the same inputs Draw takes.
  void DrawReference(const ScreenQuad& quad, const DebrisMaterial& mat, float dt, float aspect);

  ShaderProgram reference;
};

}  // namespace debristest
