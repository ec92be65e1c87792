#pragma once

#include <cstdint>

// One row of constants that makes the shared debris simulation and drawing
// behave like a particular material. Field order is fixed: each field reaches
// the debris shaders as the uniform of the same name.
struct DebrisMaterial {
  float mG;         // gravity, uv/s^2; [0, 0.5) marks a floating material
  float mTau;       // air-drag time constant for a piece of middle size, s
  float mInherit;   // share of the body's velocity a new piece takes on
  float mPop;       // push along the outline normal at birth, and depth velocity
  float mSpin;      // spin and tilt speed scale at birth, rad/s
  float mFlutA;     // flutter amplitude (drawing)
  float mFlutW;     // flutter frequency, rad/s (drawing)
  float mStretch;   // stretch along the motion (drawing)
  float mExpand;    // growth over life (drawing)
  float mTwinkle;   // twinkle depth of the star and spark shapes (drawing)
  float mAdditive;  // glow share of the cloud shape (drawing)
  float mLife;      // life time, s
  float mSizeMin;   // half-extent range in picture heights
  float mSizeMax;
  float mSpawn;    // spawn-rate factor
  float mDrip;     // above 0: pieces drip from down-facing surfaces at rest
  float mQuant;    // above 0.5: pieces snap to a grid of their own size
  float mTurb;     // random turbulence strength
  int32_t mShape;  // shape number of the draw program
  float mSizeBy;   // >0 violent moves give bigger pieces, <0 smaller
  float mRest;     // restitution against body, floor and walls
  float mFric;     // friction against body and floor
  float mCollide;  // 0 disables body, floor and wall collisions
};

constexpr int kDebrisMaterialCount = 10;

// Rows in the order of the "Material" option entries from "Fragment" on.
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];

// Maps the "Material" parameter value to a table row: -1 when debris is off
// ("None", or a value that is not a finite number), autoMaterial (clamped to
// the table) for "Auto", otherwise the row of the chosen entry.
int DebrisMaterialRow(float materialValue, int autoMaterial);
