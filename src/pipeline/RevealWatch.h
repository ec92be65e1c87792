#pragma once

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"

// Watches where the motion reveal opens, so that a reveal that does nothing useful is
// said once: one that stays shut for seconds shows the effect nowhere, one open over
// nearly the whole picture hides nothing. A coarse grid of points is counted on the GPU
// with an occlusion query and its answer taken only once it is in, a frame or more
// later: the frame never waits for it.
class RevealWatch {
 public:
  // Counts the open points of this frame's trail (when no count is on its way) and takes
  // in a count that has arrived. `scratch` is drawn into at its corner: a frame buffer
  // the grid fits in whose content nobody needs now (the reveal's change target).
  void Watch(const ScreenQuad& quad, const char* vertex, const RenderTarget& scratch, GLuint trail,
             const float maxUV[2], float dt);
  // A frame without the reveal: the stretches start again.
  void Rest();
  void Release();

  // Tests take every count at once, however busy the machine: the stretches are then
  // exactly the frames played.
  bool waitForCounts = false;
  // Off, nothing is counted or said: the benchmark measures the reveal without its watch.
  bool enabled = true;

  // A trail at which the composed main shows at least half of the effect.
  static constexpr float kShown = 0.26f;
  static constexpr int kGridWidth = 64;
  static constexpr int kGridHeight = 36;
  // Nearly the whole picture: this share of the grid's points.
  static constexpr double kNearlyAll = 0.9;
  static constexpr double kSayAfterSeconds = 3.0;
  // A count at most this often: the stretches last seconds, and each count is a pass.
  static constexpr double kCountEvery = 0.25;

 private:
  bool Ready(const char* vertex);
  void TakeCount();
  void Issue(const ScreenQuad& quad, const RenderTarget& scratch, GLuint trail,
             const float maxUV[2]);

  ShaderProgram program;
  bool programFailed = false;
  GLuint query = 0;
  bool counting = false;  // a count is on its way
  double sinceIssued = kCountEvery;
  int points = 0;      // points of the count on its way
  bool known = false;  // a count has arrived since the last rest
  double openShare = 0.0;
  double shutSeconds = 0.0;
  double everywhereSeconds = 0.0;
  bool saidShut = false;
  bool saidEverywhere = false;
};
