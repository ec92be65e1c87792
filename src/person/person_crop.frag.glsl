// Draws the crop the network reads: the square of the source picture, bilinear, black
// past the picture's edges (the network was made on such padded crops).
uniform sampler2D uSource;

out vec4 fragColor;

void main() {
  vec3 square = CropSquare(CropState());
  vec2 p = square.xy + gl_FragCoord.xy * (square.z / 256.0);  // source pixels
  vec2 uv = p / uSourceSize;
  bool inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
  fragColor = inside ? vec4(texture(uSource, uv).rgb, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
