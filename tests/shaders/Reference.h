// The library's formulas once more in C++ single precision, operation for operation in
// the order the GLSL writes them, as the yardstick for what the GPU computes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace noxtest::ref {

// Computes hashes, value noise, simplex noise and their fractal sums on the CPU, with plain
// structs standing in for the GLSL vectors. The hashes are the fraction of their Raw forms; Vnoise
// blends Hash21 at cell corners and Fbm2 sums Vnoise, while Fbm3 sums Snoise, which permutes its
// lattice by its own polynomial. Nothing keeps state, but the order of operations is part of the
// result: an algebraically equal rewrite can round differently.
struct V2 {
  float x, y;
};
struct V3 {
  float x, y, z;
};
struct V4 {
  float x, y, z, w;
};

inline float Fract(float v) { return v - std::floor(v); }
inline float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
inline float Mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }
inline float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(V2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The hashes end in fract of a product of a few thousand, which magnifies the last-bit
// differences of a fused multiply-add or another dot-product order on the GPU; the Raw
// forms give that product, so a test can bound the error in ulps of it.
inline float Hash11Raw(float p) {
  p = Fract(p * 0.1031f);
  p = p * (p + 33.33f);
  return p * (p + p);
}

inline float Hash21Raw(V2 p) {
  V3 q = {Fract(p.x * 0.1031f), Fract(p.y * 0.1031f), Fract(p.x * 0.1031f)};
  const float d = Dot(q, {q.y + 33.33f, q.z + 33.33f, q.x + 33.33f});
  q = {q.x + d, q.y + d, q.z + d};
  return (q.x + q.y) * q.z;
}

inline V2 Hash22Raw(V2 p) {
  V3 q = {Fract(p.x * 0.1031f), Fract(p.y * 0.1030f), Fract(p.x * 0.0973f)};
  const float d = Dot(q, {q.y + 33.33f, q.z + 33.33f, q.x + 33.33f});
  q = {q.x + d, q.y + d, q.z + d};
  return {(q.x + q.y) * q.z, (q.x + q.z) * q.y};
}

inline V3 Hash32Raw(V2 p) {
  V3 q = {Fract(p.x * 0.1031f), Fract(p.y * 0.1030f), Fract(p.x * 0.0973f)};
  // The dot pairs q with y, x, z, where Hash22Raw uses y, z, x, so Hash32 is not Hash22 with a
  // third value added.
  const float d = Dot(q, {q.y + 33.33f, q.x + 33.33f, q.z + 33.33f});
  q = {q.x + d, q.y + d, q.z + d};
  return {(q.x + q.y) * q.z, (q.x + q.z) * q.y, (q.y + q.z) * q.x};
}

inline float Hash11(float p) { return Fract(Hash11Raw(p)); }
inline float Hash21(V2 p) { return Fract(Hash21Raw(p)); }
inline V2 Hash22(V2 p) {
  const V2 r = Hash22Raw(p);
  return {Fract(r.x), Fract(r.y)};
}
inline V3 Hash32(V2 p) {
  const V3 r = Hash32Raw(p);
  return {Fract(r.x), Fract(r.y), Fract(r.z)};
}

inline float Vnoise(V2 p) {
  const V2 i = {std::floor(p.x), std::floor(p.y)};
  const V2 f = {Fract(p.x), Fract(p.y)};
  // These weights have zero slope at 0 and 1, so neighbouring cells join without a crease. At p =
  // (2.5, 0) they are (0.5, 0), which gives the mean of the hashes at (2, 0) and (3, 0).
  const V2 u = {f.x * f.x * (3.0f - 2.0f * f.x), f.y * f.y * (3.0f - 2.0f * f.y)};
  const float c00 = Hash21(i);
  const float c10 = Hash21({i.x + 1.0f, i.y});
  const float c01 = Hash21({i.x, i.y + 1.0f});
  const float c11 = Hash21({i.x + 1.0f, i.y + 1.0f});
  return Mix(Mix(c00, c10, u.x), Mix(c01, c11, u.x), u.y);
}

inline float Smoothstep(float a, float b, float x) {
  const float d = b - a;
  // Coinciding edges would divide by zero, so they become a step: with a = b = 0.5, x = 0.4 gives
  // 0 and x = 0.5 gives 1. Reversed edges work and give a falling ramp.
  const float t = std::fabs(d) < 1e-20f ? (x < a ? 0.0f : 1.0f) : Clamp01((x - a) / d);
  return t * t * (3.0f - 2.0f * t);
}

inline float Luma(V3 c) { return c.x * 0.299f + c.y * 0.587f + c.z * 0.114f; }

// 3D simplex noise, modulo-289 permutation polynomial.
inline float Snoise(V3 v) {
  // Keeps the permutation's integers exact in float: its largest argument below is 288 + 288 + 1 =
  // 577, and (577 * 34 + 1) * 577 = 11320163 is under 2^24.
  auto m289 = [](float x) { return x - std::floor(x / 289.0f) * 289.0f; };
  auto perm = [&](float x) { return m289((x * 34.0f + 1.0f) * x); };
  const float s = (v.x + v.y + v.z) * (1.0f / 3.0f);
  V3 i = {std::floor(v.x + s), std::floor(v.y + s), std::floor(v.z + s)};
  const float t = (i.x + i.y + i.z) * (1.0f / 6.0f);
  const V3 x0 = {v.x - i.x + t, v.y - i.y + t, v.z - i.z + t};
  // Ranks the components to find the simplex: i1 steps along the largest, i2 along the two
  // largest. For x0 = (0.5, 0.3, 0.1), g is (1, 1, 0), i1 (1, 0, 0) and i2 (1, 1, 0).
  const V3 g = {x0.x >= x0.y ? 1.0f : 0.0f, x0.y >= x0.z ? 1.0f : 0.0f, x0.z >= x0.x ? 1.0f : 0.0f};
  const V3 l = {1.0f - g.x, 1.0f - g.y, 1.0f - g.z};
  const V3 i1 = {std::min(g.x, l.z), std::min(g.y, l.x), std::min(g.z, l.y)};
  const V3 i2 = {std::max(g.x, l.z), std::max(g.y, l.x), std::max(g.z, l.y)};
  const V3 x[4] = {
      x0,
      {x0.x - i1.x + 1.0f / 6.0f, x0.y - i1.y + 1.0f / 6.0f, x0.z - i1.z + 1.0f / 6.0f},
      {x0.x - i2.x + 1.0f / 3.0f, x0.y - i2.y + 1.0f / 3.0f, x0.z - i2.z + 1.0f / 3.0f},
      {x0.x - 0.5f, x0.y - 0.5f, x0.z - 0.5f}};
  // Reduced only now, because x0 above needs the true cell.
  i = {m289(i.x), m289(i.y), m289(i.z)};
  const V3 off[4] = {{0, 0, 0}, i1, i2, {1, 1, 1}};
  float sum = 0.0f;
  const float n = 0.142857142857f;
  for (int k = 0; k < 4; ++k) {
    const float p = perm(perm(perm(i.z + off[k].z) + i.y + off[k].y) + i.x + off[k].x);
    // p modulo 49, split into a 7 by 7 grid: p = 100 leaves j = 2, so gx = 0 and gy = 2.
    const float j = p - 49.0f * std::floor(p * n * n);
    const float gx = std::floor(j * n);
    const float gy = std::floor(j - 7.0f * gx);
    const float xx = gx * (2.0f * n) + (0.5f * n - 1.0f);
    const float yy = gy * (2.0f * n) + (0.5f * n - 1.0f);
    const float h = 1.0f - std::fabs(xx) - std::fabs(yy);
    // A point with h at or below 0 lies on the octahedron's lower half, and sh folds its x and y
    // across by one unit: with both at -13/14, each becomes 1/14.
    const float sh = h <= 0.0f ? -1.0f : 0.0f;
    V3 grad = {xx + (std::floor(xx) * 2.0f + 1.0f) * sh, yy + (std::floor(yy) * 2.0f + 1.0f) * sh,
               h};
    const float norm = 1.79284291400159f - 0.85373472095314f * Dot(grad, grad);
    grad = {grad.x * norm, grad.y * norm, grad.z * norm};
    float m = std::max(0.6f - Dot(x[k], x[k]), 0.0f);
    m = m * m;
    sum += m * m * Dot(grad, x[k]);
  }
  return 42.0f * sum;
}

inline float Fbm2(V2 p) {
  const float c = std::cos(0.5f);
  const float s = std::sin(0.5f);
  float sum = 0.0f;
  float a = 0.5f;
  for (int k = 0; k < 5; ++k) {
    sum += a * Vnoise(p);
    p = {(c * p.x - s * p.y) * 2.03f + 11.7f, (s * p.x + c * p.y) * 2.03f + 11.7f};
    a *= 0.5f;
  }
  // The five weights, 0.5 down to 0.03125, add up to 0.96875; dividing by it keeps the sum in
  // Vnoise's range. A change of octave count must change it too.
  return sum / 0.96875f;
}

inline float Fbm3(V3 p) {
  float sum = 0.0f;
  float a = 0.5f;
  for (int k = 0; k < 4; ++k) {
    sum += a * Snoise(p);
    p = {p.x * 2.02f + 5.1f, p.y * 2.02f + 1.7f, p.z * 2.02f + 9.3f};
    a *= 0.5f;
  }
  // Snoise is signed, so the sum, divided by its four weights' total of 0.9375, is recentred on
  // 0.5.
  return 0.5f + 0.5f * sum / 0.9375f;
}

}  // namespace noxtest::ref
