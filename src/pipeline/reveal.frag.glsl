#version 410 core
// Per-pixel motion trail at input resolution: r = trail, g = this frame's
// movement. Isolated changed texels are ignored as noise.
uniform sampler2D changeTex;  // r: 1 where this texel changed (the change pass)
uniform sampler2D histTex;    // the last trail, read texel by texel (nearest)
uniform vec2 texel;
uniform float decay;
uniform float warm;

// A trail below one 8-bit level shows nowhere (the reveal and the spawner only act
// from 0.02 up); it ends there, exactly at 0, instead of shrinking forever.
const float kSettle = 1.0 / 256.0;

in vec2 uv;
out vec4 fragColor;

// Changed texels in the 3 x 3 neighbourhood, from four filtered reads: a read halfway
// between texels is the mean of the two (or four), and clamped edges repeat the edge
// texel exactly as single reads would. The count is a whole number; rounding removes
// what the coordinates' last bits leave in the filter weights.
float changedAround() {
  vec2 lo = -0.5 * texel;
  vec2 hi = texel;
  float n = 4.0 * texture(changeTex, uv + lo).r + 2.0 * texture(changeTex, uv + vec2(hi.x, lo.y)).r +
            2.0 * texture(changeTex, uv + vec2(lo.x, hi.y)).r + texture(changeTex, uv + hi).r;
  return floor(n + 0.5);
}

void main() {
  float raw = smoothstep(2.5, 5.0, changedAround()) * warm;

  vec2 dx = vec2(2.0 * texel.x, 0.0);
  vec2 dy = vec2(0.0, 2.0 * texel.y);
  float hb = 0.5 * texture(histTex, uv).r +
             0.125 * (texture(histTex, uv + dx).r + texture(histTex, uv - dx).r +
                      texture(histTex, uv + dy).r + texture(histTex, uv - dy).r);

  float h = max(raw, hb * decay);
  h = h < kSettle ? 0.0 : h;
  fragColor = vec4(h, raw, 0.0, 1.0);
}
