#version 410 core
// Whether the reveal shows the effect at one point of a coarse grid over the picture.
// Where it does not, the fragment is dropped, so an occlusion query over the grid counts
// the open points without the picture ever leaving the GPU.
uniform sampler2D trailTex;
uniform vec2 grid;   // points across and up
uniform vec2 maxUV;  // the picture's part of the allocated texture the trail spans
uniform float shown;

out vec4 fragColor;

void main() {
  if (texture(trailTex, gl_FragCoord.xy / grid * maxUV).r < shown) discard;
  fragColor = vec4(0.0);
}
