#include "framework/FrameParameters.h"

#include <cmath>

namespace {

constexpr const char* kNames[] = {"Mask_Source",  "Scope",       "Luma_Key", "Render_Scale",
                                  "Edge_Smooth",  "Motion_Mode", "Motion",   "Motion_Sens",
                                  "Motion_Decay", "Inertia",     "Debris",   "Collide",
                                  "Ground",       "Material"};

}  // namespace

void FrameParameterSlots::Resolve(const std::vector<std::shared_ptr<ffglqs::Param>>& params) {
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == kSlotCount, "one name per slot");
  for (int slot = 0; slot < kSlotCount; ++slot) {
    index_[slot] = -1;
    for (size_t i = 0; i < params.size(); ++i) {
      if (params[i]->GetName() == kNames[slot]) {
        index_[slot] = static_cast<int>(i);
        break;
      }
    }
  }
}

FrameParameters FrameParameterSlots::Read(
    const std::vector<std::shared_ptr<ffglqs::Param>>& params) const {
  // Values are finite by the time they are stored; the check here keeps the promise
  // even for a parameter kind that stores without it.
  auto value = [&](Slot slot, float fallback) {
    const int i = index_[slot];
    if (i < 0 || static_cast<size_t>(i) >= params.size()) return fallback;
    const float v = params[static_cast<size_t>(i)]->EffectiveValue();
    return std::isfinite(v) ? v : fallback;
  };
  auto has = [&](Slot slot) {
    return index_[slot] >= 0 && static_cast<size_t>(index_[slot]) < params.size();
  };
  FrameParameters p;
  p.maskSource = static_cast<int>(value(kMaskSource, 0.0f));
  p.hasScope = has(kScope);
  p.scopePerson = value(kScope, 1.0f) >= 0.5f;
  p.lumaKey = value(kLumaKey, 0.12f);
  p.renderScale = static_cast<int>(value(kRenderScale, 0.0f));
  p.edgeSmooth = value(kEdgeSmooth, 0.8f);
  p.hasMotionParameters = has(kMotionSens);
  p.motionMode = static_cast<int>(value(kMotionMode, 0.0f));
  p.hasMotion = has(kMotion);
  p.motion = value(kMotion, 1.0f);
  p.motionSens = value(kMotionSens, 0.6f);
  p.motionDecay = value(kMotionDecay, 0.92f);
  p.inertia = value(kInertia, 1.0f);
  p.debris = value(kDebris, 0.0f);
  p.collide = value(kCollide, 1.0f);
  p.ground = value(kGround, 1.0f);
  p.material = static_cast<int>(value(kMaterial, 0.0f));
  return p;
}
