#pragma once

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"

// Recent movement at field size: r a soft fading trail, g this frame's raw motion,
// b the input's luma (the next frame compares against it).
class MotionField {
 public:
  struct Inputs {
    GLuint inputTexture;
    float maxUV[2];
    int fieldWidth;
    int fieldHeight;
    float sens;
    float decay;
    float dt;
  };

  bool Compile(const char* vertex);
  // Creates both targets cleared to zero.
  bool CreateTargets(int width, int height);
  bool TargetsExist() const { return motionTex[0].Created() && motionTex[1].Created(); }
  void Run(const ScreenQuad& quad, const Inputs& in);
  void Release();
  const RenderTarget& Current() const { return motionTex[motionIndex]; }

  ShaderProgram motionProgram;
  RenderTarget motionTex[2];
  int motionIndex = 0;
  int motionWarmup = 0;
};
