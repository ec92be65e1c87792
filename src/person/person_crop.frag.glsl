// Draws the crop the network reads: the square of the source picture, bilinear, black
// past the picture's edges (the network was made on such padded crops). The picture may
// be the host's own, with padding past uMaxUV and any float in it: reads stop at the
// centres of its outer texels and go through safePM (valid_colour.glsl), so neither the
// padding nor a NaN reaches the network.
uniform sampler2D uSource;
uniform vec2 uMaxUV;

out vec4 fragColor;

void main() {
  vec3 square = CropSquare(CropState());
  vec2 p = square.xy + gl_FragCoord.xy * (square.z / 256.0);  // source pixels
  vec2 uv = p / uSourceSize;
  bool inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
  vec2 halfTexel = 0.5 / vec2(textureSize(uSource, 0));
  vec4 c = safePM(texture(uSource, clamp(uv * uMaxUV, halfTexel, uMaxUV - halfTexel)));
  fragColor = inside ? vec4(c.rgb, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
