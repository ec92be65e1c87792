// Which pieces can reach each tile of the output: one texel per tile and kind, the tile's
// pieces at even x and the pieces whose floor shadow can reach it at odd x, as 96 bits
// (piece i is bit i mod 32 of word i / 32). Made once per frame from the piece table,
// so that each pixel of the draw visits only the pieces of its own tile.
uniform sampler2D tableTex;
uniform vec2 viewSize;  // the output in pixels
uniform float tileSize;  // pixels

out uvec4 bins;

// The floor band of the contact shadows, in uv.
const float kFloorBand = 0.08;

void main() {
  ivec2 cell = ivec2(gl_FragCoord.xy);
  int kind = cell.x & 1;
  vec2 tile = vec2(float(cell.x >> 1), float(cell.y));
  // The tile's edges in uv: every pixel centre of the tile lies strictly inside.
  vec2 lo = tile * tileSize / viewSize;
  vec2 hi = (tile + 1.0) * tileSize / viewSize;
  uvec4 bits = uvec4(0u);
  if (kind == 1 && lo.y >= kFloorBand) {
    bins = bits;
    return;
  }
  for (int i = 0; i < 96; ++i) {
    vec4 b = texelFetch(tableTex, ivec2(i, kind), 0);
    bool reaches = kind == 0 ? b.x < hi.x && b.z > lo.x && b.y < hi.y && b.w > lo.y
                             : b.z > 0.5 && b.x < hi.x && b.y > lo.x;
    if (reaches) bits[i >> 5] |= 1u << uint(i & 31);
  }
  bins = bits;
}
