#pragma once

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"

// The subject's body at field size: optical-flow velocity and an inertial spring
// displacement that lags and overshoots, plus the optional once-per-frame low-pass.
class BodyPhysics {
 public:
  struct Inputs {
    GLuint maskField;
    int fieldWidth;
    int fieldHeight;
    float dt;
    float inertia;
  };

  bool CompilePhysics(const char* vertex);
  bool CompileInertia(const char* vertex);
  // Creates both pairs cleared to zero (and the low-pass target when asked).
  bool CreateTargets(int width, int height, bool withInertia);
  bool TargetsExist(bool withInertia) const;
  void Run(const ScreenQuad& quad, const Inputs& in);
  void RunInertia(const ScreenQuad& quad, float aspectYX);
  void Release();
  const RenderTarget& Current() const { return physTex[physIndex]; }

  ShaderProgram physicsProgram;
  ShaderProgram inertiaProgram;
  RenderTarget physTex[2];
  RenderTarget physVTex[2];
  RenderTarget inertiaTex;
  int physIndex = 0;
  int physWarmup = 2;
};
