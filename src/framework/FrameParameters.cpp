/*
 * Finds the framework parameters by name once, then turns the list into plain typed values for
 * each frame. Resolve stores list positions and Read uses only those, so Resolve has to run first;
 * until then every slot is -1 and Read returns the defaults.
 */
#include "framework/FrameParameters.h"

#include <cmath>

namespace {

// Must stay in the order of the Slot enum. The assertion in Resolve compares only the counts, so
// two swapped names would compile and feed each other's values.
constexpr const char* kNames[] = {
    "Mask_Source", "Scope",       "Luma_Key",     "Render_Scale",     "Edge_Smooth", "Motion_Mode",
    "Motion",      "Motion_Sens", "Motion_Decay", "Inertia",          "Debris",      "Collide",
    "Ground",      "Material",    "Key_Softness", "Learn_Background", "Show_Mask"};

}  // namespace

FrameParameterSlots::FrameParameterSlots() {
  for (int& index : index_) index = -1;
}

void FrameParameterSlots::Resolve(const std::vector<std::shared_ptr<ffglqs::Param>>& params) {
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == kSlotCount, "one name per slot");
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // Cleared first so that a second call forgets a parameter the new list lacks. If a name occurs
    // twice, the first one wins.
    index_[slot] = -1;
    for (size_t i = 0; i < params.size(); ++i) {
      if (params[i]->GetName() == kNames[slot]) {
        index_[slot] = static_cast<int>(i);
        break;
      }
    }
  }
}

// Positions are checked against the list's length but not against the names, so the list must keep
// the order it was resolved with.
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
  // A parameter the effect lacks reads as its registered default (the members'
  // initial values).
  FrameParameters p;
  p.maskSource = static_cast<int>(value(kMaskSource, static_cast<float>(p.maskSource)));
  // Presence is kept apart from the value: without a Scope parameter scopePerson reads true from
  // the fallback 1.0, and only hasScope tells this from a Scope set to 1.
  p.hasScope = has(kScope);
  p.scopePerson = value(kScope, 1.0f) >= 0.5f;
  p.lumaKey = value(kLumaKey, p.lumaKey);
  p.keySoftness = value(kKeySoftness, p.keySoftness);
  // Any non-zero value counts here, while Show_Mask needs at least 0.5: a stored 0.3 would learn
  // but not show the mask.
  p.learnBackground = value(kLearnBackground, 0.0f) != 0.0f;
  p.renderScale = static_cast<int>(value(kRenderScale, static_cast<float>(p.renderScale)));
  p.edgeSmooth = value(kEdgeSmooth, p.edgeSmooth);
  p.motionMode = static_cast<int>(value(kMotionMode, static_cast<float>(p.motionMode)));
  p.hasMotion = has(kMotion);
  p.motion = value(kMotion, p.motion);
  p.motionSens = value(kMotionSens, p.motionSens);
  p.motionDecay = value(kMotionDecay, p.motionDecay);
  p.inertia = value(kInertia, p.inertia);
  p.debris = value(kDebris, p.debris);
  p.collide = value(kCollide, p.collide);
  p.ground = value(kGround, p.ground);
  p.material = static_cast<int>(value(kMaterial, static_cast<float>(p.material)));
  p.showMask = value(kShowMask, 0.0f) >= 0.5f;
  return p;
}
