#pragma once

#include <memory>
#include <vector>

#include "base/Param.h"

// Every framework parameter the frame pipeline reads, taken once per frame: values are
// finite, option parameters are the option they select (the same rule the host is told
// by), and a parameter the effect does not have reads as its documented fallback.
struct FrameParameters {
  int maskSource = 0;
  bool hasScope = false;
  bool scopePerson = true;
  float lumaKey = 0.12f;
  int renderScale = 0;  // Auto
  float edgeSmooth = 0.8f;
  bool hasMotionParameters = false;  // else the reveal and motion passes use their own fallbacks
  int motionMode = 0;
  bool hasMotion = false;
  float motion = 1.0f;
  float motionSens = 0.6f;
  float motionDecay = 0.92f;
  float inertia = 1.0f;
  float debris = 0.0f;
  float collide = 1.0f;
  float ground = 1.0f;
  int material = 0;
};

// Where each framework parameter sits in the parameter list, found by name once when
// the effect is set up; -1 when the effect has no such parameter.
class FrameParameterSlots {
 public:
  void Resolve(const std::vector<std::shared_ptr<ffglqs::Param>>& params);
  FrameParameters Read(const std::vector<std::shared_ptr<ffglqs::Param>>& params) const;

 private:
  enum Slot {
    kMaskSource,
    kScope,
    kLumaKey,
    kRenderScale,
    kEdgeSmooth,
    kMotionMode,
    kMotion,
    kMotionSens,
    kMotionDecay,
    kInertia,
    kDebris,
    kCollide,
    kGround,
    kMaterial,
    kSlotCount
  };
  int index_[kSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
