#version 410 core
// Per-pixel motion trail at input resolution, in a half-float target. Isolated changed
// texels are ignored as noise.
uniform sampler2D changeTex;  // r: 1 where this texel changed (the change pass)
uniform sampler2D histTex;    // the last trail, read texel by texel (nearest)
uniform vec2 texel;
uniform float decay;
uniform float warm;
uniform int frameCount;  // counts frames, wrapping; varies the rounding below

// A trail below one 8-bit level shows nowhere (the reveal and the spawner only act
// from 0.02 up); it ends there, exactly at 0, instead of shrinking forever. It is a
// half float, so a trail rounded from above it never drops below it.
const float kSettle = 1.0 / 256.0;

in vec2 uv;
out vec4 fragColor;

// Changed texels in the 3 x 3 neighbourhood, from four filtered reads: a read halfway
// between texels is the mean of the two (or four), and clamped edges repeat the edge
// texel exactly as single reads would. The count is a whole number; rounding removes
// what the coordinates' last bits and the filter's fixed-point weights leave.
float changedAround() {
  vec2 lo = -0.5 * texel;
  vec2 hi = texel;
  float n = 4.0 * texture(changeTex, uv + lo).r + 2.0 * texture(changeTex, uv + vec2(hi.x, lo.y)).r +
            2.0 * texture(changeTex, uv + vec2(lo.x, hi.y)).r + texture(changeTex, uv + hi).r;
  return floor(n + 0.5);
}

// An integer hash (Chris Wellons' lowbias32): exact on every driver at any texel and
// counter, where a float hash loses its low bits as its arguments grow. The shared
// GLSL's hashes are float hashes inside the effect library, which this pass does not
// include.
uint mix32(uint x) {
  x ^= x >> 16u;
  x *= 0x7feb352du;
  x ^= x >> 15u;
  x *= 0x846ca68bu;
  x ^= x >> 16u;
  return x;
}

// Uniform in [0, 1), different for every texel and frame.
float dither() {
  uvec2 p = uvec2(gl_FragCoord.xy);
  uint h = mix32(p.x + mix32(p.y + mix32(uint(frameCount))));
  return float(h >> 8u) * (1.0 / 16777216.0);
}

// Rounds t (from kSettle to 1: a normal half float) to the half float below or above
// it, up with the chance of its distance from the one below, so the expected value is
// t itself: a decay step smaller than half a level still moves the trail on average,
// where rounding to nearest would keep it (and rounding down would fade it too fast).
// The result is a half float, which the target stores without rounding again. Half
// floats carry 11 significant bits; frexp gives t = m * 2^e with m in [0.5, 1), so
// ldexp(t, 11 - e) counts t in steps of one half-float level, exactly.
float roundToHalf(float t) {
  int e;
  frexp(t, e);
  float steps = ldexp(t, 11 - e);
  float below = floor(steps);
  float up = dither() < steps - below ? 1.0 : 0.0;
  return ldexp(below + up, e - 11);
}

void main() {
  float raw = smoothstep(2.5, 5.0, changedAround()) * warm;

  vec2 dx = vec2(2.0 * texel.x, 0.0);
  vec2 dy = vec2(0.0, 2.0 * texel.y);
  float hb = 0.5 * texture(histTex, uv).r +
             0.125 * (texture(histTex, uv + dx).r + texture(histTex, uv - dx).r +
                      texture(histTex, uv + dy).r + texture(histTex, uv - dy).r);

  float h = max(raw, hb * decay);
  h = h < kSettle ? 0.0 : roundToHalf(h);
  fragColor = vec4(h, 0.0, 0.0, 1.0);
}
