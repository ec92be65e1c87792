// Horizontal step of the mask's two separable Gaussians: the raw mask (r) is blurred
// into g (small kernel) and b (wide kernel); r and a pass through. The vertical step
// runs with the temporal smoothing (smooth.frag.glsl). BlurMask: mask_blur.glsl.
uniform sampler2D src;

out vec4 fragColor;

void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 c = texelFetch(src, p, 0);
  fragColor = vec4(c.r, BlurMask(src, p, ivec2(1, 0), c, 0, 0), c.a);
}
