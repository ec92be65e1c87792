// Debris atlas: 12 x 8 tiles, one per piece (tile row 0 at the bottom). A tile
// captures the effect picture around its piece only in the birth frame and is
// carried over unchanged afterwards.
uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;  // new set: position
uniform sampler2D s2Tex;  // new set: size, spawned
uniform float aspect;

in vec2 uv;
out vec4 fragColor;

// The branch differs from tile to tile, so reads pin the level instead of
// relying on derivatives.
void main() {
  vec2 t = floor(uv * vec2(12.0, 8.0));
  int i = clamp(int(t.y) * 12 + int(t.x), 0, 95);
  vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
  if (S2.b < 0.5) {
    fragColor = textureLod(prevAtlas, uv, 0.0);
    return;
  }
  vec2 loc = fract(uv * vec2(12.0, 8.0)) * 2.0 - 1.0;
  vec2 c = texelFetch(s0Tex, ivec2(i, 0), 0).xy;
  fragColor = textureLod(fxTex, c + loc * S2.x * vec2(1.0 / aspect, 1.0), 0.0);
}
