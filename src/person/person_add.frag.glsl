// ADD of two tensors of one shape, with its fused activation.
uniform sampler2D uInput0;
uniform sampler2D uInput1;

out vec4 fragColor;

void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  fragColor = Activate(texelFetch(uInput0, p, 0) + texelFetch(uInput1, p, 0)) *
              ValidChannels(OutputTexel().z, uOutC);
}
