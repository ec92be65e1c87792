// The debris over the effect picture, per pixel of the tiles that pieces reach: each
// piece of the pixel's tile (in piece order, so a later piece lies over the earlier
// ones) is cut to its shape, lit and faded, and gathered into the pieces in front, the
// pieces behind, their glow and the floor shadow; these are then composited with the
// effect picture. Nothing is kept between pixels or frames, so the draw needs no layers
// of the output's size.
// The effect picture, filtered, for the pieces' light; and the same picture for this
// pixel's own colour, read through a nearest sampler at the output's size (the texel
// itself at a fraction of a filtered read's cost on a software rasteriser).
uniform sampler2D fxTex;
uniform sampler2D fxPixel;
uniform sampler2D atlasTex;
uniform sampler2D tableTex;  // the piece table, read texel by texel
uniform vec2 viewOrigin;     // the output's viewport, in window pixels
uniform vec2 viewSize;
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mFlutA;
uniform float mFlutW;
// Where a key finds the subject (subjectKeyed 1), the pieces behind pass behind the
// subject the key found, not behind the whole opaque picture.
uniform sampler2D subjectField;  // the mask field: r the subject
uniform float subjectKeyed;
// One program per shape: a SIMD rasteriser runs every branch any pixel of a group could
// take, so a program holding all nine shapes paid for all of them at every pixel.
const int mShape = FX_PIECE_SHAPE;
// Whether the piece is lit like a flat object: every shape but the droplet and the
// emissive ones, which for the cloud depends on its glow share (mAdditive below 0.5).
// Compiled in as well, since a branch not taken still costs its texture reads here.
const bool kLit = FX_PIECE_LIT != 0;
// Whether this variant draws the tiles of the floor band, the only ones that floor
// shadows reach. The others leave the shadows out altogether: a SIMD rasteriser would
// run a shadow loop's body once per pixel even with no shadow to draw.
const bool kFloorTiles = FX_FLOOR_TILES != 0;
// Whether the material snaps its pieces to a grid of their own size (mQuant above 0.5,
// decided with the same test when the variant is chosen): compiled in, since a SIMD
// rasteriser would otherwise pay for the snapping and the squeeze both.
const bool kQuant = FX_PIECE_QUANT != 0;

// The pieces and floor shadows that reach this pixel's tile, 96 bits each.
flat in uvec4 tilePieces;
flat in uvec4 tileShadows;
// The tile's pixels in window coordinates: a tile drawn as a point may reach past them.
flat in vec4 tileRect;
out vec4 fragColor;

// This pixel's centre in uv.
vec2 uv;

// Takes the lowest piece out of a set of 96 bits.
int takeLowest(inout uvec3 set) {
  int i;
  if (set.x != 0u) {
    i = findLSB(set.x);
    set.x &= set.x - 1u;
  } else if (set.y != 0u) {
    i = 32 + findLSB(set.y);
    set.y &= set.y - 1u;
  } else {
    i = 64 + findLSB(set.z);
    set.z &= set.z - 1u;
  }
  return i;
}

// The floor band of the contact shadows, in uv.
const float kFloorBand = 0.08;

const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);  // key light

// The piece's own branch decides which reads run: pin the level so no derivative is
// needed.
vec4 tileAt(vec2 tile, vec2 t) { return textureLod(atlasTex, (tile + t) / vec2(12.0, 8.0), 0.0); }
vec4 pictureAt(vec2 p) { return textureLod(fxTex, p, 0.0); }

// Light bounced from the effect picture around the pixel; read only by the pieces that
// are lit or reflect the room, and only where they show.
vec3 bounceLight(vec2 uv) {
  vec2 ex = vec2(0.05 / aspect, 0.0);
  vec2 ey = vec2(0.0, 0.05);
  vec4 envS = pictureAt(uv + ex) + pictureAt(uv - ex) + pictureAt(uv + ey) + pictureAt(uv - ey);
  return straight(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
}

// Piece i's share of this pixel: its colour (premultiplied, after its coverage), its
// glow and whether it lies in front of the performer; false where it shows nothing.
bool pieceShare(int i, vec2 P, out vec4 colour, out vec3 glowOut, out bool inFront) {
  colour = vec4(0.0);
  glowOut = vec3(0.0);
  inFront = false;
  // Texel reads dominate a software rasteriser's cost here, so each piece is read in as
  // few texels as its shape needs: the perspective (nearer pieces bigger and pushed away
  // from the centre) is applied in the table already.
  vec4 motion = texelFetch(tableTex, ivec2(i, 4), 0);  // centre, velocity
  vec4 state = texelFetch(tableTex, ivec2(i, 5), 0);   // life, size, seed value, depth
  // cos and sin of the angle, cos of the tilt, flutter offset
  vec4 turn = texelFetch(tableTex, ivec2(i, 2), 0);
  vec4 lobes = mShape == 4 ? texelFetch(tableTex, ivec2(i, 3), 0) : vec4(0.0);
  // The sine of the tilt and the height, for the lit pieces only.
  vec2 litTerms = kLit ? texelFetch(tableTex, ivec2(i, 1), 0).zw : vec2(0.0);

  float fi = float(i);
  vec2 cp = motion.xy;
  vec2 vP = motion.zw;
  float life = state.x;
  float sz0 = state.y;
  float ph = state.z;
  float z = state.w;
  float flutter = turn.w;
  float spd = length(vP);

  float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 +
              spd * lastDt * 1.5;
  vec2 dp0 = P - cp;
  if (dot(dp0, dp0) > ext * ext || life <= 0.0) return false;

  float age = (1.0 - life) * mLife;
  // The last part of its life, when the piece melts into a blur.
  float endB = 1.0 - smoothstep(0.0, 0.5, life);
  float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);

  // Motion blur over one frame of shutter.
  float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
  vec2 dp = dp0;
  if (kQuant) {
    // Snap to a grid of the piece's own size instead of flutter and squeeze.
    float q = max(sz, 0.004);
    dp = P - (floor(cp / q) + 0.5) * q;
  } else {
    dp.x -= flutter;
    if (mShape != 3 && mShape != 6 && spd > 1e-4) {
      vec2 e = vP / spd;
      dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
    }
  }

  float ct = turn.z;
  // Foreshortened when seen edge-on; leaves glide mostly face-on.
  float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);

  float ca = turn.x;
  float sa = turn.y;
  vec2 l = vec2(dp.x * ca + dp.y * sa, -dp.x * sa + dp.y * ca) / sz;
  vec2 lf = vec2(l.x / fore, l.y);
  float r = length(lf);

  // Coverage first: it needs no texture, and most of the reach quad is outside the
  // piece, so the reads below run only where the piece shows.
  float m = 0.0;
  float thick = 0.0;
  vec2 q = vec2(0.0);  // the droplet's and the spark's frame along the motion
  if (mShape == 1) {
    // Polished polygon shard, 3 to 5 sides.
    float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);
    float th = satan(lf.y, lf.x) + ph;
    float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
    m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
    thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, r);
  } else if (mShape == 2) {
    // Leaf with a midrib.
    float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
    m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * step(abs(lf.y), 1.0);
    thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
  } else if (mShape == 3) {
    // Clear droplet: a small sphere.
    vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
    q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
    q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
    m = 1.0 - smoothstep(0.85, 1.0, length(q));
  } else if (mShape == 4) {
    // Small cloud of three rolling lobes.
    vec2 o1 = lobes.xy;
    vec2 o2 = lobes.zw;
    float rl = length(l);
    m = (exp(-rl * rl * 2.2) + 0.7 * exp(-dot(l - o1, l - o1) * 3.0) +
         0.6 * exp(-dot(l - o2, l - o2) * 3.5)) *
        0.32;
  } else if (mShape == 5) {
    // Four-pointed twinkling star.
    float rl = length(l);
    float tw = 0.55 + 0.45 * wave(ptime, 14.0 + 10.0 * fract(ph), ph * 5.0);
    m = (exp(-rl * rl * 14.0) + (exp(-abs(l.x) * 22.0) * exp(-l.y * l.y * 1.5) +
                                 exp(-abs(l.y) * 22.0) * exp(-l.x * l.x * 1.5)) *
                                    0.5) *
        mix(1.0, tw, mTwinkle);
  } else if (mShape == 6) {
    // Spark streak.
    vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
    q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
    float len = 1.0 + mStretch * spd * 14.0 + blurLen;
    float along = clamp(q.x / len, -1.0, 0.3);
    m = exp(-q.y * q.y * 6.0) * smoothstep(-1.0, -0.2, along) *
        (1.0 - smoothstep(0.0, 0.3, q.x / len)) *
        mix(1.0, 0.7 + 0.3 * wave(ptime, 30.0, ph * 7.0), mTwinkle);
  } else if (mShape == 7) {
    // Round grain.
    m = 1.0 - smoothstep(0.7, 1.0, length(l));
  } else if (mShape == 8) {
    // Square pixel that flickers, re-decided 15 times per second.
    if (h21(vec2(fi, flickerSlot(ptime))) < 0.18) return false;
    vec2 lq = dp / sz;
    float box = max(abs(lq.x), abs(lq.y));
    m = step(box, 0.7);
    thick = step(0.55, box) * 0.4;
  } else {
    // Shape 0 (and any unknown number): irregular chunk.
    float th = satan(lf.y, lf.x);
    float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
    m = 1.0 - smoothstep(rr - 0.06, rr, r);
    thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, r) * 0.35;
  }

  if (mShape == 4) {
    // The gas keeps its mass over a bigger area.
    float grow = 1.0 + mExpand * (1.0 - life);
    m /= grow * grow;
  } else if (mShape == 5) {
    float r5 = length(l);
    m += 0.18 / (1.0 + r5 * r5 * 10.0);  // halo
  }

  // End of life: the piece grows softer and fainter, ending as a faint blob.
  float rb = length(lf);
  float blob = exp(-rb * rb * 1.6) * 0.85;
  m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);

  // Depth of field.
  float dof = clamp(abs(z) * 0.35, 0.0, 0.6);
  m *= 1.0 - dof * 0.35;
  m *= smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);
  if (m <= 0.001) return false;

  // Colour, only where the piece shows.
  vec2 tile = vec2(float(i % 12), float(i / 12));
  vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
  float emissive = 0.0;
  vec4 c = vec4(0.0);
  if (mShape == 1) {
    c = tileAt(tile, tuv);
    c.rgb += 0.3 * thick * c.a;  // the cut edge catches light
  } else if (mShape == 2) {
    c = tileAt(tile, tuv);
    c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
    c.rgb += vec3(0.12, 0.14, 0.05) * exp(-lf.x * lf.x * 90.0) * c.a;
  } else if (mShape == 3) {
    // A clear body with a bright rim where it reflects the room.
    vec3 body = straight(tileAt(tile, vec2(0.5)), vec3(0.6));
    vec3 nd = vec3(q * 0.9, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
    float fr1 = 1.0 - nd.z;
    float fr = fr1 * fr1 * fr1;
    vec3 col = mix(body * 1.05 + 0.08, bounceLight(uv) + body * 0.6 + 0.25, fr) +
               vec3(1.0) * pow(max(dot(reflect(-Lk, nd), vec3(0.0, 0.0, 1.0)), 0.0), 50.0) * 1.6;
    c = vec4(col, 0.85 + 0.15 * fr);  // rgb deliberately not premultiplied
  } else if (mShape == 4) {
    c = vec4(straight(tileAt(tile, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
    emissive = mAdditive;
  } else if (mShape == 5) {
    c = vec4(mix(straight(tileAt(tile, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
    emissive = 1.0;
  } else if (mShape == 6) {
    // Cools from white to red.
    float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
    vec3 tint = straight(tileAt(tile, vec2(0.5)), vec3(1.0, 0.7, 0.3));
    vec3 hot = mix(tint, vec3(1.0, 0.95, 0.8), 0.4) * 1.8;
    c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
    emissive = 1.0;
  } else if (mShape == 7) {
    vec3 grain = straight(tileAt(tile, vec2(0.5)), vec3(0.7));
    c = vec4(grain * (0.8 + 0.4 * h21(vec2(fi, 3.0))), 1.0);
  } else if (mShape == 8) {
    c = tileAt(tile, clamp(dp / sz * 0.5 + 0.5, 0.02, 0.98));
  } else {
    c = tileAt(tile, tuv);
  }

  if (kLit) {
    float st = litTerms.x;
    vec3 n = normalize(vec3(ca * st, sa * st, ct));
    float dif = abs(dot(n, Lk));
    float backside = ct < 0.0 ? 0.62 : 1.0;
    vec3 env = bounceLight(uv);
    vec3 alb = straight(c, vec3(0.5));
    float nearFloor = exp(-max(litTerms.y - 0.03, 0.0) * 10.0);
    // Light bounced up from the floor.
    vec3 floorCol = straight(pictureAt(vec2(uv.x, 0.04)), env);
    vec3 floorBounce = floorCol * 0.25 * nearFloor;
    vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
    col = mix(col, col * 0.55, thick);  // the side face is in shade
    if (mShape == 1 || mShape == 8) {
      // Shiny pieces.
      col += vec3(1.0) * pow(max(dot(reflect(-Lk, n), vec3(0.0, 0.0, 1.0)), 0.0), 40.0) * 0.8;
    }
    c = vec4(min(col, vec3(1.0)) * c.a, c.a);
  }

  c.rgb *= 0.72 + 0.56 * fract(ph * 3.17);
  // Far pieces are dimmer and hazier.
  if (z > 0.0) {
    c.rgb *= 1.0 - clamp(z * 0.18, 0.0, 0.45);
  }

  vec3 glow = vec3(0.0);
  if (emissive > 0.0) {
    glow = c.rgb * m * emissive;
    c *= 1.0 - emissive;
  }
  c *= m;
  colour = c;
  glowOut = glow;
  inFront = z < -0.05;
  return true;
}

// The floor contact shadow of piece i at this pixel (in the floor band only).
float shadowOf(int i, vec2 P, float height) {
  vec2 cp = texelFetch(tableTex, ivec2(i, 4), 0).xy;
  vec4 state = texelFetch(tableTex, ivec2(i, 5), 0);  // life, size, seed value, depth
  float life = state.x;
  float sz0 = state.y;
  float hgt = height - 0.03;
  if (!(hgt < 0.2)) return 0.0;
  vec2 sp = vec2(P.x - cp.x, (P.y - 0.03) * 5.0);
  return exp(-dot(sp, sp) / max(sz0 * sz0 * 2.0, 1e-6)) * exp(-max(hgt, 0.0) * 12.0) *
         step(0.001, life) * 0.5;
}

void main() {
  if (any(lessThan(gl_FragCoord.xy, tileRect.xy)) ||
      any(greaterThanEqual(gl_FragCoord.xy, tileRect.zw)))
    discard;
  uv = (gl_FragCoord.xy - viewOrigin) / viewSize;
  vec4 f = texture(fxPixel, uv);
  vec2 P = vec2(uv.x * aspect, uv.y);

  // The loops test at their end: a SIMD rasteriser runs a loop's body at least once
  // whatever its condition says, so a loop that tests first would pay a whole piece for
  // nothing. (The tile has at least one piece or shadow, or it drew no fragment.)
  float floorShadow = 0.0;
  uvec3 shadows = tileShadows.xyz;
  if (kFloorTiles && uv.y < kFloorBand && shadows != uvec3(0u)) {
    do {
      int i = takeLowest(shadows);
      vec4 span = texelFetch(tableTex, ivec2(i, 1), 0);
      if (uv.x >= span.x && uv.x <= span.y)
        floorShadow = max(floorShadow, shadowOf(i, P, span.w));
    } while (shadows != uvec3(0u));
  }

  vec4 front = vec4(0.0);
  vec4 back = vec4(0.0);
  vec3 glowF = vec3(0.0);
  vec3 glowB = vec3(0.0);
  uvec3 pieces = tilePieces.xyz;
  if (pieces != uvec3(0u)) {
    do {
      int i = takeLowest(pieces);
      vec4 c;
      vec3 glow;
      bool inFront;
      // The tile already bounds the piece; its box is not read again here, since a SIMD
      // rasteriser would pay for the read and still run the piece for every pixel.
      if (pieceShare(i, P, c, glow, inFront)) {
        if (inFront) {
          glowF += glow;
          front = c + front * (1.0 - c.a);
        } else {
          glowB += glow;
          back = c + back * (1.0 - c.a);
        }
      }
    } while (pieces != uvec3(0u));
  }

  vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
  vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));

  vec4 behind = back + gB * (1.0 - back.a);
  behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);

  // What is behind shows only where the effect picture is not opaque; where a key finds
  // the subject, only beside the subject: the backdrop is opaque there, and the pieces
  // pass between it and the performer.
  vec4 res;
  if (subjectKeyed > 0.5) {
    float cover = fxSubjectCover(texture(subjectField, uv).r);
    res = mix(behind + f * (1.0 - behind.a), f, cover);
  } else {
    res = f + behind * (1.0 - f.a);
  }

  vec4 infront = front + gF * (1.0 - front.a);
  vec4 o = infront + res * (1.0 - infront.a);

  // A piece whose state went bad must not reach the host as NaN, which a clamp keeps.
  fragColor = safePM(o);
}
