#pragma once

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"

// Steadies a keyed input's alpha over time (holding colour where alpha vanishes) and
// marks, per input texel, where the picture moves (the reveal trail).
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
  ShaderProgram revealProgram;
  RenderTarget stabTex[2];
  RenderTarget revealTex[2];
  int stabIndex = 0;
  int stabWarmup = 2;
  bool stabActive = false;
  int revealIndex = 0;
  int revealWarmup = 2;
  bool revealActive = false;
  bool revealFailed = false;
  int stabWidth = 0;
  int stabHeight = 0;

 private:
  bool EnsureTargets(int width, int height);
  bool EnsureReveal(const char* vertex);
};
