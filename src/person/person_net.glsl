// Shared by the person network's passes (composed after the version line). A tensor
// [H, W, C] lies in a texture four channels a texel: channel group g of pixel (x, y)
// at texel (g * W + x, y), channels past C kept at zero (see NetworkPlan.h).
uniform int uInH, uInW, uInC;
uniform int uOutH, uOutW, uOutC;
uniform int uActivation;  // 0 none, 1 ReLU, 3 ReLU6
uniform sampler2D uWeights;

vec4 Activate(vec4 v) {
  if (uActivation == 1) return max(v, vec4(0.0));
  if (uActivation == 3) return clamp(v, vec4(0.0), vec4(6.0));
  return v;
}

// The pixel (x, y) and channel group (z) this fragment writes.
ivec3 OutputTexel() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  return ivec3(p.x % uOutW, p.y, p.x / uOutW);
}

int Groups(int channels) { return (channels + 3) / 4; }

// 1 for the channels of group g that exist, 0 for the padding past the last one.
vec4 ValidChannels(int g, int channels) {
  return vec4(lessThan(ivec4(4 * g) + ivec4(0, 1, 2, 3), ivec4(channels)));
}

// Every texture here filters nearest, so a read at a texel's centre gives exactly that
// texel; rasterisers that check a texelFetch's index (llvmpipe) read this way at about
// two thirds of the cost. Callers keep their indices inside the texture.
vec4 TexelAt(sampler2D t, ivec2 p) { return texture(t, (vec2(p) + 0.5) / vec2(textureSize(t, 0))); }

vec4 ReadTensor(sampler2D t, int x, int y, int g, int width) { return TexelAt(t, ivec2(g * width + x, y)); }

// Texel i of the weight table (rows of 4096 texels).
vec4 Weight(int i) { return TexelAt(uWeights, ivec2(i & 4095, i >> 12)); }
