// Motion field at field size: r = fading, slightly diffusing motion trail,
// g = this frame's raw motion, b = input luma kept for the next frame. The pass reads
// the input taps the mask pass would read, so it writes the mask field's texel as well
// (location 0) and the mask pass does not run. ReadInputTaps, MaskTexel, lum:
// field_input.glsl.
uniform sampler2D prevTex;  // read texel by texel (nearest, clamped edges)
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
  float keyedLuma;
  maskOut = MaskTexel(c, keyedLuma);

  // The subject's movement: on alpha footage the premultiplied colour is the subject's
  // already; where a key finds it, the backdrop's noise and drifting light stay out.
  float lc = KeysSubject(MaskModeNumber())
                 ? keyedLuma
                 : 0.25 * (lum(c[0].rgb) + lum(c[1].rgb) + lum(c[2].rgb) + lum(c[3].rgb));

  // The trail is the pass's size: its texels are read at their own centres, and the
  // clamped edge repeats the border texel.
  vec2 texel = 1.0 / vec2(textureSize(prevTex, 0));
  vec2 centre = gl_FragCoord.xy * texel;
  vec4 p = texture(prevTex, centre);
  float thr = mix(0.14, 0.012, sens);
  float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - p.b)) * warm;

  float nb = 0.25 * (texture(prevTex, centre + vec2(texel.x, 0.0)).r +
                     texture(prevTex, centre - vec2(texel.x, 0.0)).r +
                     texture(prevTex, centre + vec2(0.0, texel.y)).r +
                     texture(prevTex, centre - vec2(0.0, texel.y)).r);

  float hist = max(raw, mix(p.r, nb, 0.5) * decay);
  hist = hist < kSettle ? 0.0 : hist;
  motionOut = vec4(hist, raw, lc, 1.0);
}
