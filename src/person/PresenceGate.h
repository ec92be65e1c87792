#pragma once

namespace person {

// The segmentation head answers something on every picture, also where no person is
// (on grass it paints a blob over a tenth of the crop): its mask only means a person
// where the presence head agrees. The mask is the segmentation's sigmoid times this
// gate, which opens smoothly between the two presences so a doubtful frame fades the
// mask instead of switching it.
constexpr float kPresenceGateClosed = 0.3f;
constexpr float kPresenceGateOpen = 0.6f;

inline float PresenceGate(float presence) {
  const float t = (presence - kPresenceGateClosed) / (kPresenceGateOpen - kPresenceGateClosed);
  return t <= 0.0f ? 0.0f : t >= 1.0f ? 1.0f : t;
}

}  // namespace person
