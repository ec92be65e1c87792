// The output when no piece lives: the effect picture made valid premultiplied colour.
// At the output's size the pass reads it through a nearest sampler: the texel itself.
uniform sampler2D fxTex;

in vec2 uv;
out vec4 fragColor;

void main() {
  vec4 o = texture(fxTex, uv);
  o.a = clamp(o.a, 0.0, 1.0);
  fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
