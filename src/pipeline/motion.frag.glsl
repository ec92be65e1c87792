// Motion field at field size: r = fading, slightly diffusing motion trail,
// g = this frame's raw motion, b = input luma kept for the next frame. The pass reads
// the input taps the mask pass would read, so it writes the mask field's texel as well
// (location 0) and the mask pass does not run. ReadInputTaps, MaskTexel, lum:
// field_input.glsl.
uniform sampler2D prevTex;
uniform float sens;
uniform float decay;
uniform float warm;

layout(location = 0) out vec4 maskOut;
layout(location = 1) out vec4 motionOut;

// A trail below one 8-bit level shows nowhere (the reveal and the spawner only act
// from 0.02 up); it ends there, exactly at 0, instead of shrinking forever.
const float kSettle = 1.0 / 256.0;

void main() {
  vec4 c[4];
  ReadInputTaps(c);
  maskOut = MaskTexel(c);

  float lc = 0.25 * (lum(c[0].rgb) + lum(c[1].rgb) + lum(c[2].rgb) + lum(c[3].rgb));

  // The trail is the pass's size: its texels are read at their own indices (clamped at
  // the border, as clamp-to-edge reads would be).
  ivec2 k = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(prevTex, 0) - 1;
  vec4 p = texelFetch(prevTex, k, 0);
  float thr = mix(0.14, 0.012, sens);
  float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - p.b)) * warm;

  float nb = 0.25 * (texelFetch(prevTex, min(k + ivec2(1, 0), last), 0).r +
                     texelFetch(prevTex, max(k - ivec2(1, 0), ivec2(0)), 0).r +
                     texelFetch(prevTex, min(k + ivec2(0, 1), last), 0).r +
                     texelFetch(prevTex, max(k - ivec2(0, 1), ivec2(0)), 0).r);

  float hist = max(raw, mix(p.r, nb, 0.5) * decay);
  hist = hist < kSettle ? 0.0 : hist;
  motionOut = vec4(hist, raw, lc, 1.0);
}
