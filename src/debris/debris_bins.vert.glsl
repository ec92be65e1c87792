// The tile bins: one instanced quad per piece (instances 0..95) over the tiles its box
// overlaps, and one per piece (96..191) over the tiles of the floor band its shadow
// spans. Each quad writes its piece's bit; the bits of all pieces meet by a logical OR.
// The bins hold the pieces' tiles in their left half and the shadows' in the right.
// A piece's box is square while the piece covers a disk: the fragments of the tiles at
// the box's corners that the disk misses drop out, which spares the draw about a sixth
// of its work for the big soft pieces.
uniform sampler2D tableTex;
uniform vec2 viewSize;  // the output in pixels
uniform float tileSize;
uniform vec2 tiles;  // tiles across and up the output

flat out int piece;
// The disk that bounds the piece (centre and radius in the pixel's aspect-corrected
// frame) and 1 in w; 0 in w for a shadow, whose span is exact already.
flat out vec4 disk;

// The floor band of the contact shadows, in uv.
const float kFloorBand = 0.08;

const vec2 kCorners[6] =
    vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, 1.0), vec2(1.0, 0.0),
            vec2(1.0, 1.0));

void main() {
  int i = gl_InstanceID % 96;
  int kind = gl_InstanceID / 96;
  piece = i;
  disk = kind == 0 ? vec4(texelFetch(tableTex, ivec2(i, 6), 0).xyz, 1.0) : vec4(0.0);
  vec4 b = texelFetch(tableTex, ivec2(i, kind), 0);
  vec2 lo = kind == 0 ? b.xy : vec2(b.x, 0.0);
  vec2 hi = kind == 0 ? b.zw : vec2(b.y, kFloorBand);
  bool casts = kind == 0 || b.y > b.x;
  // The tiles whose area the box overlaps: a tile's edges are t and t + 1 tiles, and a
  // box that ends exactly on an edge does not reach past it.
  vec2 first = floor(lo * viewSize / tileSize);
  vec2 last = ceil(hi * viewSize / tileSize) - 1.0;
  if (!casts || any(lessThan(last, max(first, vec2(0.0)))) ||
      any(greaterThan(first, tiles - 1.0))) {
    gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
    return;
  }
  first = max(first, vec2(0.0));
  last = min(last, tiles - 1.0);
  vec2 binSize = vec2(2.0 * tiles.x, tiles.y);
  vec2 offset = vec2(kind == 0 ? 0.0 : tiles.x, 0.0);
  vec2 p = offset + mix(first, last + 1.0, kCorners[gl_VertexID]);
  gl_Position = vec4(p / binSize * 2.0 - 1.0, 0.0, 1.0);
}
