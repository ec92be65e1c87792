#version 410 core
// Temporal smoothing of the mask field: small changes follow slowly, large
// ones are taken over at once so real movement passes without lag.
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;  // follow rate for small differences
uniform float warm;  // 0 while the history is not yet valid

const float kSettle = 1.0 / 65536.0;

in vec2 uv;
out vec4 fragColor;

void main() {
  vec4 c = texture(curTex, uv);
  vec4 p = texture(prevTex, uv);
  vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
  // The last remnant of a follow is taken over exactly, so the field settles on its
  // input instead of creeping towards it forever.
  vec4 followed = mix(p, c, a);
  followed = mix(followed, c, vec4(lessThan(abs(c - p), vec4(kSettle))));
  fragColor = warm > 0.5 ? followed : c;
}
