// Background key, step 1: the frame at field size (the same four input taps as the
// mask pass, so camera noise and compression blocks are already averaged over a patch
// of the input) and whether each texel differs from the empty stage: its colour
// distance to the plate through the key's soft edge. ReadInputTaps: field_input.glsl;
// KeyAbove: subject_key.glsl.
uniform sampler2D plateTex;  // the empty stage at this size, read texel by texel

out vec4 fragColor;

void main() {
  vec4 c[4];
  ReadInputTaps(c);
  vec4 frame = 0.25 * (c[0] + c[1] + c[2] + c[3]);
  vec2 centre = gl_FragCoord.xy / vec2(textureSize(plateTex, 0));
  vec3 plate = texture(plateTex, centre).rgb;
  fragColor = vec4(frame.rgb, KeyAbove(length(frame.rgb - plate)));
}
