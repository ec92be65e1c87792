// LOGISTIC (the sigmoid). The padding channels would become 0.5: they are kept at zero.
uniform sampler2D uInput0;

out vec4 fragColor;

void main() {
  vec4 v = texelFetch(uInput0, ivec2(gl_FragCoord.xy), 0);
  fragColor = 1.0 / (1.0 + exp(-v)) * ValidChannels(OutputTexel().z, uOutC);
}
