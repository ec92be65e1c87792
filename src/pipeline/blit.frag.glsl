// Enlarges the reduced picture; the target's linear filter does the scaling. What goes
// to the host is valid premultiplied colour, whatever the filter's rounding left.
// Composed after valid_colour.glsl.
uniform sampler2D src;

in vec2 uv;
out vec4 fragColor;

void main() { fragColor = safePM(texture(src, uv)); }
