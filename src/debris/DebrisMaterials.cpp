#include "debris/DebrisMaterials.h"

#include <algorithm>
#include <cmath>

static_assert(sizeof(DebrisMaterial) == 23 * 4, "the material row is 23 packed 32-bit fields");

// clang-format off
// Field order: mG, mTau, mInherit, mPop, mSpin, mFlutA, mFlutW, mStretch,
// mExpand, mTwinkle, mAdditive, mLife, mSizeMin, mSizeMax, mSpawn, mDrip,
// mQuant, mTurb, mShape, mSizeBy, mRest, mFric, mCollide.
const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount] = {
    // Fragment
    {0.03f, 0.3f, 2.0f, 0.13f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f, 0, 0.3f, 0.25f, 0.4f, 1.0f},
    // Solid
    {4.9f, 2.5f, 1.2f, 0.35f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f, 1.0f, 0.0f, 0.0f, 0.0f, 1, 1.0f, 0.45f, 0.3f, 1.0f},
    // Leaf Paper
    {4.9f, 0.09f, 1.4f, 0.2f, 1.5f, 0.28f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f, 2, 0.5f, 0.1f, 0.6f, 1.0f},
    // Water
    {4.9f, 1.5f, 1.3f, 0.45f, 0.0f, 0.0f, 0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f, 3, -1.0f, 0.05f, 0.25f, 1.0f},
    // Viscous
    {4.9f, 0.9f, 0.9f, 0.15f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f, 3, -0.5f, 0.0f, 0.9f, 1.0f},
    // Gas Fire
    {-0.9f, 0.45f, 0.8f, 0.1f, 0.8f, 0.0f, 0.0f, 0.0f, 2.2f, 0.0f, 0.5f, 2.0f, 0.02f, 0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4, 1.0f, 0.0f, 0.05f, 1.0f},
    // Light
    {0.0f, 0.35f, 0.7f, 0.08f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5, 0.0f, 0.0f, 0.0f, 0.0f},
    // Sparks
    {2.2f, 0.7f, 1.6f, 0.3f, 0.0f, 0.0f, 0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f, 2.0f, 0.0f, 0.0f, 0.0f, 6, -0.3f, 0.5f, 0.2f, 1.0f},
    // Sand Dust
    {4.9f, 0.22f, 1.1f, 0.15f, 0.0f, 0.0f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7, 0.0f, 0.2f, 0.5f, 1.0f},
    // Digital
    {3.0f, 0.6f, 1.0f, 0.12f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f, 1.2f, 0.0f, 1.0f, 0.0f, 8, 0.5f, 0.3f, 0.3f, 1.0f},
};
// clang-format on

int DebrisMaterialRow(float materialValue, int autoMaterial) {
  // Values past either end of the list are clamped to the table; a value that
  // is not finite switches debris off and never reaches a float-to-int conversion.
  if (!std::isfinite(materialValue)) return -1;
  const double m = std::round(static_cast<double>(materialValue));
  if (m == 0.0) return -1;
  if (m == 1.0) return std::clamp(autoMaterial, 0, kDebrisMaterialCount - 1);
  // Clamp while still in floating point so huge values cannot overflow an int.
  const double row = std::clamp(m - 2.0, 0.0, static_cast<double>(kDebrisMaterialCount - 1));
  return static_cast<int>(row);
}
