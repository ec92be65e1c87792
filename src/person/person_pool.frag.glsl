// MAX_POOL_2D; places of the padding take no part in the maximum.
uniform sampler2D uInput0;
uniform int uKernelH, uKernelW, uStrideH, uStrideW, uPadTop, uPadLeft;

out vec4 fragColor;

void main() {
  ivec3 o = OutputTexel();
  vec4 m = vec4(-65504.0);
  for (int ky = 0; ky < uKernelH; ++ky) {
    int iy = o.y * uStrideH - uPadTop + ky;
    if (iy < 0 || iy >= uInH) continue;
    for (int kx = 0; kx < uKernelW; ++kx) {
      int ix = o.x * uStrideW - uPadLeft + kx;
      if (ix >= 0 && ix < uInW) m = max(m, ReadTensor(uInput0, ix, iy, o.z, uInW));
    }
  }
  fragColor = Activate(m) * ValidChannels(o.z, uOutC);
}
