// Steadies the alpha of a keyed input over time. Where the new alpha vanishes
// the previous colour is kept, so fading edges do not turn black. Behind a green or
// blue screen it also takes the screen's spill out of the subject's colour, so the
// effect's picture carries no coloured fringe. The host's picture is made valid as it is
// read, so nothing else enters the history. Composed after valid_colour.glsl and
// subject_key.glsl.
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

const float kLevel = 1.0 / 255.0;

in vec2 uv;
out vec4 fragColor;

void main() {
  vec4 c = safePM(texture(inputTexture, uv));
  vec4 p = texture(prevTex, uv);
  float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
  float alphaS = warm > 0.5 ? mix(p.a, c.a, k) : c.a;
  // The target holds 8 bits: a step of less than a level would round back to the old
  // value and the alpha would stall short of the input for good (a faint edge that
  // vanished stayed as a ghost). Such a step is taken as one whole level towards the
  // input, or straight onto it when it is nearer; the tail then lasts about one time
  // constant of the smoothing at any frame rate.
  float toward = c.a - p.a;
  if (warm > 0.5 && abs(alphaS - p.a) < kLevel) {
    alphaS = p.a + sign(toward) * min(abs(toward), kLevel);
  }
  vec3 rgb = vec3(0.0);
  if (c.a > 0.02) {
    rgb = c.rgb / c.a;
  } else if (p.a > 1e-3) {
    rgb = p.rgb / p.a;
  }
  int mode = MaskModeNumber();
  if (mode == 4 || mode == 5) {
    // Wholly from half subject up, so a colour whose lead lies inside the key's soft
    // edge loses it too; the backdrop itself keeps its colour.
    rgb = mix(rgb, WithoutSpill(rgb, mode), smoothstep(0.0, 0.5, ScreenSubject(rgb, mode)));
  }
  fragColor = vec4(rgb * alphaS, alphaS);
}
