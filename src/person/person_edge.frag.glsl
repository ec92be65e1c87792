// The person's mask at field size with its edge refined from the picture: the network
// saw a 256-texel crop, so its outline is as coarse as a crop texel and follows the body
// only roughly. Where the mapped mask changes within two field texels, each texel takes
// the mask of its neighbours weighted by how alike their colours are to its own (a
// joint bilateral filter guided by the picture), so the outline moves onto the edge the
// picture shows. Inside and outside the person nothing changes, and the picture is not
// read there. The picture may be the host's own: read through safePM (valid_colour.glsl,
// composed first), stopping at the centres of its outer texels.
uniform sampler2D uRaw;      // the mapped mask, field size, .r 0 to 1
uniform sampler2D uPicture;  // the frame's picture
uniform vec2 uMaxUV;
uniform vec2 uFieldTexel;
uniform float uColourSpread;  // colour distance at which a neighbour's weight falls to 1/e

in vec2 uv;
out vec4 fragColor;

const int kReach = 2;

vec3 Colour(vec2 p) {
  vec2 halfTexel = 0.5 / vec2(textureSize(uPicture, 0));
  vec4 c = safePM(texture(uPicture, clamp(p * uMaxUV, halfTexel, uMaxUV - halfTexel)));
  return c.rgb;
}

void main() {
  float centre = texture(uRaw, uv).r;
  float lo = centre, hi = centre;
  for (int j = -kReach; j <= kReach; ++j)
    for (int i = -kReach; i <= kReach; ++i) {
      float m = texture(uRaw, uv + vec2(i, j) * uFieldTexel).r;
      lo = min(lo, m);
      hi = max(hi, m);
    }
  if (hi - lo < 0.02) {
    fragColor = vec4(centre, 0.0, 0.0, 1.0);
    return;
  }
  vec3 own = Colour(uv);
  float sum = 0.0, weights = 0.0;
  float spread = 1.0 / max(uColourSpread * uColourSpread, 1e-6);
  for (int j = -kReach; j <= kReach; ++j)
    for (int i = -kReach; i <= kReach; ++i) {
      vec2 p = uv + vec2(i, j) * uFieldTexel;
      vec3 d = Colour(p) - own;
      float w = exp(-float(i * i + j * j) / 4.5 - dot(d, d) * spread);
      sum += w * texture(uRaw, p).r;
      weights += w;
    }
  // The weighted mask says on which side of the picture's edge the texel lies; its
  // transition is narrowed again to what the network's own was at most, so the outline
  // is placed by the picture and no wider than before.
  float m = sum / weights;
  fragColor = vec4(clamp(smoothstep(0.25, 0.75, m), lo, hi), 0.0, 0.0, 1.0);
}
