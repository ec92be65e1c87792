#pragma once

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "base/gl/TexelSampler.h"
#include "base/gl/TwoColourFramebuffer.h"
#include "pipeline/SubjectKey.h"

// Recent movement at field size: r a soft fading trail, g this frame's raw motion,
// b the input's luma (the next frame compares against it).
//
// Its pass reads the same input taps as the mask field's first pass, so it makes that
// pass's texel too: it draws into the mask's raw target (colour attachment 0) and its
// own trail (attachment 1), and the mask field then only blurs and smooths.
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
    // The mask pass's key, for the mask texel this pass makes.
    SubjectKey key;
  };

  bool Compile(const char* vertex);
  // Creates both targets cleared to zero, and the frame buffers that draw into them
  // together with `rawMask` (the mask field's maskWork[0], which must outlive them).
  bool CreateTargets(int width, int height, GLuint rawMask);
  bool TargetsExist() const {
    return motionTex[0].Created() && motionTex[1].Created() && withMask[0].Created() &&
           withMask[1].Created();
  }
  void Run(const ScreenQuad& quad, const Inputs& in);
  void Release();
  const RenderTarget& Current() const { return motionTex[motionIndex]; }

  ShaderProgram motionProgram;
  RenderTarget motionTex[2];
  // Reads the last trail texel by texel; others filter it.
  TexelSampler texelSampler;
  // withMask[k]: the raw mask and motionTex[k].
  TwoColourFramebuffer withMask[2];
  int motionIndex = 0;
  int motionWarmup = 0;
};
