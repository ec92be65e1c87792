// A synthetic camera scene played through one Tessel effect object frame by frame, with
// the mask field and the host's picture read back and compared with the figure the
// scene knows: what the subject-key tests measure.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PipelineSupport.h"
#include "SyntheticScenes.h"

namespace pipetest {

// The input size of the scene tests: the field is 480 x 270 at this aspect.
constexpr int kSceneW = 240;
constexpr int kSceneH = 135;
// A host running at 15 frames a second: the largest step the frame clock takes whole.
constexpr double kSceneStep = 1.0 / 15.0;

// Intersection over union of the mask (>= 0.5) with the figure (coverage >= 0.5); 1
// when both are empty.
double MaskIoU(const std::vector<float>& mask, const std::vector<float>& figure);
// Texels of the mask at or above 0.5.
int MaskTexels(const std::vector<float>& mask);

// How the scene's figure reaches the effect: in the opaque camera picture, for a key to
// find, or as the same figure given as alpha (its colour over a transparent backdrop),
// the control a keyed body feature is measured against.
enum class SceneInput { kOpaque, kFigureAsAlpha };

class SceneRun {
 public:
  SceneRun(const hostkit::Scene& scene, const Settings& settings,
           SceneInput input = SceneInput::kOpaque);

  bool ready() const { return effect_.ready() && host_ != nullptr; }
  DirectEffect& effect() { return effect_; }

  // Frame `index` of the scene (show time index * kSceneStep) through the effect at the
  // matching host time. `shownIndex` < 0 shows that frame's picture; otherwise the
  // picture of another frame is shown at this frame's time.
  FFResult Frame(int index, int shownIndex = -1);
  // Frames first..last, both included.
  bool Frames(int first, int last);

  // The smoothed mask field's r of the last frame, 480 x fieldHeight().
  std::vector<float> Mask();
  int fieldWidth();
  int fieldHeight();
  // The figure of frame `index` at the field's size.
  std::vector<float> FieldFigure(int index);
  // The last frame's picture and figure at the input size.
  const hostkit::SceneFrame& Shown() const { return shown_; }
  // The host's picture of the last frame, RGBA8, GL row order.
  std::vector<uint8_t> Output() const;

  // IoU of the last frame's mask with the figure of frame `index`.
  double IoU(int index) { return MaskIoU(Mask(), FieldFigure(index)); }

 private:
  const hostkit::Scene& scene_;
  DirectEffect effect_;
  std::unique_ptr<hostkit::OutputTarget> host_;
  SceneInput input_;
  hostkit::SceneFrame shown_;
};

// The frame index at a show time.
inline int SceneFrameAt(double seconds) { return int(seconds / kSceneStep + 0.5); }

}  // namespace pipetest
