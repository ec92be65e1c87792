#pragma once

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "base/gl/TexelSampler.h"
#include "pipeline/SubjectKey.h"

// Where the subject is, at the fixed field size: r mask, g small blur, b wide blur,
// a premultiplied luma; smoothed over time against flicker.
class MaskField {
 public:
  struct Inputs {
    GLuint inputTexture;
    float maxUV[2];
    int fieldWidth;
    int fieldHeight;
    SubjectKey key;
    float amin;  // follow rate of the temporal smoothing
  };

  bool CompileMask(const char* vertex);
  bool CompileBlur(const char* vertex);
  bool CompileSmooth(const char* vertex);

  bool CreateTargets(int width, int height);
  bool TargetsExist() const;
  // The mask pass, then the blurs and the smoothing.
  void Run(const ScreenQuad& quad, const Inputs& in);
  // The blurs and the smoothing of a raw mask already in maskWork[0] (the motion
  // field's pass makes it when the motion field runs).
  void RunBlurs(const ScreenQuad& quad, const Inputs& in);
  void Release();

  // The smoothed field of the last completed frame.
  const RenderTarget& Current() const { return maskFieldTex[maskFieldIndex]; }
  // The smoothed field of the frame before it.
  const RenderTarget& Previous() const { return maskFieldTex[1 - maskFieldIndex]; }

  ShaderProgram maskProgram;
  ShaderProgram blurProgram;
  ShaderProgram smoothProgram;
  // [0] the raw mask, [1] its horizontal blur; the vertical blur goes straight into
  // the smoothing.
  RenderTarget maskWork[2];
  RenderTarget maskFieldTex[2];
  // Reads the last smoothed field texel by texel; others filter it.
  TexelSampler texelSampler;
  int maskFieldIndex = 0;
  int fieldWarmup = 2;
};

// Mask amin: edge smoothing off (0.001 or less) follows the new field at once.
float FieldSmoothingRate(float edgeSmooth, float dt);
