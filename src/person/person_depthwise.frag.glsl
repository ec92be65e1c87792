// A depthwise convolution (DEPTHWISE_CONV_2D, one filter a channel): one weight texel a
// tap and channel group, multiplied channel by channel.
uniform sampler2D uInput0;
uniform int uKernelH, uKernelW, uStrideH, uStrideW, uDilationH, uDilationW;
uniform int uPadTop, uPadLeft, uWeightOffset, uBiasOffset;

out vec4 fragColor;

void main() {
  ivec3 o = OutputTexel();
  int groups = Groups(uInC);
  vec4 acc = uBiasOffset >= 0 ? Weight(uBiasOffset + o.z) : vec4(0.0);
  for (int ky = 0; ky < uKernelH; ++ky) {
    int iy = o.y * uStrideH - uPadTop + ky * uDilationH;
    if (iy < 0 || iy >= uInH) continue;
    for (int kx = 0; kx < uKernelW; ++kx) {
      int ix = o.x * uStrideW - uPadLeft + kx * uDilationW;
      if (ix < 0 || ix >= uInW) continue;
      acc += Weight(uWeightOffset + (ky * uKernelW + kx) * groups + o.z) *
             ReadTensor(uInput0, ix, iy, o.z, uInW);
    }
  }
  fragColor = Activate(acc) * ValidChannels(o.z, uOutC);
}
