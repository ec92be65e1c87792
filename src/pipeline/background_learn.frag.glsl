#version 410 core
// Background key, last step, on its ticks: the empty-stage picture follows the frame.
// Where the stage is empty it follows within seconds (lighting drift); where the
// subject is, or the frame differs, within minutes, so a performer who stands still
// is not taken into the stage. A cut, the first frame and "Learn Background" take the
// whole frame in.
uniform sampler2D current;   // rgb the frame at this size, a whether it differs (step 1)
uniform sampler2D keyTex;    // the cleaned key
uniform sampler2D plateTex;  // the plate so far
uniform sampler2D cutTex;    // 1 x 1: the share of the picture that differs
uniform float learn;         // 1: take the frame in whole
uniform float emptyRate;     // follow rate of one tick where the stage is empty
uniform float subjectRate;   // ... where the subject is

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
  float subject = max(texture(keyTex, centre).r, frame.a);
  bool whole = learn > 0.5 || texture(cutTex, vec2(0.5)).r > kCutShare;
  float rate = whole ? 1.0 : mix(emptyRate, subjectRate, subject);
  vec3 followed = mix(plate, frame.rgb, rate);
  followed = mix(followed, frame.rgb, vec3(lessThan(abs(frame.rgb - plate), vec3(kSettle))));
  fragColor = vec4(followed, 1.0);
}
