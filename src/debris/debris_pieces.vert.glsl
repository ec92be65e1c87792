// One instanced quad per piece (instances 0..95), bounded by the piece's reach, and one
// per piece over the floor band for its contact shadow (instances 96..191). A piece
// that cannot draw anything this frame gets an empty quad, so it costs no fragment.
// The quad only bounds the work: the fragment program repeats every test exactly.
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
uniform int mShape;
uniform vec2 layerSize;

flat out int pieceIndex;
flat out int shadowQuad;
flat out vec4 S0;
flat out vec4 S1;
flat out vec4 S2;
flat out vec4 S3;

const float DCAM = 2.0;
// The floor band of the contact shadow, in uv.
const float kFloorBand = 0.08;
// Beyond this many Gaussian widths the shadow's weight is below 1e-4 (0.5 e^-8.6).
const float kShadowReach2 = 8.6;
// Rasterisation covers pixel centres inside the quad; two pixels of margin keep every
// pixel whose centre the fragment test accepts.
const float kMarginPixels = 2.0;

const vec2 kCorners[6] =
    vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, 1.0), vec2(1.0, 0.0),
            vec2(1.0, 1.0));

void main() {
  int i = gl_InstanceID % 96;
  bool shadow = gl_InstanceID >= 96;
  ivec2 tc = ivec2(i, 0);
  S0 = texelFetch(s0Tex, tc, 0);
  S1 = texelFetch(s1Tex, tc, 0);
  S2 = texelFetch(s2Tex, tc, 0);
  S3 = texelFetch(s3Tex, tc, 0);
  pieceIndex = i;
  shadowQuad = shadow ? 1 : 0;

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
    lo = vec2((cp.x - ext) / aspect, cp.y - ext);
    hi = vec2((cp.x + ext) / aspect, cp.y + ext);
  }
  vec2 margin = kMarginPixels / layerSize;
  // Huge or off-screen pieces stay within a little more than the layer.
  lo = clamp(lo - margin, -margin, 1.0 + margin);
  hi = clamp(hi + margin, -margin, 1.0 + margin);
  if (!drawn || !(hi.x > lo.x) || !(hi.y > lo.y)) {
    gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
    return;
  }
  vec2 uv = mix(lo, hi, kCorners[gl_VertexID]);
  gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
