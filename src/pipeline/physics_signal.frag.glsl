#version 410 core
// What the body-physics pass reads around each texel, made once per frame:
//   location 0: the tracked signal's central differences (x, y) and its change since
//               the last frame (the Lucas-Kanade window);
//   location 1: the body velocity of the last frame and the soft mask of this one (the
//               neighbour spread), so that one filtered read gives both.
// The target has an apron of kApron texels around the field so that the window's taps
// (and the spread's filtered reads) out of the field see exactly what clamped reads of
// the signal itself would give (differences of a clamped signal vanish across the edge, which
// a clamped read of a difference texture would not reproduce).
// The three inputs are the field's size and are read texel by texel (nearest, clamped
// edges): an apron texel reads the field's border texel, as a clamped index would.
uniform sampler2D fieldTex;  // mask field: g soft mask, a premultiplied luma
uniform sampler2D physTex;   // rg: body velocity of the previous frame
uniform sampler2D physVTex;  // b/a: the soft mask and luma of the previous frame

layout(location = 0) out vec4 signalOut;
layout(location = 1) out vec4 spreadOut;

const float kApron = 3.0;

// Mostly the soft mask, with some luma so texture inside the body is tracked too.
float sig(vec4 f) { return f.g * 0.75 + f.a * 0.25; }

float sig(vec2 at) { return sig(texture(fieldTex, at)); }

void main() {
  vec2 texel = 1.0 / vec2(textureSize(fieldTex, 0));
  // This texel's centre in the field's texture coordinates (outside [0, 1] in the apron).
  vec2 at = (gl_FragCoord.xy - kApron) * texel;
  vec4 f = texture(fieldTex, at);
  float dx = sig(at + vec2(texel.x, 0.0)) - sig(at - vec2(texel.x, 0.0));
  float dy = sig(at + vec2(0.0, texel.y)) - sig(at - vec2(0.0, texel.y));
  vec4 pv = texture(physVTex, at);
  float change = sig(f) - (pv.b * 0.75 + pv.a * 0.25);
  signalOut = vec4(dx, dy, change, 0.0);
  spreadOut = vec4(texture(physTex, at).rg, f.g, 0.0);
}
