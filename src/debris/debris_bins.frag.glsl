// One piece's bit (piece i is bit i mod 32 of word i / 32), ORed into the tile's bins.
flat in int piece;

out uvec4 bits;

void main() {
  uvec4 b = uvec4(0u);
  b[piece >> 5] = 1u << uint(piece & 31);
  bits = b;
}
