// The field's view of the frame input, shared by the mask pass and the motion pass
// (which makes the mask pass's texel too, from the same reads). Composed after
// subject_key.glsl.
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform sampler2D backgroundKey;  // the background key's cleaned key, mode 6 only

in vec2 uv;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// Four taps a quarter texel off the field texel's centre, so the field averages the
// input instead of point-sampling it. They stop at the centres of the picture's outer
// texels: never the padding around it. The picture may be the host's own, made valid as
// it is read (safePM: valid_colour.glsl, composed first).
void ReadInputTaps(out vec4 c[4]) {
  vec2 o = fieldTexel * 0.25;
  vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
  vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
  for (int k = 0; k < 4; ++k)
    c[k] = safePM(
        texture(inputTexture, clamp((uv + taps[k]) * maxUV, halfTexel, maxUV - halfTexel)));
}

// The mask field's texel before the blur: r = subject mask, a = premultiplied luma (g
// and b are filled by the blur).
vec4 MaskTexel(vec4 c[4]) {
  int mode = MaskModeNumber();
  float m = 0.0;
  float l = 0.0;
  for (int k = 0; k < 4; ++k) {
    // One reciprocal, not a division per channel.
    vec3 s = c[k].a > 1e-4 ? c[k].rgb * (1.0 / c[k].a) : vec3(0.0);
    float y = lum(s);
    float mm = c[k].a;
    if (mode == 1) {
      mm = KeyAbove(y) * step(1e-4, c[k].a);
    }
    if (mode == 2) {
      mm = 1.0;
    }
    if (mode == 3) {
      mm = (1.0 - KeyAbove(y)) * step(1e-4, c[k].a);
    }
    if (mode == 4 || mode == 5) {
      mm = ScreenSubject(s, mode) * step(1e-4, c[k].a);
    }
    m += mm;
    l += y * c[k].a;
  }
  // The background key was made at this size from the same taps; what it finds is
  // subject as far as the picture covers.
  if (mode == 6) {
    m *= texture(backgroundKey, uv).r;
  }
  return vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}
