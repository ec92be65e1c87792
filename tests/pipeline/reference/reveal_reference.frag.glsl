#version 410 core
// Per-pixel motion trail at input resolution: r = trail, g = this frame's
// movement. Isolated changed texels are ignored as noise.
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

// A trail below one 8-bit level shows nowhere (the reveal and the spawner only act
// from 0.02 up); it ends there, exactly at 0, instead of shrinking forever.
const float kSettle = 1.0 / 256.0;

in vec2 uv;
out vec4 fragColor;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

float rawAt(vec2 q) {
  vec4 cur = texture(curTex, q);
  vec4 prev = texture(prevTex, q);
  float d = max(abs(lum(cur.rgb) - lum(prev.rgb)), abs(cur.a - prev.a) * 0.8);
  return d >= thr ? 1.0 : 0.0;
}

void main() {
  float n = 0.0;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      n += rawAt(uv + vec2(float(i), float(j)) * texel);
    }
  }
  float raw = smoothstep(2.5, 5.0, n) * warm;

  vec2 dx = vec2(2.0 * texel.x, 0.0);
  vec2 dy = vec2(0.0, 2.0 * texel.y);
  float hb = 0.5 * texture(histTex, uv).r +
             0.125 * (texture(histTex, uv + dx).r + texture(histTex, uv - dx).r +
                      texture(histTex, uv + dy).r + texture(histTex, uv - dy).r);

  float h = max(raw, hb * decay);
  h = h < kSettle ? 0.0 : h;
  fragColor = vec4(h, raw, 0.0, 1.0);
}
