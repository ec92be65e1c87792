// The piece table: what the draw needs of each piece that is the same for all its
// pixels, made once per frame (96 x 6 texels, piece i in column i), so that each pixel
// reads a piece in few texels:
//   row 0: the box in uv outside which the piece covers nothing (lo.xy, hi.xy); empty
//          (hi < lo) when the piece draws nothing this frame;
//   row 1: its floor shadow's span in uv.x (lo, hi; empty, hi < lo, when it casts
//          none), the sine of its tilt and its height (stage 0's y);
//   row 2: cos and sin of its angle, cos of its tilt, and its flutter offset after
//          perspective;
//   row 3: the centres of shape 4's two side lobes;
//   row 4: its centre and velocity after perspective, in the pixel's aspect-corrected
//          frame;
//   row 5: its life, size after perspective, seed value and depth;
//   row 6: the disk outside which the piece covers nothing (centre and radius in the
//          pixel's aspect-corrected frame, radius negative when it draws nothing), so
//          that the tiles at the corners of its box are left out.
// The boxes only bound the work: the draw repeats every test exactly.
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
// A uniform here: the table has 384 texels, so one program serves every shape.
uniform int mShape;
// The output's size in pixels.
uniform vec2 viewSize;

out vec4 fragColor;

float flutter;

const float DCAM = 2.0;
// The floor band of the contact shadow, in uv.
const float kFloorBand = 0.08;
// Beyond this many Gaussian widths the shadow's weight is below 1e-4 (0.5 e^-8.6).
const float kShadowReach2 = 8.6;
// The draw tests pixel centres against the box; one pixel of margin absorbs rounding.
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

void main() {
  int i = int(gl_FragCoord.x);
  int row = int(gl_FragCoord.y);
  ivec2 tc = ivec2(i, 0);
  vec4 S0 = texelFetch(s0Tex, tc, 0);
  vec4 S1 = texelFetch(s1Tex, tc, 0);
  vec4 S2 = texelFetch(s2Tex, tc, 0);
  vec4 S3 = texelFetch(s3Tex, tc, 0);

  float life = S1.x;
  float ph = S2.y;
  float age = (1.0 - life) * mLife;
  float ang = S1.z;
  float tl = S3.z;
  if (mFlutW > 0.0) {
    ang += 0.7 * sin(mFlutW * age + ph * 1.3);
    tl += 0.9 * sin(mFlutW * 0.7 * age + ph);
  }
  flutter = mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph);
  if (row == 3) {
    float rot = age * (0.6 + 0.4 * fract(ph));
    fragColor = vec4(vec2(cos(ph + rot), sin(ph + rot)) * 0.45,
                     vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot)) * 0.4);
    return;
  }

  float z = S3.x;
  vec2 C = vec2(aspect * 0.5, 0.5);
  float persp = DCAM / max(DCAM + z, 0.35);
  vec2 cp = C + (vec2(S0.x * aspect, S0.y) - C) * persp;
  float spd = length(vec2(S0.z * aspect, S0.w) * persp);
  float sz0 = S2.x * persp;
  vec2 margin = kMarginPixels / viewSize;

  // What the draw's pixels would otherwise each derive again from the stages: the same
  // arithmetic, done once per piece.
  if (row == 2) {
    fragColor = vec4(cos(ang), sin(ang), cos(tl), flutter * persp);
    return;
  }
  if (row == 4) {
    fragColor = vec4(cp, vec2(S0.z * aspect, S0.w) * persp);
    return;
  }
  if (row == 5) {
    fragColor = vec4(S1.x, sz0, S2.y, S3.x);
    return;
  }
  if (row == 1) {
    bool casts = S0.y - 0.03 < 0.2 && life >= 0.001;
    float reach = sqrt(max(sz0 * sz0 * 2.0, 1e-6) * kShadowReach2);
    float lo = clamp((cp.x - reach) / aspect - margin.x, -margin.x, 1.0 + margin.x);
    float hi = clamp((cp.x + reach) / aspect + margin.x, -margin.x, 1.0 + margin.x);
    vec2 span = casts && hi > lo ? vec2(lo, hi) : vec2(2.0, -2.0);
    fragColor = vec4(span, sin(tl), S0.y);
    return;
  }

  // A "Digital" piece flickered off this slot draws nothing anywhere.
  bool flickeredOff = mShape == 8 && h21(vec2(float(i), flickerSlot(ptime))) < 0.18;
  bool drawn = life > 0.0 && !flickeredOff;
  float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 +
              spd * lastDt * 1.5;
  vec3 cover = coverageBound(cp, spd, sz0, persp, life, z);
  if (row == 6) {
    // The piece reaches no further than its reach disk nor than the draw's first test,
    // the disk of radius ext around its centre; the smaller bounds the tiles, with the
    // box's pixel of margin.
    vec3 disk = cover.z < ext ? cover : vec3(cp, ext);
    float marginP = max(margin.x * aspect, margin.y);
    fragColor = drawn ? vec4(disk.xy, disk.z + marginP, 0.0) : vec4(0.0, 0.0, -1.0, 0.0);
    return;
  }
  vec2 boxLo = max(cp - ext, cover.xy - cover.z);
  vec2 boxHi = min(cp + ext, cover.xy + cover.z);
  // Huge or off-screen pieces stay within a little more than the output.
  vec2 lo = clamp(vec2(boxLo.x / aspect, boxLo.y) - margin, -margin, 1.0 + margin);
  vec2 hi = clamp(vec2(boxHi.x / aspect, boxHi.y) + margin, -margin, 1.0 + margin);
  if (!drawn || !(hi.x > lo.x) || !(hi.y > lo.y)) {
    fragColor = vec4(1.0, 1.0, -1.0, -1.0);
    return;
  }
  fragColor = vec4(lo, hi);
}
