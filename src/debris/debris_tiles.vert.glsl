// One instanced point or quad per tile of the output (instance = tile, row by row): the
// tiles that no piece and no floor shadow reaches get an empty primitive and cost no
// fragment, so the piece draw runs only where there is something to draw. Each fragment
// gets its tile's pieces and floor shadows as 96 bits each.
uniform usampler2D binTex;
uniform vec2 viewOrigin;  // the output's viewport, in window pixels
uniform vec2 viewSize;    // the output in pixels
uniform float tileSize;
uniform int tilesX;
// The first tile of this draw: the floor band's tiles and the others are drawn apart.
uniform int firstTile;
// Each tile a point of the tile's size (one vertex and one primitive to set up, where a
// quad is six and two), or a quad where points of that size cannot be drawn.
uniform int tilePoints;

flat out uvec4 tilePieces;
flat out uvec4 tileShadows;
// The tile's pixels in window coordinates (lo.xy, hi.zw): a point reaches past a tile
// that the output's edge cuts short, and the fragment program drops what lies beyond.
flat out vec4 tileRect;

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
  vec2 loPixels = vec2(tile) * tileSize;
  tileRect = vec4(viewOrigin + loPixels, viewOrigin + min(loPixels + tileSize, viewSize));
  if (tilePoints != 0) {
    // A point whose centre lies outside the viewport is clipped whole: a tile cut to 8
    // pixels or fewer is drawn from a centre one pixel inside the edge, whose square
    // still covers the tile's pixels.
    vec2 centre = min(loPixels + 0.5 * tileSize, viewSize - 1.0);
    gl_Position = vec4(centre / viewSize * 2.0 - 1.0, 0.0, 1.0);
    gl_PointSize = tileSize;
    return;
  }
  // The tile's edges, the last ones clamped to the output.
  vec2 lo = vec2(tile) * tileSize / viewSize;
  vec2 hi = min((vec2(tile) + 1.0) * tileSize / viewSize, vec2(1.0));
  vec2 p = mix(lo, hi, kCorners[gl_VertexID]);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
