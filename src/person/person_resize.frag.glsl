// RESIZE_BILINEAR without aligned corners. With half-pixel centres an output pixel's
// centre maps to (i + 0.5) * in / out - 0.5 in the input; without, to i * in / out.
// Indices are clamped to the input, the blend weight is not (as the converter's
// runtime does it). Read texel by texel: a linear read would blend across the channel
// groups lying side by side.
uniform sampler2D uInput0;
uniform int uHalfPixel;

out vec4 fragColor;

vec4 Row(int y, int x0, int x1, float fx, int g) {
  return mix(ReadTensor(uInput0, x0, y, g, uInW), ReadTensor(uInput0, x1, y, g, uInW), fx);
}

void main() {
  ivec3 o = OutputTexel();
  float shift = uHalfPixel != 0 ? 0.5 : 0.0;
  vec2 src = (vec2(o.xy) + shift) * vec2(uInW, uInH) / vec2(uOutW, uOutH) - shift;
  vec2 base = floor(src);
  vec2 f = src - base;
  ivec2 lo = max(ivec2(base), ivec2(0));
  ivec2 hi = min(ivec2(ceil(src)), ivec2(uInW, uInH) - 1);
  fragColor = mix(Row(lo.y, lo.x, hi.x, f.x, o.z), Row(hi.y, lo.x, hi.x, f.x, o.z), f.y);
}
