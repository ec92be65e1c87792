#version 410 core
// Motion field at field size: r = fading, slightly diffusing motion trail,
// g = this frame's raw motion, b = the subject's luma kept for the next frame (the
// premultiplied colour's luma; where the luma key finds the subject, the picture's luma
// as far as the key takes it in).
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;
uniform float maskMode;  // 0 alpha, 1 luma key, 2 full frame
uniform float lumaKey;

// A trail below one 8-bit level shows nowhere (the reveal and the spawner only act
// from 0.02 up); it ends there, exactly at 0, instead of shrinking forever.
const float kSettle = 1.0 / 256.0;

in vec2 uv;
out vec4 fragColor;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// Stops at the centres of the picture's outer texels: never the padding around it.
float lumAt(vec2 p) {
  vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
  vec4 c = texture(inputTexture, clamp(p * maxUV, halfTexel, maxUV - halfTexel));
  if (int(maskMode + 0.5) != 1) return lum(c.rgb);
  vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
  return lum(c.rgb) * smoothstep(lumaKey - 0.04, lumaKey + 0.04, lum(s)) * step(1e-4, c.a);
}

void main() {
  vec2 o = fieldTexel * 0.25;
  float lc = 0.25 * (lumAt(uv + vec2(-o.x, -o.y)) + lumAt(uv + vec2(o.x, -o.y)) +
                     lumAt(uv + vec2(-o.x, o.y)) + lumAt(uv + vec2(o.x, o.y)));

  vec4 p = texture(prevTex, uv);
  float thr = mix(0.14, 0.012, sens);
  float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - p.b)) * warm;

  vec2 dx = vec2(fieldTexel.x, 0.0);
  vec2 dy = vec2(0.0, fieldTexel.y);
  float nb = 0.25 * (texture(prevTex, uv + dx).r + texture(prevTex, uv - dx).r +
                     texture(prevTex, uv + dy).r + texture(prevTex, uv - dy).r);

  float hist = max(raw, mix(p.r, nb, 0.5) * decay);
  hist = hist < kSettle ? 0.0 : hist;
  fragColor = vec4(hist, raw, lc, 1.0);
}
