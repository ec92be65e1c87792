// Vertical step of the mask's two Gaussians (continuing the blurs the horizontal step
// stored in g and b), then the temporal smoothing of the finished field: small changes
// follow slowly, large ones are taken over at once so real movement passes without
// lag. BlurMask: mask_blur.glsl.
uniform sampler2D curTex;   // the horizontal step's output
uniform sampler2D prevTex;  // the smoothed field of the last frame, read texel by texel
uniform float amin;         // follow rate for small differences
uniform float warm;         // 0 while the history is not yet valid

const float kSettle = 1.0 / 65536.0;

out vec4 fragColor;

void main() {
  // All three targets are the pass's size, and both textures are read nearest: each
  // texel at its own centre.
  vec2 texel = 1.0 / vec2(textureSize(curTex, 0));
  vec2 centre = gl_FragCoord.xy * texel;
  vec4 h = texture(curTex, centre);
  vec4 c = vec4(h.r, BlurMask(curTex, centre, vec2(0.0, texel.y), h, 1, 2), h.a);
  vec4 p = texture(prevTex, centre);
  vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
  // The last remnant of a follow is taken over exactly, so the field settles on its
  // input instead of creeping towards it forever.
  vec4 followed = mix(p, c, a);
  followed = mix(followed, c, vec4(lessThan(abs(c - p), vec4(kSettle))));
  fragColor = warm > 0.5 ? followed : c;
}
