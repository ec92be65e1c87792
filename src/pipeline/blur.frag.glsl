// Horizontal step of the mask's two separable Gaussians: the raw mask (r) is blurred
// into g (small kernel) and b (wide kernel); r and a pass through. The vertical step
// runs with the temporal smoothing (smooth.frag.glsl). BlurMask: mask_blur.glsl.
uniform sampler2D src;

out vec4 fragColor;

void main() {
  // The pass is the size of src; gl_FragCoord lies on the texel's centre.
  vec2 texel = 1.0 / vec2(textureSize(src, 0));
  vec2 centre = gl_FragCoord.xy * texel;
  vec4 c = texture(src, centre);
  fragColor = vec4(c.r, BlurMask(src, centre, vec2(texel.x, 0.0), c, 0, 0), c.a);
}
