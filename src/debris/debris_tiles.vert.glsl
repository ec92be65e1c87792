// One instanced quad per tile of the output (instance = tile, row by row): the tiles
// that no piece and no floor shadow reaches get an empty quad and cost no fragment, so
// the piece draw runs only where there is something to draw. Each fragment gets its
// tile's pieces and floor shadows as 96 bits each.
uniform usampler2D binTex;
uniform vec2 viewSize;  // the output in pixels
uniform float tileSize;
uniform int tilesX;
// The first tile of this draw: the floor band's tiles and the others are drawn apart.
uniform int firstTile;

flat out uvec4 tilePieces;
flat out uvec4 tileShadows;

const vec2 kCorners[6] =
    vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, 1.0), vec2(1.0, 0.0),
            vec2(1.0, 1.0));

void main() {
  int t = firstTile + gl_InstanceID;
  ivec2 tile = ivec2(t % tilesX, t / tilesX);
  tilePieces = texelFetch(binTex, tile, 0);
  tileShadows = texelFetch(binTex, ivec2(tilesX + tile.x, tile.y), 0);
  uvec3 reach = tilePieces.xyz | tileShadows.xyz;
  if (reach == uvec3(0u)) {
    gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
    return;
  }
  // The tile's edges, the last ones clamped to the output.
  vec2 lo = vec2(tile) * tileSize / viewSize;
  vec2 hi = min((vec2(tile) + 1.0) * tileSize / viewSize, vec2(1.0));
  vec2 p = mix(lo, hi, kCorners[gl_VertexID]);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
