#include "DemoClip.h"

#include <algorithm>
#include <cmath>

namespace noxrender {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct V2 {
  double x = 0.0;
  double y = 0.0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
double Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double Length(V2 a) { return std::sqrt(Dot(a, a)); }
V2 Rotate(V2 a, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {a.x * c - a.y * s, a.x * s + a.y * c};
}
// Unit vector pointing down, turned by `angle` (positive: towards +x).
V2 Down(double angle) { return {std::sin(angle), -std::cos(angle)}; }

struct Rgb {
  double r, g, b;
};
Rgb Scale(Rgb c, double s) { return {c.r * s, c.g * s, c.b * s}; }
Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Distance to a capsule and the position along it (0 at a, 1 at b).
double Capsule(V2 p, V2 a, V2 b, double r, double* along) {
  const V2 ab = b - a;
  const double len2 = std::max(1e-12, Dot(ab, ab));
  const double h = std::clamp(Dot(p - a, ab) / len2, 0.0, 1.0);
  if (along) *along = h;
  return Length(p - (a + ab * h)) - r;
}

double Smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Rounded look: parts are brighter along their middle and darker at the rim.
double Roundness(double d, double r) { return 0.62 + 0.38 * Smooth(0.0, r, -d); }

struct Pose {
  V2 hipL, hipR, kneeL, kneeR, ankleL, ankleR, toeL, toeR;
  V2 pelvis, neck, shoulderL, shoulderR, elbowL, elbowR, handL, handR, head;
  double lean = 0.0;
  double headTilt = 0.0;
};

// The figure's skeleton at time t, in picture heights with y up.
Pose PoseAt(double t, double aspect) {
  Pose p;
  const double step = 2.0 * kPi * 1.7 * t;  // walk cycle
  // Crosses most of the frame in two seconds and comes back, so a short render
  // already sees the subject travel.
  const double travel = 0.5 + 0.27 * std::sin(2.0 * kPi * t / 4.0 - kPi / 2.0);
  const double cx = aspect * travel;
  const double hop = 0.05 * std::pow(std::max(0.0, std::sin(2.0 * kPi * 0.85 * t)), 4.0);
  const double hipY = 0.45 + 0.018 * std::sin(2.0 * step) + hop;
  p.lean = 0.14 * std::sin(step) + 0.06 * std::sin(2.0 * kPi * 0.4 * t);
  p.pelvis = {cx, hipY};
  const V2 across = Rotate({1.0, 0.0}, p.lean);
  const V2 up = Rotate({0.0, 1.0}, p.lean);
  p.hipL = p.pelvis - across * 0.05;
  p.hipR = p.pelvis + across * 0.05;
  p.neck = p.pelvis + up * 0.27;
  p.shoulderL = p.neck - across * 0.085 - up * 0.025;
  p.shoulderR = p.neck + across * 0.085 - up * 0.025;
  p.headTilt = p.lean * 0.6 + 0.15 * std::sin(step * 0.5 + 0.7);
  p.head = p.neck + Rotate({0.0, 0.09}, p.headTilt);

  // Legs kick out to the sides in turn; the knee bends as the leg comes back.
  const double kickL = -0.12 - 0.38 * std::max(0.0, std::sin(step));
  const double kickR = 0.12 + 0.38 * std::max(0.0, -std::sin(step));
  const double bendL = 0.55 * std::max(0.0, std::cos(step));
  const double bendR = 0.55 * std::max(0.0, -std::cos(step));
  p.kneeL = p.hipL + Down(kickL) * 0.19;
  p.kneeR = p.hipR + Down(kickR) * 0.19;
  p.ankleL = p.kneeL + Down(kickL + bendL) * 0.18;
  p.ankleR = p.kneeR + Down(kickR - bendR) * 0.18;
  p.toeL = p.ankleL + V2{-0.05, -0.01};
  p.toeR = p.ankleR + V2{0.05, -0.01};

  // Arms swing wide in opposite phase, up over the head and down again.
  const double wave = 2.0 * kPi * 0.9 * t;
  const double armL = -(0.35 + 1.9 * (0.5 + 0.5 * std::sin(wave)));
  const double armR = 0.35 + 1.9 * (0.5 + 0.5 * std::sin(wave + kPi));
  const double elbowBendL = -0.7 * std::sin(step + 0.5);
  const double elbowBendR = 0.7 * std::sin(step + 2.0);
  p.elbowL = p.shoulderL + Down(armL + p.lean) * 0.15;
  p.elbowR = p.shoulderR + Down(armR + p.lean) * 0.15;
  p.handL = p.elbowL + Down(armL + p.lean + elbowBendL) * 0.14;
  p.handR = p.elbowR + Down(armR + p.lean + elbowBendR) * 0.14;
  return p;
}

// Premultiplied accumulation of one pixel, parts drawn back to front.
struct Accum {
  double r = 0, g = 0, b = 0, a = 0;
  void Over(Rgb c, double coverage) {
    if (coverage <= 0.0) return;
    r = c.r * coverage + r * (1.0 - coverage);
    g = c.g * coverage + g * (1.0 - coverage);
    b = c.b * coverage + b * (1.0 - coverage);
    a = coverage + a * (1.0 - coverage);
  }
};

const Rgb kSkin{0.95, 0.74, 0.58};
const Rgb kHair{0.22, 0.12, 0.07};
const Rgb kShoe{0.85, 0.12, 0.12};
const Rgb kDenimA{0.16, 0.24, 0.62};
const Rgb kDenimB{0.30, 0.45, 0.86};
const Rgb kSleeveA{0.98, 0.55, 0.10};
const Rgb kSleeveB{0.98, 0.95, 0.88};
const Rgb kShirt[3] = {{0.92, 0.22, 0.50}, {0.99, 0.82, 0.16}, {0.14, 0.68, 0.92}};

void DrawPixel(const Pose& pose, V2 p, double px, Accum* out) {
  auto cover = [px](double d) { return std::clamp(0.5 - d / px, 0.0, 1.0); };
  double along = 0.0;

  // Legs: trousers with rings along the leg, then shoes.
  const V2 hips[2] = {pose.hipL, pose.hipR};
  const V2 knees[2] = {pose.kneeL, pose.kneeR};
  const V2 ankles[2] = {pose.ankleL, pose.ankleR};
  const V2 toes[2] = {pose.toeL, pose.toeR};
  for (int side = 0; side < 2; ++side) {
    double d = Capsule(p, hips[side], knees[side], 0.042, &along);
    if (d < px) {
      const bool ring = int(std::floor(along * 5.0)) % 2 == 0;
      out->Over(Scale(ring ? kDenimA : kDenimB, Roundness(d, 0.042)), cover(d));
    }
    d = Capsule(p, knees[side], ankles[side], 0.035, &along);
    if (d < px) {
      const bool ring = int(std::floor(along * 5.0)) % 2 == 1;
      out->Over(Scale(ring ? kDenimA : kDenimB, Roundness(d, 0.035)), cover(d));
    }
    d = Capsule(p, ankles[side], toes[side], 0.026, nullptr);
    if (d < px) out->Over(Scale(kShoe, Roundness(d, 0.026)), cover(d));
  }

  // Pelvis and torso: a shirt with bold diagonal stripes and a check overlay, in the
  // torso's own frame so the pattern turns with the body.
  {
    double d = Capsule(p, pose.hipL, pose.hipR, 0.05, nullptr);
    if (d < px) out->Over(Scale(kDenimA, Roundness(d, 0.05)), cover(d));
    const V2 local = Rotate(p - pose.pelvis, -pose.lean);
    const double ly = local.y - 0.14;  // torso centre 0.14 above the hips
    const double halfH = 0.125;
    const double halfW = 0.058 + 0.03 * std::clamp((ly + halfH) / (2.0 * halfH), 0.0, 1.0);
    const double round = 0.035;
    const V2 q{std::fabs(local.x) - (halfW - round), std::fabs(ly) - (halfH - round)};
    d = Length({std::max(q.x, 0.0), std::max(q.y, 0.0)}) + std::min(std::max(q.x, q.y), 0.0) -
        round;
    if (d < px) {
      const int band = int(std::floor((local.x + ly) * 16.0 + 100.0)) % 3;
      Rgb c = kShirt[band];
      const bool check =
          (int(std::floor(local.x * 40.0 + 100.0)) + int(std::floor(ly * 40.0 + 100.0))) % 2 == 0;
      if (check) c = Scale(c, 0.82);
      out->Over(Scale(c, Roundness(d, 0.05)), cover(d));
    }
    d = Capsule(p, pose.neck - Rotate({0.0, 0.03}, pose.lean), pose.head, 0.022, nullptr);
    if (d < px) out->Over(Scale(kSkin, 0.85), cover(d));
  }

  // Arms: striped sleeves, bare forearms, hands.
  const V2 shoulders[2] = {pose.shoulderL, pose.shoulderR};
  const V2 elbows[2] = {pose.elbowL, pose.elbowR};
  const V2 hands[2] = {pose.handL, pose.handR};
  for (int side = 0; side < 2; ++side) {
    double d = Capsule(p, shoulders[side], elbows[side], 0.03, &along);
    if (d < px) {
      const bool ring = int(std::floor(along * 6.0)) % 2 == 0;
      out->Over(Scale(ring ? kSleeveA : kSleeveB, Roundness(d, 0.03)), cover(d));
    }
    d = Capsule(p, elbows[side], hands[side], 0.024, nullptr);
    if (d < px) out->Over(Scale(kSkin, Roundness(d, 0.024)), cover(d));
    d = Length(p - hands[side]) - 0.032;
    if (d < px) out->Over(Scale(Mix(kSkin, kShoe, 0.25), Roundness(d, 0.032)), cover(d));
  }

  // Head: face, hair on top, eyes and a mouth.
  {
    const double r = 0.068;
    const double d = Length(p - pose.head) - r;
    if (d < px) {
      const V2 local = Rotate(p - pose.head, -pose.headTilt);
      Rgb c = Scale(kSkin, Roundness(d, r));
      const double hairLine = 0.018 + 0.012 * std::sin(local.x * 90.0);
      if (local.y > hairLine)
        c = Mix(kHair, Rgb{0.45, 0.25, 0.1}, 0.5 + 0.5 * std::sin(local.x * 160.0));
      const double eye = std::min(Length(local - V2{-0.026, 0.0}), Length(local - V2{0.026, 0.0}));
      c = Mix(c, Rgb{0.05, 0.05, 0.08}, Smooth(0.013, 0.009, eye));
      const double mouth = std::fabs(Length(local - V2{0.0, 0.012}) - 0.04);
      if (local.y < -0.012 && std::fabs(local.x) < 0.028) {
        c = Mix(c, Rgb{0.55, 0.08, 0.1}, Smooth(0.007, 0.003, mouth));
      }
      out->Over(c, cover(d));
    }
  }
}

}  // namespace

Image RenderDemoFrame(uint32_t width, uint32_t height, double seconds) {
  Image image(width, height);
  if (image.empty()) return image;
  const double h = double(height);
  const double aspect = double(width) / h;
  const double px = 1.0 / h;  // one pixel in picture heights
  const Pose pose = PoseAt(std::isfinite(seconds) ? seconds : 0.0, aspect);

  // Only the figure's neighbourhood needs shading; the rest stays transparent.
  const V2 joints[] = {pose.hipL,      pose.hipR,     pose.kneeL, pose.kneeR,  pose.ankleL,
                       pose.ankleR,    pose.toeL,     pose.toeR,  pose.pelvis, pose.neck,
                       pose.elbowL,    pose.elbowR,   pose.handL, pose.handR,  pose.head,
                       pose.shoulderL, pose.shoulderR};
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const V2& j : joints) {
    minX = std::min(minX, j.x);
    maxX = std::max(maxX, j.x);
    minY = std::min(minY, j.y);
    maxY = std::max(maxY, j.y);
  }
  const double margin = 0.1;
  const long x0 = std::max(0L, long(std::floor((minX - margin) * h)));
  const long x1 = std::min(long(width), long(std::ceil((maxX + margin) * h)));
  const long y0 = std::max(0L, long(std::floor((1.0 - (maxY + margin)) * h)));
  const long y1 = std::min(long(height), long(std::ceil((1.0 - (minY - margin)) * h)));

  for (long y = y0; y < y1; ++y) {
    for (long x = x0; x < x1; ++x) {
      const V2 p{(x + 0.5) / h, 1.0 - (y + 0.5) / h};
      Accum acc;
      DrawPixel(pose, p, px, &acc);
      if (acc.a <= 0.0) continue;
      uint8_t* out = image.pixel(uint32_t(x), uint32_t(y));
      const double a = std::clamp(acc.a, 0.0, 1.0);
      // Stored straight, the way a PNG from a keyer or a renderer holds it.
      out[0] = uint8_t(std::lround(std::clamp(acc.r / a, 0.0, 1.0) * 255.0));
      out[1] = uint8_t(std::lround(std::clamp(acc.g / a, 0.0, 1.0) * 255.0));
      out[2] = uint8_t(std::lround(std::clamp(acc.b / a, 0.0, 1.0) * 255.0));
      out[3] = uint8_t(std::lround(a * 255.0));
    }
  }
  return image;
}

}  // namespace noxrender
