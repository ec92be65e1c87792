// The crop for the next frame, from this frame's crop, presence and landmarks. A found
// person is followed: the crop centres on landmark 33 (the hips' centre) and its side is
// 2.5 times the distance from 33 to 34 (above the head), that distance being about half
// the body's height: the crop is about 1.25 body heights, as the network expects. With
// no person the next frame looks at the next candidate square of the whole picture.
uniform sampler2D uPresence;
uniform sampler2D uLandmarks;
// Presence above which a person seen in a candidate square is taken up, and above
// which one followed is kept: a partial view at a candidate's edge (half a body, a
// tripod) can reach the lower one, and following it would lose a frame.
uniform float uFindPresence;
uniform float uFollowPresence;

out vec4 fragColor;

// Value k (0 x, 1 y) of landmark i, x and y in crop pixels with y down.
vec2 Landmark(int i) {
  int v = i * 5;
  return vec2(texelFetch(uLandmarks, ivec2(v / 4, 0), 0)[v % 4],
              texelFetch(uLandmarks, ivec2((v + 1) / 4, 0), 0)[(v + 1) % 4]);
}

// Crop pixels (y down) to source pixels (y up).
vec2 ToSource(vec2 p, vec3 square) {
  return vec2(square.x + p.x * square.z / 256.0, square.y + (256.0 - p.y) * square.z / 256.0);
}

// Candidate squares over the whole picture: the whole of it, then squares of its
// shorter side from one end to the other, overlapping by half.
vec4 Candidate(int k) {
  float shortSide = min(uSourceSize.x, uSourceSize.y);
  float longSide = max(uSourceSize.x, uSourceSize.y);
  int along = int(ceil(2.0 * longSide / shortSide)) - 1;  // half-overlapping squares
  along = max(along, 1);
  int count = 1 + along;
  k = k % count;
  float side = k == 0 ? longSide * 1.1 : shortSide;
  float t = k == 0 ? 0.5 : (along == 1 ? 0.5 : float(k - 1) / float(along - 1));
  float centre = mix(0.5 * shortSide, longSide - 0.5 * shortSide, t);
  vec2 c = uSourceSize.x >= uSourceSize.y ? vec2(centre, 0.5 * uSourceSize.y)
                                          : vec2(0.5 * uSourceSize.x, centre);
  if (k == 0) c = 0.5 * uSourceSize;
  return vec4(c, side, float(-1 - k));
}

void main() {
  vec4 state = CropState();
  vec3 square = CropSquare(state);
  float presence = texelFetch(uPresence, ivec2(0, 0), 0).r;
  vec2 hips = ToSource(Landmark(33), square);
  vec2 head = ToSource(Landmark(34), square);
  float side = 2.5 * distance(hips, head);
  float largest = 2.0 * max(uSourceSize.x, uSourceSize.y);
  float needed = state.w < 0.0 ? uFindPresence : uFollowPresence;
  bool found = presence > needed && side >= 16.0 && side <= largest && !any(isnan(hips)) &&
               !any(isinf(hips));
  if (found) {
    fragColor = vec4(hips, side, 0.0);
  } else {
    int next = state.w < 0.0 ? int(-state.w - 1.0) + 1 : 0;
    fragColor = Candidate(next);
  }
}
