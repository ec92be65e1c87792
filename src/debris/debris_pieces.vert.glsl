// One instanced quad per piece (instances 0..95): bounded by the piece's reach in the
// piece variants, over the floor band for its contact shadow in the shadow variant
// (FX_PIECE_SHADOW). A piece that cannot draw anything this frame gets an empty quad, so
// it costs no fragment. The quad only bounds the work: the fragment program repeats
// every test exactly.
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;
// The shape is compiled in (one program per shape), so no fragment runs another
// shape's code.
const int mShape = FX_PIECE_SHAPE;
const bool kShadowPass = FX_PIECE_SHADOW != 0;
uniform vec2 layerSize;
// 0: the pieces in front (z < -0.05), into the front layers; 1: the pieces behind, into
// the behind layers. Each draw blends only its own two layers. The shadow variant draws
// every piece's shadow.
uniform int layerGroup;

flat out int pieceIndex;
// The piece's own sines and cosines, the same for all its pixels: cos and sin of its
// angle and tilt, its flutter offset (before perspective), and shape 4's lobe centres.
flat out vec4 turn;
flat out float flutter;
flat out vec4 lobes;
flat out vec4 S0;
flat out vec4 S1;
flat out vec4 S2;
flat out vec4 S3;

const float DCAM = 2.0;
// The floor band of the contact shadow, in uv.
const float kFloorBand = 0.08;
// Beyond this many Gaussian widths the shadow's weight is below 1e-4 (0.5 e^-8.6).
const float kShadowReach2 = 8.6;
// Rasterisation covers the pixels whose centres lie inside the quad, and the bounds
// already hold for centres; one pixel of margin absorbs rounding.
const float kMarginPixels = 1.0;

// The coverage below which the draw skips a piece's pixel.
const float kSkip = 0.001;
// How far from its centre, in piece sizes, each shape can cover more than the 0.001
// the draw skips: the hard-edged shapes end at their outline. The soft cloud (shape 4)
// has its own reach below; shape 5's halo reaches further than the reach itself, so
// the reach alone bounds it.
const float kShapeReach[9] = float[9](0.95, 0.83, 1.1, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0);
// The end-of-life blob adds at most 0.35 * 0.85 * exp(-1.6 r^2), which stays below
// half the threshold beyond r = 2 (the other half bounds the soft shapes).
const float kBlobReach = 2.0;

// The cloud's three lobes at local radius r, bounded from above whatever their
// directions: the lobe centres lie within 0.45 and 0.4 of the piece's centre.
float cloudLobesBound(float r) {
  float r1 = max(r - 0.45, 0.0);
  float r2 = max(r - 0.4, 0.0);
  return exp(-r * r * 2.2) + 0.7 * exp(-r1 * r1 * 3.0) + 0.6 * exp(-r2 * r2 * 3.5);
}

// The local radius beyond which the cloud covers no more than `limit` once the draw has
// scaled its lobes (0.32 of the bound above) by `gain`. The cloud is soft and wide, so
// folding in how faint the piece is drawn (growth, depth blur, fade-in, motion blur,
// end of life) cuts its quad by about a third. Searched outward in steps of 0.05, so it
// errs on the large side; it never exceeds the reach of a cloud drawn at full strength.
float cloudReach(float gain, float limit) {
  float r = 0.0;
  for (int k = 0; k < 42 && 0.32 * gain * cloudLobesBound(r) > limit; ++k) r += 0.05;
  return r;
}

// The square around the piece outside which it covers nothing: its centre after the
// flutter or the grid snap, and its half side, in P-space; inside the reach square the
// fragment program decides exactly.
vec3 coverageBound(vec2 cp, float spd, float sz0, float persp, float life, float z) {
  float endB = 1.0 - smoothstep(0.0, 0.5, life);
  float grow = 1.0 + mExpand * (1.0 - life);
  float sz = sz0 * grow * (1.0 + 0.35 * endB);
  float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
  float blob = endB > 0.0 ? kBlobReach : 0.0;
  vec2 centre = cp;
  // The squeeze along the motion makes a local length at most 1 + blurLen times shorter.
  float squeeze = 1.0 + blurLen;
  if (mQuant > 0.5) {
    float q = max(sz, 0.004);
    centre = (floor(cp / q) + 0.5) * q;
    squeeze = 1.0;
  } else {
    centre.x += flutter * persp;
    if (mShape == 3 || mShape == 6) squeeze = 1.0;
  }
  float reach;
  if (mShape == 3) {
    // The droplet's frame: stretched along the motion, one size across.
    float along = 1.0 + mStretch * spd * 8.0 + blurLen;
    reach = max(sqrt(along * along + 1.0), blob);
  } else if (mShape == 6) {
    float len = 1.0 + mStretch * spd * 14.0 + blurLen;
    // The streak: at most len along the motion, and its Gaussian across falls below
    // half the threshold beyond 1.13.
    reach = max(sqrt(len * len + 1.3), blob);
  } else if (mShape == 5 || mShape < 0 || mShape > 8) {
    return vec3(centre, 1e9);
  } else if (mShape == 4) {
    // The draw divides the cloud by grow^2 and then applies the end of life, which at
    // most adds the blob and scales by 1 - 0.85 endB, the depth blur, the fade-in and
    // the motion blur. With a blob, the cloud gets half the threshold (the blob's
    // reach takes the other half).
    float dof = clamp(abs(z) * 0.35, 0.0, 0.6);
    float gain = (1.0 - 0.85 * endB) * (1.0 - dof * 0.35) * smoothstep(0.0, 0.3, life) /
                 ((1.0 + blurLen * 0.3) * grow * grow);
    reach = max(cloudReach(gain, endB > 0.0 ? 0.5 * kSkip : kSkip), blob) * squeeze;
  } else {
    reach = max(kShapeReach[mShape], blob) * squeeze;
  }
  // A little slack for rounding between this and the fragment program.
  return vec3(centre, reach * sz * 1.02 + 1e-5);
}

const vec2 kCorners[6] =
    vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, 1.0), vec2(1.0, 0.0),
            vec2(1.0, 1.0));

void main() {
  int i = gl_InstanceID;
  bool shadow = kShadowPass;
  ivec2 tc = ivec2(i, 0);
  S0 = texelFetch(s0Tex, tc, 0);
  S1 = texelFetch(s1Tex, tc, 0);
  S2 = texelFetch(s2Tex, tc, 0);
  S3 = texelFetch(s3Tex, tc, 0);
  pieceIndex = i;
  {
    float life = S1.x;
    float ph = S2.y;
    float age = (1.0 - life) * mLife;
    float ang = S1.z;
    float tl = S3.z;
    if (mFlutW > 0.0) {
      ang += 0.7 * sin(mFlutW * age + ph * 1.3);
      tl += 0.9 * sin(mFlutW * 0.7 * age + ph);
    }
    turn = vec4(cos(ang), sin(ang), cos(tl), sin(tl));
    flutter = mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph);
    float rot = age * (0.6 + 0.4 * fract(ph));
    lobes = vec4(vec2(cos(ph + rot), sin(ph + rot)) * 0.45,
                 vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot)) * 0.4);
  }

  float life = S1.x;
  float z = S3.x;
  vec2 C = vec2(aspect * 0.5, 0.5);
  float persp = DCAM / max(DCAM + z, 0.35);
  vec2 cp = C + (vec2(S0.x * aspect, S0.y) - C) * persp;
  float spd = length(vec2(S0.z * aspect, S0.w) * persp);
  float sz0 = S2.x * persp;

  vec2 lo;
  vec2 hi;
  bool drawn;
  bool inGroup = shadow || (layerGroup == 0) == (z < -0.05);
  if (shadow) {
    drawn = S0.y - 0.03 < 0.2 && life >= 0.001;
    float reach = sqrt(max(sz0 * sz0 * 2.0, 1e-6) * kShadowReach2);
    lo = vec2((cp.x - reach) / aspect, 0.0);
    hi = vec2((cp.x + reach) / aspect, kFloorBand);
  } else {
    // A "Digital" piece flickered off this slot draws nothing anywhere.
    bool flickeredOff = mShape == 8 && h21(vec2(float(i), flickerSlot(ptime))) < 0.18;
    drawn = life > 0.0 && !flickeredOff;
    float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 +
                spd * lastDt * 1.5;
    vec2 reachLo = cp - ext;
    vec2 reachHi = cp + ext;
    vec3 cover = coverageBound(cp, spd, sz0, persp, life, z);
    vec2 boxLo = max(reachLo, cover.xy - cover.z);
    vec2 boxHi = min(reachHi, cover.xy + cover.z);
    lo = vec2(boxLo.x / aspect, boxLo.y);
    hi = vec2(boxHi.x / aspect, boxHi.y);
  }
  vec2 margin = kMarginPixels / layerSize;
  // Huge or off-screen pieces stay within a little more than the layer.
  lo = clamp(lo - margin, -margin, 1.0 + margin);
  hi = clamp(hi + margin, -margin, 1.0 + margin);
  if (!inGroup || !drawn || !(hi.x > lo.x) || !(hi.y > lo.y)) {
    gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
    return;
  }
  vec2 uv = mix(lo, hi, kCorners[gl_VertexID]);
  gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
