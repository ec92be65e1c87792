#include "SyntheticScenes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace hostkit {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
  float r, g, b;
};

Vec3 operator*(Vec3 c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Vec3 Mix(Vec3 a, Vec3 b, float t) { return a * (1.0f - t) + b * t; }

// ---- Deterministic noise: a hash of integer coordinates, no state.

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= (d + 0x27D4EB2Fu) * 0x27D4EB2Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

float Uniform(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return float(Hash(a, b, c, d) >> 8) * (1.0f / 16777216.0f);
}

// Roughly Gaussian with unit deviation: four uniforms summed (cheap, and bounded, so a
// single wild pixel never decides a measurement).
float Gaussian(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const uint32_t h0 = Hash(a, b, c, d);
  const uint32_t h1 = Hash(h0, d, c, 0x5bd1e995u);
  const float s = float(h0 & 0xFFFF) + float(h0 >> 16) + float(h1 & 0xFFFF) + float(h1 >> 16);
  return (s * (1.0f / 65536.0f) - 2.0f) * 1.7320508f;
}

// Smooth value noise 0..1 over the plane (lattice spacing 1), one octave.
float ValueNoise(float x, float y, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = int(fx), iy = int(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3.0f - 2.0f * tx);
  ty = ty * ty * (3.0f - 2.0f * ty);
  auto at = [seed](int i, int j) { return Uniform(uint32_t(i), uint32_t(j), seed, 77u); };
  const float a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
  const float b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
  return a + (b - a) * ty;
}

// ---- The figure: capsules in picture-height units, feet near the bottom.

enum Part { kSkin, kHair, kShirt, kTrousers, kShoes, kPartCount };

struct Capsule {
  float ax, ay, bx, by, radius;
  Part part;
};

float SegmentDistance(float px, float py, const Capsule& c) {
  const float vx = c.bx - c.ax, vy = c.by - c.ay;
  const float wx = px - c.ax, wy = py - c.ay;
  const float len2 = vx * vx + vy * vy;
  const float t = len2 > 0.0f ? std::clamp((wx * vx + wy * vy) / len2, 0.0f, 1.0f) : 0.0f;
  const float dx = wx - t * vx, dy = wy - t * vy;
  return std::sqrt(dx * dx + dy * dy) - c.radius;
}

struct Pose {
  bool present = false;
  float cx = 0.0f;     // horizontal centre, height units
  float swing = 0.0f;  // limb swing, radians
};

// Fraction of the width the figure's centre is at: off the left edge before, the middle
// while it stands, off the right edge after.
Pose PoseAt(const SceneTimeline& t, double seconds, float aspect) {
  Pose p;
  if (seconds < t.enter || seconds >= t.gone) return p;
  constexpr float kOffLeft = -0.2f, kMiddle = 0.5f, kOffRight = 1.2f;
  float frac = kMiddle;
  float walked = 0.0f;  // height units walked since entering
  if (seconds < t.stand) {
    const float k = float((seconds - t.enter) / (t.stand - t.enter));
    frac = kOffLeft + (kMiddle - kOffLeft) * k;
    walked = (frac - kOffLeft) * aspect;
  } else if (seconds >= t.leave) {
    const float k = float((seconds - t.leave) / (t.gone - t.leave));
    frac = kMiddle + (kOffRight - kMiddle) * k;
    walked = (frac - kMiddle) * aspect;
  }
  p.present = true;
  p.cx = frac * aspect;
  // A stride of 0.5 heights; standing, the limbs hang still.
  const bool moving = seconds < t.stand || seconds >= t.leave;
  p.swing = moving ? 0.45f * float(std::sin(2.0 * kPi * walked / 0.5)) : 0.0f;
  return p;
}

// The figure's capsules for a pose.
std::vector<Capsule> FigureCapsules(const Pose& p) {
  std::vector<Capsule> parts;
  const float x = p.cx;
  parts.push_back({x, 0.745f, x, 0.745f, 0.062f, kSkin});  // head
  parts.push_back({x, 0.655f, x, 0.70f, 0.028f, kSkin});   // neck
  parts.push_back({x, 0.45f, x, 0.585f, 0.085f, kShirt});  // torso
  const float armLength = 0.25f, legLength = 0.30f;
  for (int side = -1; side <= 1; side += 2) {
    const float s = float(side);
    // Arms swing against the legs on the same side.
    const float arm = -s * p.swing * 0.8f;
    const float sx = x + s * 0.085f, sy = 0.62f;
    const float hx = sx + s * 0.02f + armLength * std::sin(arm),
                hy = sy - armLength * std::cos(arm);
    parts.push_back({sx, sy, hx, hy, 0.028f, kShirt});
    parts.push_back({hx, hy - 0.01f, hx, hy - 0.025f, 0.026f, kSkin});  // hand
    const float leg = s * p.swing;
    const float px = x + s * 0.045f, py = 0.43f;
    const float fx = px + legLength * std::sin(leg), fy = py - legLength * std::cos(leg);
    parts.push_back({px, py, fx, fy, 0.04f, kTrousers});
    parts.push_back({fx, fy - 0.015f, fx + 0.045f, fy - 0.02f, 0.022f, kShoes});
  }
  return parts;
}

// ---- Colours per scene.

struct Palette {
  Vec3 part[kPartCount];
};

Palette PaletteFor(SceneKind kind) {
  switch (kind) {
    case SceneKind::kGreenScreen:
    case SceneKind::kBlueScreen:
      // A grey shirt shows the screen's spill most; nothing worn leads in the screen's
      // colour, as the performers of a screen shoot are dressed.
      return {{{0.80f, 0.60f, 0.50f},
               {0.20f, 0.15f, 0.12f},
               {0.50f, 0.48f, 0.47f},
               {0.30f, 0.24f, 0.22f},
               {0.12f, 0.10f, 0.10f}}};
    case SceneKind::kDarkOnWall:
      return {{{0.30f, 0.20f, 0.15f},
               {0.05f, 0.04f, 0.04f},
               {0.08f, 0.08f, 0.09f},
               {0.06f, 0.06f, 0.07f},
               {0.04f, 0.04f, 0.04f}}};
    case SceneKind::kStage:
    case SceneKind::kCut:
      break;
  }
  return {{{0.78f, 0.58f, 0.47f},
           {0.18f, 0.13f, 0.10f},
           {0.28f, 0.36f, 0.55f},
           {0.22f, 0.20f, 0.22f},
           {0.10f, 0.09f, 0.08f}}};
}

// The empty stage at a point (height units, y up) before light and noise.
Vec3 StageA(float x, float y) {
  if (y < 0.14f) {
    // Floor boards.
    const float board = 0.9f + 0.2f * Uniform(uint32_t(int(std::floor(y * 40.0f)) + 1000), 3u, 9u,
                                              uint32_t(int(std::floor(x * 3.0f))));
    return Vec3{0.38f, 0.30f, 0.24f} * board;
  }
  Vec3 wall{0.56f, 0.50f, 0.44f};
  if (x > 0.15f && x < 0.45f && y > 0.45f && y < 0.75f) wall = {0.35f, 0.42f, 0.30f};  // a poster
  const float n = 1.0f + 0.15f * (ValueNoise(x * 6.0f, y * 6.0f, 11u) - 0.5f) +
                  0.08f * (ValueNoise(x * 18.0f, y * 18.0f, 12u) - 0.5f);
  // Panel seams.
  const float seam = std::fabs(std::fmod(x + 10.0f, 0.35f) - 0.175f) > 0.169f ? 0.9f : 1.0f;
  return wall * (n * seam);
}

Vec3 StageB(float x, float y) {
  if (y < 0.12f) return Vec3{0.20f, 0.20f, 0.22f} * (0.9f + 0.2f * ValueNoise(x * 9.0f, 0.0f, 5u));
  Vec3 wall{0.55f, 0.45f, 0.30f};
  if (x > 1.1f && x < 1.4f && y > 0.12f && y < 0.80f) wall = {0.68f, 0.66f, 0.60f};  // a door
  const float n = 1.0f + 0.2f * (ValueNoise(x * 4.0f, y * 4.0f, 21u) - 0.5f) +
                  0.1f * (ValueNoise(x * 25.0f, y * 25.0f, 22u) - 0.5f);
  return wall * n;
}

// A backdrop lit a little unevenly: broad patches and a fall-off towards the corners.
Vec3 Backdrop(Vec3 colour, float x, float y, float aspect) {
  const float dx = x / aspect - 0.5f, dy = y - 0.5f;
  const float light =
      1.0f - 0.12f * (dx * dx + dy * dy) + 0.06f * (ValueNoise(x * 2.5f, y * 2.5f, 31u) - 0.5f);
  return colour * light;
}

Vec3 BackgroundAt(const Scene& s, float x, float y, float aspect, double seconds) {
  switch (s.kind) {
    case SceneKind::kStage:
      return StageA(x, y);
    case SceneKind::kCut:
      return s.timeline.cut >= 0.0 && seconds >= s.timeline.cut ? StageB(x, y) : StageA(x, y);
    case SceneKind::kGreenScreen:
      return Backdrop({0.18f, 0.60f, 0.22f}, x, y, aspect);
    case SceneKind::kBlueScreen:
      return Backdrop({0.12f, 0.22f, 0.68f}, x, y, aspect);
    case SceneKind::kDarkOnWall:
      if (y < 0.10f) return Backdrop({0.70f, 0.68f, 0.65f}, x, y, aspect);
      return Backdrop({0.86f, 0.84f, 0.80f}, x, y, aspect);
  }
  return {0.0f, 0.0f, 0.0f};
}

// The light drifts by a few percent over half a minute.
float LightAt(const Scene& s, double seconds) {
  const float depth =
      s.kind == SceneKind::kGreenScreen || s.kind == SceneKind::kBlueScreen ? 0.015f : 0.04f;
  return 1.0f + depth * float(std::sin(2.0 * kPi * seconds / 24.0));
}

// Figure signed distance at a pixel centre (height units) and the part nearest inside.
float FigureDistance(const std::vector<Capsule>& parts, float x, float y, Part* part) {
  float best = 1e9f;
  for (const Capsule& c : parts) {
    const float d = SegmentDistance(x, y, c);
    if (d < best) {
      best = d;
      *part = c.part;
    }
  }
  return best;
}

struct Layout {
  double seconds;
  float aspect;
  Pose pose;
  std::vector<Capsule> parts;
  // Bounding box of the figure in height units, with a margin: pixels outside skip
  // the capsule tests.
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

Layout LayoutFor(const Scene& s, int width, int height, int index, double step) {
  Layout l;
  l.seconds = double(index) * step;
  l.aspect = float(width) / float(height);
  l.pose = PoseAt(s.timeline, l.seconds, l.aspect);
  if (!l.pose.present) return l;
  l.parts = FigureCapsules(l.pose);
  l.x0 = l.y0 = 1e9f;
  l.x1 = l.y1 = -1e9f;
  for (const Capsule& c : l.parts) {
    l.x0 = std::min({l.x0, c.ax - c.radius, c.bx - c.radius});
    l.x1 = std::max({l.x1, c.ax + c.radius, c.bx + c.radius});
    l.y0 = std::min({l.y0, c.ay - c.radius, c.by - c.radius});
    l.y1 = std::max({l.y1, c.ay + c.radius, c.by + c.radius});
  }
  const float margin = 2.0f / float(height);
  l.x0 -= margin;
  l.x1 += margin;
  l.y0 -= margin;
  l.y1 += margin;
  return l;
}

// Coverage of the pixel by the figure (one pixel of anti-aliasing) and its part.
float Coverage(const Layout& l, float x, float y, int height, Part* part, float* depth) {
  *depth = 0.0f;
  if (!l.pose.present || x < l.x0 || x > l.x1 || y < l.y0 || y > l.y1) return 0.0f;
  const float d = FigureDistance(l.parts, x, y, part);
  *depth = -d;
  return std::clamp(0.5f - d * float(height), 0.0f, 1.0f);
}

}  // namespace

const std::vector<Scene>& Scenes() {
  // Stage: a minute-scale stand of 16 s between the entrance and the exit.
  static const std::vector<Scene> scenes = {
      {"stage", SceneKind::kStage, {1.0, 3.0, 19.0, 21.0, -1.0}, 0.025f},
      {"green", SceneKind::kGreenScreen, {0.5, 2.0, 6.0, 7.5, -1.0}, 0.01f},
      {"blue", SceneKind::kBlueScreen, {0.5, 2.0, 6.0, 7.5, -1.0}, 0.01f},
      {"dark figure on bright wall", SceneKind::kDarkOnWall, {0.5, 2.0, 6.0, 7.5, -1.0}, 0.02f},
      {"cut", SceneKind::kCut, {4.0, 6.0, 9.0, 11.0, 2.0}, 0.025f},
      // The stage with nobody on it, for as long as anyone watches.
      {"empty stage", SceneKind::kStage, {1e9, 1e9, 1e9, 1e9, -1.0}, 0.025f},
  };
  return scenes;
}

const Scene& SceneNamed(const std::string& name) {
  for (const Scene& s : Scenes())
    if (name == s.name) return s;
  throw std::out_of_range("no synthetic scene named \"" + name + "\"");
}

bool FigureInPicture(const Scene& scene, double seconds) {
  return PoseAt(scene.timeline, seconds, 16.0f / 9.0f).present;
}

bool FigureMoving(const Scene& scene, double seconds) {
  return FigureInPicture(scene, seconds) &&
         (seconds < scene.timeline.stand || seconds >= scene.timeline.leave);
}

std::vector<float> SceneFigure(const Scene& scene, int width, int height, int index, double step) {
  const Layout l = LayoutFor(scene, width, height, index, step);
  std::vector<float> figure(size_t(width) * size_t(height), 0.0f);
  if (!l.pose.present) return figure;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Part part = kSkin;
      float depth = 0.0f;
      figure[size_t(y) * size_t(width) + size_t(x)] =
          Coverage(l, (float(x) + 0.5f) / float(height), (float(y) + 0.5f) / float(height), height,
                   &part, &depth);
    }
  }
  return figure;
}

SceneFrame RenderScene(const Scene& scene, int width, int height, int index, double step) {
  const Layout l = LayoutFor(scene, width, height, index, step);
  const Palette palette = PaletteFor(scene.kind);
  const float light = LightAt(scene, l.seconds);
  const bool screen = scene.kind == SceneKind::kGreenScreen || scene.kind == SceneKind::kBlueScreen;
  // Compression blocks of the camera's stream: a small offset per 8 x 8 block and frame.
  const bool blocks = scene.kind == SceneKind::kStage || scene.kind == SceneKind::kCut;
  const uint32_t frame = uint32_t(index);

  SceneFrame out;
  out.width = width;
  out.height = height;
  out.rgba.resize(size_t(width) * size_t(height) * 4);
  out.figure.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const float py = (float(y) + 0.5f) / float(height);
    for (int x = 0; x < width; ++x) {
      const float px = (float(x) + 0.5f) / float(height);
      Part part = kSkin;
      float depth = 0.0f;
      const float cover = Coverage(l, px, py, height, &part, &depth);
      Vec3 c = BackgroundAt(scene, px, py, l.aspect, l.seconds);
      if (cover > 0.0f) {
        // Hair over the top of the head; the body lit a little more from above.
        if (part == kSkin && py > 0.76f && std::fabs(px - l.pose.cx) < 0.07f) part = kHair;
        Vec3 f = palette.part[part] * (0.9f + 0.2f * std::clamp(py, 0.0f, 1.0f));
        if (part == kShirt) f = f * (0.96f + 0.08f * ValueNoise(px * 40.0f, py * 40.0f, 41u));
        if (screen) {
          // The screen's light spilled on the outline, fading over 2.5 % of the height.
          const float spill = 0.09f * std::clamp(1.0f - depth / 0.025f, 0.0f, 1.0f);
          f = f + (scene.kind == SceneKind::kGreenScreen ? Vec3{0.0f, spill, 0.0f}
                                                         : Vec3{0.0f, 0.0f, spill});
        }
        c = Mix(c, f, cover);
      }
      c = c * light;
      float offset[3] = {0.0f, 0.0f, 0.0f};
      if (blocks) {
        for (int k = 0; k < 3; ++k)
          offset[k] =
              0.012f * (Uniform(uint32_t(x / 8), uint32_t(y / 8), frame, uint32_t(k)) - 0.5f);
      }
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      const float v[3] = {c.r, c.g, c.b};
      for (int k = 0; k < 3; ++k) {
        const float n = scene.noise * Gaussian(uint32_t(x), uint32_t(y), frame, uint32_t(k) + 100u);
        out.rgba[i * 4 + size_t(k)] = std::clamp(v[k] + n + offset[k], 0.0f, 1.0f);
      }
      out.rgba[i * 4 + 3] = 1.0f;
      out.figure[i] = cover;
    }
  }
  return out;
}

}  // namespace hostkit
