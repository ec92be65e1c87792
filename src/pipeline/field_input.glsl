// The field's view of the frame input, shared by the mask pass and the motion pass
// (which makes the mask pass's texel too, from the same reads). Composed after
// subject_key.glsl.
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform sampler2D fieldKey;  // a key made at field size: the background's, the person's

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

// Whether the mode finds the subject by a key (alpha and full frame take the picture's
// own coverage).
bool KeysSubject(int mode) { return mode == 1 || mode >= 3; }

// The mask field's texel before the blur: r = subject mask, a = the subject's luma
// (g and b are filled by the blur). The luma is the subject's as alpha footage gives
// it: covered by the picture's alpha and, where a key finds the subject, by the key, so
// an opaque backdrop's texture and camera noise never reach what the body physics
// tracks. `keyedLuma` is the same sum without the alpha: the picture's luma as the
// subject covers it, which is what premultiplied colour carries for alpha footage.
vec4 MaskTexel(vec4 c[4], out float keyedLuma) {
  int mode = MaskModeNumber();
  float m = 0.0;
  float l = 0.0;
  float keyed = 0.0;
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
    float cover = KeysSubject(mode) ? mm : 1.0;
    l += y * c[k].a * cover;
    keyed += lum(c[k].rgb) * cover;
  }
  // The background key (6) and the person's mask (7) were made at this size; what they
  // find is subject as far as the picture covers.
  if (mode == 6 || mode == 7) {
    float key = texture(fieldKey, uv).r;
    m *= key;
    l *= key;
    keyed *= key;
  }
  keyedLuma = keyed * 0.25;
  return vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}

vec4 MaskTexel(vec4 c[4]) {
  float keyedLuma;
  return MaskTexel(c, keyedLuma);
}
