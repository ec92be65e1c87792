#version 410 core
// What the body-physics pass reads around each texel, made once per frame:
//   location 0: the tracked signal's central differences (x, y) and its change since
//               the last frame (the Lucas-Kanade window);
//   location 1: the body velocity of the last frame and the soft mask of this one (the
//               neighbour spread), so that one filtered read gives both.
// The target has an apron of kApron texels around the field so that the window's
// filtered reads far out of the field see exactly what clamped reads of the signal
// itself would give (differences of a clamped signal vanish across the edge, which
// a clamped read of a difference texture would not reproduce).
uniform sampler2D fieldTex;  // mask field: g soft mask, a premultiplied luma
uniform sampler2D physTex;   // rg: body velocity of the previous frame
uniform sampler2D physVTex;  // b/a: the soft mask and luma of the previous frame

layout(location = 0) out vec4 signalOut;
layout(location = 1) out vec4 spreadOut;

const int kApron = 3;

ivec2 fieldSize;

ivec2 clampToField(ivec2 k) { return clamp(k, ivec2(0), fieldSize - 1); }

// Mostly the soft mask, with some luma so texture inside the body is tracked too.
float sig(vec4 f) { return f.g * 0.75 + f.a * 0.25; }

float sig(ivec2 k) { return sig(texelFetch(fieldTex, clampToField(k), 0)); }

void main() {
  fieldSize = textureSize(fieldTex, 0);
  ivec2 k = ivec2(gl_FragCoord.xy) - kApron;
  ivec2 at = clampToField(k);
  vec4 f = texelFetch(fieldTex, at, 0);
  float dx = sig(k + ivec2(1, 0)) - sig(k - ivec2(1, 0));
  float dy = sig(k + ivec2(0, 1)) - sig(k - ivec2(0, 1));
  vec4 pv = texelFetch(physVTex, at, 0);
  float change = sig(f) - (pv.b * 0.75 + pv.a * 0.25);
  signalOut = vec4(dx, dy, change, 0.0);
  spreadOut = vec4(texelFetch(physTex, at, 0).rg, f.g, 0.0);
}
