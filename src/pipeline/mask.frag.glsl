// Mask field: a box-filtered reduction of the input to field size. When the motion
// field runs, its pass makes this texel instead (motion.frag.glsl). ReadInputTaps,
// MaskTexel: field_input.glsl.
out vec4 fragColor;

void main() {
  vec4 c[4];
  ReadInputTaps(c);
  fragColor = MaskTexel(c);
}
