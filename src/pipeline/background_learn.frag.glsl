// Background key, last step, on its ticks: the empty-stage picture follows the frame.
// Where the stage is empty it follows within seconds (lighting drift); where the
// subject is, or the frame differs, within minutes, so a performer who stands still
// is not taken into the stage. A cut, the first frame and "Learn Background" take the
// whole frame in. Composed after subject_key.glsl (lumaKey: the key level).
//
// A ghost (the stage where a performer stood when the plate was taken, now empty) is an
// edge in the plate that the frame does not have: next to an empty texel, the plate
// steps from the stage to the old figure while the frame runs on without a step. Such
// texels are taken in quickly, so a ghost wears away from its outline inwards. A
// figure standing still is never eaten this way: the plate has no edge at its outline
// (it holds the stage on both sides), whatever the frame shows there.
uniform sampler2D current;   // rgb the frame at this size, a whether it differs (step 1)
uniform sampler2D keyTex;    // the cleaned key
uniform sampler2D plateTex;  // the plate so far
uniform sampler2D cutTex;    // 1 x 1: the share of the picture that differs
uniform float learn;         // 1: take the frame in whole
uniform float emptyRate;     // follow rate of one tick where the stage is empty
uniform float subjectRate;   // ... where the subject is
uniform float ghostRate;     // ... where a keyed texel continues the empty stage beside it

// Most of the picture differing at once is a cut.
const float kCutShare = 0.6;
// The plate is kept in full floats; a follow step at the subject's rate rounds back to
// the stored value once the remnant is below about 5e-5, so remnants below this are
// taken over exactly and the plate settles on a steady stage at any frame rate.
const float kSettle = 1.0 / 8192.0;

out vec4 fragColor;

void main() {
  vec2 centre = gl_FragCoord.xy / vec2(textureSize(plateTex, 0));
  vec4 frame = texture(current, centre);
  vec3 plate = texture(plateTex, centre).rgb;
  float key = texture(keyTex, centre).r;
  bool whole = learn > 0.5 || texture(cutTex, vec2(0.5)).r > kCutShare;
  vec2 texel = 1.0 / vec2(textureSize(plateTex, 0));
  vec2 side[4] = vec2[4](vec2(texel.x, 0.0), vec2(-texel.x, 0.0), vec2(0.0, texel.y),
                         vec2(0.0, -texel.y));
  // One and two texels out: the plate's step is as soft as the field's reduction, and
  // the cleaned key's outline may sit a texel inside it.
  bool ghost = false;
  bool keyedBeside = false;
  for (int k = 0; k < 8; ++k) {
    vec2 at = centre + side[k & 3] * float(1 + (k >> 2));
    float keyBeside = texture(keyTex, at).r;
    bool frameRunsOn = length(texture(current, at).rgb - frame.rgb) < lumaKey;
    bool plateSteps = length(texture(plateTex, at).rgb - plate) > lumaKey;
    ghost = ghost || (keyBeside < 0.5 && frameRunsOn && plateSteps);
    keyedBeside = keyedBeside || keyBeside > 0.5;
  }
  // A texel that differs but that the cleaned key leaves out is the subject's soft edge
  // when the key has the subject beside it, and is kept as the subject is; alone, it is
  // a remnant of a ghost (or noise), and the stage follows there as where it is empty.
  float subject = max(key, keyedBeside ? frame.a : 0.0);
  float rate = whole ? 1.0 : mix(emptyRate, subjectRate, subject);
  if (!whole && key > 0.5 && ghost) rate = ghostRate;
  vec3 followed = mix(plate, frame.rgb, rate);
  followed = mix(followed, frame.rgb, vec3(lessThan(abs(frame.rgb - plate), vec3(kSettle))));
  fragColor = vec4(followed, 1.0);
}
