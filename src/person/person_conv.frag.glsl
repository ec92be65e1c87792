// A convolution (CONV_2D): every output texel is four output channels, each input
// texel four input channels, so a tap and input group is one 4x4 matrix of weights
// (four texels, one an input channel) times one input texel.
uniform sampler2D uInput0;
uniform sampler2D uInput1;  // the residual addend, where an ADD is folded in
uniform int uResidual;
uniform int uKernelH, uKernelW, uStrideH, uStrideW, uDilationH, uDilationW;
uniform int uPadTop, uPadLeft, uWeightOffset, uBiasOffset;

out vec4 fragColor;

void main() {
  ivec3 o = OutputTexel();
  int groups = Groups(uInC);
  vec4 acc = uBiasOffset >= 0 ? Weight(uBiasOffset + o.z) : vec4(0.0);
  int w = uWeightOffset + o.z * uKernelH * uKernelW * groups * 4;
  for (int ky = 0; ky < uKernelH; ++ky) {
    int iy = o.y * uStrideH - uPadTop + ky * uDilationH;
    for (int kx = 0; kx < uKernelW; ++kx, w += 4 * groups) {
      int ix = o.x * uStrideW - uPadLeft + kx * uDilationW;
      // Taps outside the input read zeros (padding), so they add nothing.
      if (iy < 0 || iy >= uInH || ix < 0 || ix >= uInW) continue;
      for (int g = 0; g < groups; ++g) {
        int k = w + 4 * g;
        acc += mat4(Weight(k), Weight(k + 1), Weight(k + 2), Weight(k + 3)) *
               ReadTensor(uInput0, ix, iy, g, uInW);
      }
    }
  }
  if (uResidual != 0) acc += TexelAt(uInput1, ivec2(gl_FragCoord.xy));
  fragColor = Activate(acc) * ValidChannels(o.z, uOutC);
}
