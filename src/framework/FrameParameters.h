#pragma once

#include <memory>
#include <vector>

#include "base/Param.h"
#include "framework/FrameworkDefaults.h"

// Every framework parameter the frame pipeline reads, taken once per frame: values are
// finite, option parameters are the option they select (the same rule the host is told
// by), and a parameter the effect does not have reads as its documented fallback.
struct FrameParameters {
  int maskSource = 0;
  bool hasScope = false;
  bool scopePerson = true;
  float lumaKey = framework_defaults::kLumaKey;
  float keySoftness = framework_defaults::kKeySoftness;
  bool learnBackground = false;
  int renderScale = static_cast<int>(framework_defaults::kRenderScale);
  float edgeSmooth = framework_defaults::kEdgeSmooth;
  int motionMode = static_cast<int>(framework_defaults::kMotionMode);
  bool hasMotion = false;
  float motion = framework_defaults::kMotion;
  float motionSens = framework_defaults::kMotionSens;
  float motionDecay = framework_defaults::kMotionDecay;
  float inertia = framework_defaults::kInertia;
  float debris = framework_defaults::kDebris;
  float collide = framework_defaults::kCollide;
  float ground = framework_defaults::kGround;
  int material = static_cast<int>(framework_defaults::kMaterial);
  // "Show_Mask" on "Mask": the frame is the subject mask, white on black.
  bool showMask = false;
};

// Where each framework parameter sits in the parameter list, found by name once when
// the effect is set up; -1 when the effect has no such parameter.
class FrameParameterSlots {
 public:
  FrameParameterSlots();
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
    kKeySoftness,
    kLearnBackground,
    kShowMask,
    kSlotCount
  };
  int index_[kSlotCount];
};
