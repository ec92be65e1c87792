#include "DemoBackdrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ToolError.h"

namespace noxrender {
namespace {

struct Rgb {
  double r, g, b;
};
Rgb Scale(Rgb c, double s) { return {c.r * s, c.g * s, c.b * s}; }
Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A counter-based hash: the same inputs give the same bits on every machine, so the
// clip is reproducible byte for byte.
uint64_t Mix64(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}
double Unit(uint64_t bits) { return double(bits >> 11) * (1.0 / 9007199254740992.0); }
double HashUnit(int64_t a, int64_t b) {
  return Unit(Mix64(uint64_t(a) * 0x632be59bd9b4e019ull ^ Mix64(uint64_t(b))));
}

// Light that falls off from a point a little above the middle, like a soft spot or
// a screen lit from the front by two lamps: 1 there, `edge` in the far corners.
double Lighting(double u, double v, double aspect, double edge) {
  const double dx = (u - 0.5 * aspect) / (0.5 * aspect);
  const double dy = (v - 0.42) / 0.6;
  const double r2 = std::min(1.0, 0.5 * (dx * dx + dy * dy));
  return 1.0 - (1.0 - edge) * r2;
}

// A brick wall down to a plank floor, in picture heights (u across, v down).
Rgb Stage(double u, double v, double aspect) {
  constexpr double kHorizon = 0.8;
  if (v >= kHorizon) {
    // Planks run across; they get narrower towards the wall, as a floor seen from the
    // front does.
    const double depth = (v - kHorizon) / (1.0 - kHorizon);  // 0 at the wall, 1 in front
    const double row = std::floor(std::pow(depth, 0.7) * 6.0);
    const double inRow = std::pow(depth, 0.7) * 6.0 - row;
    const double plankLength = 0.55;
    const double shifted = u + HashUnit(int64_t(row), 7) * plankLength;
    const double plank = std::floor(shifted / plankLength);
    const double shade = 0.82 + 0.3 * HashUnit(int64_t(row), int64_t(plank));
    const double grain = 0.94 + 0.06 * std::sin(shifted * 140.0 + row * 1.7);
    Rgb c = Scale({0.46, 0.32, 0.2}, shade * grain);
    const double seam = std::min(inRow, shifted / plankLength - plank);
    if (seam < 0.04) c = Scale(c, 0.55);
    return Scale(c, 0.75 + 0.25 * depth);
  }
  if (v >= kHorizon - 0.025) return {0.22, 0.18, 0.16};  // skirting board
  const double brickW = 0.11, brickH = 0.05, mortar = 0.007;
  const double row = std::floor(v / brickH);
  const double offset = int64_t(row) % 2 == 0 ? 0.0 : 0.5 * brickW;
  const double column = std::floor((u + offset) / brickW);
  const double bx = u + offset - column * brickW;
  const double by = v - row * brickH;
  Rgb c;
  if (bx < mortar || by < mortar) {
    c = {0.6, 0.58, 0.53};
  } else {
    const double shade = 0.8 + 0.35 * HashUnit(int64_t(row), int64_t(column));
    const double grain = 0.95 + 0.05 * std::sin(u * 310.0 + std::sin(v * 170.0) * 2.0);
    c = Scale({0.58, 0.33, 0.25}, shade * grain);
  }
  return Scale(c, Lighting(u, v, aspect, 0.75));
}

// The backdrop's colour at one pixel, in straight 0..1 colour.
Rgb Backdrop(DemoBackdrop backdrop, double u, double v, double aspect) {
  switch (backdrop) {
    case DemoBackdrop::kStage:
      return Stage(u, v, aspect);
    case DemoBackdrop::kGreen:
      return Scale({0.2, 0.62, 0.26}, Lighting(u, v, aspect, 0.84) * (0.97 + 0.06 * u / aspect));
    case DemoBackdrop::kBlue:
      return Scale({0.11, 0.25, 0.68}, Lighting(u, v, aspect, 0.84) * (0.97 + 0.06 * u / aspect));
    case DemoBackdrop::kWall:
      return Scale({0.91, 0.89, 0.85}, Lighting(u, v, aspect, 0.9));
    case DemoBackdrop::kNone:
      break;
  }
  return {0.0, 0.0, 0.0};
}

// How the performer is dressed for the backdrop. In front of a bright wall the clothes
// and skin are kept well below the wall's brightness, so a dark key separates them; in
// front of a blue screen nothing the performer wears is bluer than it is red or green
// (the demo's jeans and one shirt stripe are), as a studio would insist.
Rgb Dressed(DemoBackdrop backdrop, Rgb c) {
  if (backdrop == DemoBackdrop::kWall) return Scale(c, 0.42);
  if (backdrop == DemoBackdrop::kBlue) c.b = std::min(c.b, std::max(c.r, c.g));
  return c;
}

// The figure's coverage blurred over a few pixels: below 1 near its outline, so spill
// from a screen can be strongest at the edge and fade inwards.
std::vector<float> BlurredCoverage(const Image& figure, int radius) {
  const int w = int(figure.width), h = int(figure.height);
  std::vector<float> a(size_t(w) * h), row(a.size());
  for (size_t i = 0; i < a.size(); ++i) a[i] = float(figure.rgba[i * 4 + 3]) / 255.0f;
  const float norm = 1.0f / float(2 * radius + 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float sum = 0.0f;
      for (int k = -radius; k <= radius; ++k) sum += a[size_t(y) * w + std::clamp(x + k, 0, w - 1)];
      row[size_t(y) * w + x] = sum * norm;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float sum = 0.0f;
      for (int k = -radius; k <= radius; ++k)
        sum += row[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
      a[size_t(y) * w + x] = sum * norm;
    }
  }
  return a;
}

uint8_t Byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

DemoBackdrop ParseDemoBackdrop(const std::string& text) {
  for (DemoBackdrop b : {DemoBackdrop::kNone, DemoBackdrop::kStage, DemoBackdrop::kGreen,
                         DemoBackdrop::kBlue, DemoBackdrop::kWall}) {
    if (text == DemoBackdropName(b)) return b;
  }
  throw UsageError("bad --demo-backdrop \"" + text +
                   "\": expected none, stage, green, blue or wall");
}

const char* DemoBackdropName(DemoBackdrop backdrop) {
  switch (backdrop) {
    case DemoBackdrop::kStage:
      return "stage";
    case DemoBackdrop::kGreen:
      return "green";
    case DemoBackdrop::kBlue:
      return "blue";
    case DemoBackdrop::kWall:
      return "wall";
    case DemoBackdrop::kNone:
      break;
  }
  return "none";
}

Image OnBackdrop(const Image& figure, DemoBackdrop backdrop, double seconds) {
  if (backdrop == DemoBackdrop::kNone || figure.empty()) return figure;
  const double h = double(figure.height);
  const double aspect = double(figure.width) / h;
  const bool screen = backdrop == DemoBackdrop::kGreen || backdrop == DemoBackdrop::kBlue;
  std::vector<float> coverage;
  if (screen) coverage = BlurredCoverage(figure, std::max(1, int(std::lround(h / 90.0))));

  // Camera noise: a new pattern every frame, the same one for the same time.
  uint64_t timeBits = 0;
  const double t = std::isfinite(seconds) ? seconds : 0.0;
  std::memcpy(&timeBits, &t, sizeof timeBits);
  const uint64_t seed = Mix64(timeBits);

  Image out(figure.width, figure.height);
  for (uint32_t y = 0; y < figure.height; ++y) {
    for (uint32_t x = 0; x < figure.width; ++x) {
      const double u = (x + 0.5) / h, v = (y + 0.5) / h;
      const Rgb back = Backdrop(backdrop, u, v, aspect);
      const uint8_t* f = figure.pixel(x, y);
      const double a = f[3] / 255.0;
      Rgb c = back;
      if (a > 0.0) {
        Rgb body = Dressed(backdrop, {f[0] / 255.0, f[1] / 255.0, f[2] / 255.0});
        if (screen) {
          // Screen light reflected by the body, strongest on the outline.
          const double edge = 1.0 - double(coverage[size_t(y) * figure.width + x]);
          body = Mix(body, back, std::clamp(0.35 * edge, 0.0, 0.2));
        }
        c = Mix(back, body, a);
      }
      const uint64_t bits = Mix64(seed ^ (uint64_t(y) << 32 | x));
      // Brightness noise of about two levels, a little colour noise on top.
      const double grain = (Unit(bits) + Unit(Mix64(bits)) - 1.0) * (4.0 / 255.0);
      const double tint = (double(bits & 0xff) / 255.0 - 0.5) * (2.0 / 255.0);
      uint8_t* o = out.pixel(x, y);
      o[0] = Byte(c.r + grain + tint);
      o[1] = Byte(c.g + grain);
      o[2] = Byte(c.b + grain - tint);
      o[3] = 255;
    }
  }
  return out;
}

}  // namespace noxrender
