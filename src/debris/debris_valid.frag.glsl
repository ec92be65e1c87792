// The output when no piece lives: the effect picture made valid premultiplied colour.
// At the output's size the pass reads it through a nearest sampler: the texel itself.
uniform sampler2D fxTex;

in vec2 uv;
out vec4 fragColor;

void main() { fragColor = safePM(texture(fxTex, uv)); }
