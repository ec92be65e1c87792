// One piece's bit (piece i is bit i mod 32 of word i / 32), ORed into the tile's bins,
// unless the tile lies outside the disk the piece covers.
uniform vec2 viewSize;  // the output in pixels
uniform float tileSize;
uniform float aspect;

flat in int piece;
flat in vec4 disk;

out uvec4 bits;

void main() {
  // This fragment's tile, in the frame the draw measures pieces in (uv with x times the
  // aspect). Shadows (in the right half) are not tested.
  vec2 tile = floor(gl_FragCoord.xy);
  vec2 lo = tile * tileSize / viewSize;
  vec2 hi = min((tile + 1.0) * tileSize / viewSize, vec2(1.0));
  lo.x *= aspect;
  hi.x *= aspect;
  vec2 d = max(max(lo - disk.xy, disk.xy - hi), vec2(0.0));
  if (disk.w > 0.5 && dot(d, d) > disk.z * disk.z) discard;
  uvec4 b = uvec4(0u);
  b[piece >> 5] = 1u << uint(piece & 31);
  bits = b;
}
