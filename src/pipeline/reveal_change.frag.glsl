#version 410 core
// Whether the picture changed at this texel since the last frame: 1 or 0. Made once
// per texel so the reveal can count its neighbourhood without repeating the test.
// Both pictures are the pass's size, read texel by texel (nearest).
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float thr;

in vec2 uv;
out vec4 fragColor;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
  vec4 cur = texture(curTex, uv);
  vec4 prev = texture(prevTex, uv);
  float d = max(abs(lum(cur.rgb) - lum(prev.rgb)), abs(cur.a - prev.a) * 0.8);
  fragColor = vec4(d >= thr ? 1.0 : 0.0, 0.0, 0.0, 1.0);
}
