#pragma once

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "pipeline/TargetPool.h"

// Pieces of the effect picture that break off the moving outline, simulated on the GPU
// (96 pieces, four 96 x 1 float stage textures per state set) and drawn over the
// effect picture into the host's frame buffer.
class DebrisSystem {
 public:
  struct Inputs {
    float dt;
    float amount;
    float inertia;
    float collide;
    float ground;
    int materialRow;  // 0..9
    GLuint physTex;
    GLuint fieldTex;
    GLuint motionTex;
    bool useMotion;
  };

  // Builds the programs and targets on first use; false switches debris off this frame.
  bool EnsureDebris(int width, int height);
  // The pooled target the main pass draws the effect picture into.
  const RenderTarget* SourceTarget() const { return source ? &source->target : nullptr; }
  // Simulation, atlas and draw; the draw writes every pixel of the frame buffer and
  // viewport that are current when it is called.
  void RenderDebris(const ScreenQuad& quad, const Inputs& in);
  void Release();

  int Width() const { return size[0]; }
  int Height() const { return size[1]; }

  ShaderProgram simProgram;
  ShaderProgram drawProgram;
  ShaderProgram atlasProgram;
  PooledTargetSlot source = nullptr;
  RenderTarget stage[2][4];
  RenderTarget atlas[2];
  int currentSet = 0;
  float ptime = 0.0f;
  int frameCounter = 0;
  int size[2] = {0, 0};
  bool programsFailed = false;
};
