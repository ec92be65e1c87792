// One fragment per live piece over a 96 x 1 target: whether any piece lives is counted
// by an occlusion query, which decides on the GPU whether the pieces are drawn.
uniform sampler2D s1Tex;

out vec4 fragColor;

void main() {
  if (!(texelFetch(s1Tex, ivec2(int(gl_FragCoord.x), 0), 0).x > 0.0)) discard;
  fragColor = vec4(1.0);
}
