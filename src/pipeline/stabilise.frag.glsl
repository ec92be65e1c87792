#version 410 core
// Steadies the alpha of a keyed input over time. Where the new alpha vanishes
// the previous colour is kept, so fading edges do not turn black.
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

in vec2 uv;
out vec4 fragColor;

void main() {
  vec4 c = texture(inputTexture, uv);
  vec4 p = texture(prevTex, uv);
  float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
  float alphaS = warm > 0.5 ? mix(p.a, c.a, k) : c.a;
  vec3 rgb = vec3(0.0);
  if (c.a > 0.02) {
    rgb = c.rgb / c.a;
  } else if (p.a > 1e-3) {
    rgb = p.rgb / p.a;
  }
  fragColor = vec4(rgb * alphaS, alphaS);
}
