// The two Gaussians of the mask along one axis, shared by the horizontal pass and the
// vertical pass (which smooths the field over time as well). Composed after the version
// line of both.
//
// `src` is a target the size of the pass that filters nearest, and every tap lies on
// one of its texel centres: a read gives exactly that texel, and past the edge the
// clamped edge repeats the outer texel, as a clamped index would. Rasterisers that
// check a texelFetch's index (llvmpipe) read this way at about two thirds of the cost.
// The kernels share their centre, and the small kernel's +-3 is the wide kernel's +-1:
// 21 reads for 24 taps, each texel read once.
//
// Returns (small, wide): the small kernel (9 taps, sigma 2 texels) of channel
// `smallChannel`, the wide one (15 taps at a stride of 3 texels, sigma about 12 texels)
// of channel `wideChannel`. `centre` is the texel's centre in texture coordinates, `step`
// one texel along the blur's axis; `c` is the texel at the centre, already read.
vec2 BlurMask(sampler2D src, vec2 centre, vec2 step, vec4 c, int smallChannel, int wideChannel) {
  float wideTap[15];
  float smallTap[9];
  for (int i = -7; i <= 7; ++i) {
    vec4 s = i == 0 ? c : texture(src, centre + step * float(3 * i));
    wideTap[i + 7] = s[wideChannel];
    if (i >= -1 && i <= 1) smallTap[3 * i + 4] = s[smallChannel];
  }
  for (int i = -4; i <= 4; ++i) {
    if (i == 0 || i == 3 || i == -3) continue;
    smallTap[i + 4] = texture(src, centre + step * float(i))[smallChannel];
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
