// Debris passes draw full-target quads, so positions and texture
// coordinates go through untouched.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;

out vec2 uv;

void main() {
  gl_Position = vPosition;
  uv = vUV;
}
