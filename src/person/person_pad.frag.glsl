// PAD with zeros, along the height and width only.
uniform sampler2D uInput0;
uniform int uPadTop, uPadLeft;

out vec4 fragColor;

void main() {
  ivec3 o = OutputTexel();
  int ix = o.x - uPadLeft, iy = o.y - uPadTop;
  bool inside = ix >= 0 && ix < uInW && iy >= 0 && iy < uInH;
  fragColor = inside ? ReadTensor(uInput0, ix, iy, o.z, uInW) : vec4(0.0);
}
