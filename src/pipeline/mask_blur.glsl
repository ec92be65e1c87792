// The two Gaussians of the mask along one axis, shared by the horizontal pass and the
// vertical pass (which smooths the field over time as well). Composed after the version
// line of both.
//
// Every tap lies on a texel centre of a target the size of the pass, so each is read
// with texelFetch (one texel, no filtering) at a clamped index: what a filtered read at
// the centre with clamp-to-edge gives. The kernels share their centre, and the small
// kernel's +-3 is the wide kernel's +-1: 21 reads for 24 taps, each texel read once.
//
// Returns (small, wide): the small kernel (9 taps, sigma 2 texels) of channel
// `smallChannel`, the wide one (15 taps at a stride of 3 texels, sigma about 12 texels)
// of channel `wideChannel`; `c` is the texel at p, already read.
vec2 BlurMask(sampler2D src, ivec2 p, ivec2 axis, vec4 c, int smallChannel, int wideChannel) {
  ivec2 last = textureSize(src, 0) - 1;
  float wideTap[15];
  float smallTap[9];
  for (int i = -7; i <= 7; ++i) {
    vec4 s = i == 0 ? c : texelFetch(src, clamp(p + axis * (3 * i), ivec2(0), last), 0);
    wideTap[i + 7] = s[wideChannel];
    if (i >= -1 && i <= 1) smallTap[3 * i + 4] = s[smallChannel];
  }
  for (int i = -4; i <= 4; ++i) {
    if (i == 0 || i == 3 || i == -3) continue;
    smallTap[i + 4] = texelFetch(src, clamp(p + axis * i, ivec2(0), last), 0)[smallChannel];
  }

  float gs = 0.0;
  float ws = 0.0;
  for (int i = -4; i <= 4; ++i) {
    float fi = float(i);
    float w = exp(-fi * fi / 8.0);
    gs += w * smallTap[i + 4];
    ws += w;
  }
  float gw = 0.0;
  float ww = 0.0;
  for (int i = -7; i <= 7; ++i) {
    float fi = float(i);
    float w = exp(-fi * fi / 32.0);
    gw += w * wideTap[i + 7];
    ww += w;
  }
  return vec2(gs / ws, gw / ww);
}
