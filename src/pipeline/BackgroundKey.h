#pragma once

#include <cstddef>

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "pipeline/SubjectKey.h"

// Finds the subject of a static camera as what differs from the empty stage: a plate
// of the stage at field size, learned from the frames themselves (at the start, after a
// cut and on demand, then following slowly where the stage is empty), and a cleaned
// key of where the frame differs from it, which the mask pass takes as its mask.
//
// Per frame: the difference (the frame at field size and whether each texel differs),
// two box sums that keep the 5 x 5 window's majority (the key), and ten times a second
// of host time the plate's follow step, after a one-fragment count of how much of the
// picture differs (a cut).
class BackgroundKey {
 public:
  struct Inputs {
    GLuint inputTexture;
    float maxUV[2];
    int fieldWidth;
    int fieldHeight;
    SubjectKey key;  // level and softness; the mode is the background's
    float dt;        // the previous frame's step
    bool learn;      // take the frame in as the empty stage
    // Two field-size RGBA16F targets filtered nearest that hold nothing between frames
    // (the mask field's work targets, written after this key is made).
    const RenderTarget* scratch[2];
  };

  // Seconds of host time between two follow steps of the plate, and the time constants
  // of the follow where the stage is empty and where the subject stands.
  static constexpr float kTick = 0.1f;
  static constexpr double kEmptySeconds = 5.0;
  static constexpr double kSubjectSeconds = 180.0;
  // A ghost's outline texel: quick, so a ghost wears away by texels every tick or two.
  static constexpr double kGhostSeconds = 0.05;

  // Compiles on the first use (an instance that never keys on the background builds
  // nothing), makes the targets for the field size (a new size starts a new plate) and
  // runs the passes. False when a program or target could not be made: the key is then
  // not to be read, and the next call tries again only after a new size.
  bool Run(const ScreenQuad& quad, const char* vertex, const Inputs& in);

  // The cleaned key of the last run, field size, filtered nearest.
  GLuint Key() const { return key_.TextureId(); }
  // The plate of the empty stage (rgb), field size, full floats.
  const RenderTarget& Plate() const { return plate_[plateIndex_]; }
  // Bytes of GPU memory held (the plate pair, the key and the cut count).
  size_t Bytes() const;
  // Drops the plate, the targets and the programs (de-instantiation).
  void Release();

 private:
  bool Ensure(const char* vertex, int width, int height);
  void Difference(const ScreenQuad& quad, const Inputs& in);
  void Majority(const ScreenQuad& quad, const Inputs& in);
  void Follow(const ScreenQuad& quad, const Inputs& in, bool whole);

  ShaderProgram differenceProgram_;
  ShaderProgram boxProgram_;
  ShaderProgram cutProgram_;
  ShaderProgram learnProgram_;
  RenderTarget plate_[2];
  RenderTarget key_;
  RenderTarget cut_;
  int plateIndex_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool fresh_ = true;       // no plate yet: the next run takes the frame in
  bool failed_ = false;     // programs or targets refused at this size
  float sinceTick_ = 0.0f;  // host time since the plate last followed
};
