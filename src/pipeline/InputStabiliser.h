#pragma once

#include "base/gl/AllocationRetry.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "base/gl/TexelSampler.h"
#include "pipeline/SubjectKey.h"

// Format of the per-texel change (0 or 1) the reveal counts around each texel. Half
// floats hold both exactly and filter in floating point, so reads between texels give
// exact means.
constexpr GLenum kChangeFormat = GL_R16F;

// The reveal trail (r) and this frame's movement (g) in full floats. An 8-bit trail
// multiplied by its per-frame decay rounds back to itself once the step is below half
// a level (at 0.99 and 240 frames per second that is 199 of 255 levels: the trail never
// faded), and half floats stall the same way at the slowest decays. Two float channels
// cost twice an RGBA8 target; the shader snaps the last remnant to 0.
constexpr GLenum kRevealFormat = GL_RG32F;

// Steadies a keyed input's alpha over time (holding colour where alpha vanishes) and
// marks, per input texel, where the picture moves (the reveal trail). The reveal is two
// passes: the change test once per texel (changeTex), then the count, spread and fade.
class InputStabiliser {
 public:
  struct Inputs {
    GLuint hostTexture;
    unsigned pictureWidth;
    unsigned pictureHeight;
    unsigned hardwareWidth;
    unsigned hardwareHeight;
    int workWidth;
    int workHeight;
    float scale;
    float dt;  // the previous frame's step
    bool scopePerson;
    float edgeSmooth;
    // The subject key: behind a screen the stabiliser runs to take its spill out.
    SubjectKey key;
    bool revealRequested;
    float motionSens;
    float motionDecay;
  };

  bool CompileStabiliser(const char* vertex);

  // Runs the stabiliser (and the reveal when requested) and returns the texture every
  // later pass of the frame reads: the stabilised copy, or the host's own texture.
  GLuint Run(const ScreenQuad& quad, const char* vertex, const Inputs& in);

  // The current reveal trail, or 0 when there is none to bind.
  GLuint CurrentReveal() const;
  void Release();

  ShaderProgram stabProgram;
  ShaderProgram changeProgram;
  ShaderProgram revealProgram;
  RenderTarget stabTex[2];
  RenderTarget changeTex;
  RenderTarget revealTex[2];
  // The change test reads the stabilised pictures, the reveal its trail, texel by texel;
  // others filter them.
  TexelSampler texelSampler;
  int stabIndex = 0;
  int stabWarmup = 2;
  bool stabActive = false;
  int revealIndex = 0;
  int revealWarmup = 2;
  bool revealActive = false;
  bool revealFailed = false;
  int stabWidth = 0;
  int stabHeight = 0;
  // Refused targets are asked for again only at another size or some seconds later.
  AllocationRetry stabRetry{"the edge stabiliser"};
  AllocationRetry revealRetry{"the motion reveal"};
  double retryClock = 0.0;  // seconds of frames seen

 private:
  bool StabiliserAvailable(int width, int height);
  bool RevealAvailable(const char* vertex);
  bool EnsureTargets(int width, int height);
  bool EnsureReveal(const char* vertex);
  void ReleaseReveal();
  void RunReveal(const ScreenQuad& quad, const Inputs& in, int previous);
};
