#pragma once

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "base/gl/TexelSampler.h"
#include "base/gl/TwoColourFramebuffer.h"

// The subject's body at field size: optical-flow velocity and an inertial spring
// displacement that lags and overshoots, plus the optional once-per-frame low-pass.
//
// A frame runs two passes: the signal pass makes once what the window and the neighbour
// spread read (signalTex: the tracked signal's differences; spreadTex: last velocity
// and soft mask), then one physics pass reads them and writes the new physVTex and
// physTex together. Each pass draws through a frame buffer with both its targets.
class BodyPhysics {
 public:
  struct Inputs {
    GLuint maskField;
    int fieldWidth;
    int fieldHeight;
    float dt;
    float inertia;
  };

  // Texels of signalTex and spreadTex beyond each side of the field: the window reaches three field
  // texels out (two taps of 1.5).
  static constexpr int kSignalApron = 3;

  bool CompilePhysics(const char* vertex);
  bool CompileInertia(const char* vertex);
  // Creates both pairs cleared to zero (and the low-pass target when asked).
  bool CreateTargets(int width, int height, bool withInertia);
  bool TargetsExist(bool withInertia) const;
  void Run(const ScreenQuad& quad, const Inputs& in);
  // The first pass of Run alone (it changes nothing but signalTex), for timing it.
  void RunSignal(const ScreenQuad& quad, const Inputs& in);
  void RunInertia(const ScreenQuad& quad, float aspectYX);
  void Release();
  const RenderTarget& Current() const { return physTex[physIndex]; }

  ShaderProgram signalProgram;
  ShaderProgram physicsProgram;
  ShaderProgram inertiaProgram;
  RenderTarget physTex[2];
  RenderTarget physVTex[2];
  RenderTarget signalTex;
  RenderTarget spreadTex;
  TwoColourFramebuffer signalFramebuffer;
  // stateFramebuffer[k] draws into physVTex[k] (attachment 0) and physTex[k] (1).
  TwoColourFramebuffer stateFramebuffer[2];
  RenderTarget inertiaTex;
  // Reads the field and the state texel by texel; other passes filter them.
  TexelSampler texelSampler;
  int physIndex = 0;
  int physWarmup = 2;

 private:
  void RunState(const ScreenQuad& quad, const Inputs& in);
};
