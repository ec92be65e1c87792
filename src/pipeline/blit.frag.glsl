#version 410 core
// Enlarges the reduced picture; the target's linear filter does the scaling.
uniform sampler2D src;

in vec2 uv;
out vec4 fragColor;

void main() { fragColor = texture(src, uv); }
