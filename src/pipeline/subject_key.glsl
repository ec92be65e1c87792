// The keys that find the subject in a picture without alpha, shared by the field's
// input pass and the stabiliser (which takes a screen's spill out of the subject).
// Composed after the version line.
uniform float maskMode;  // 0 alpha, 1 luma key, 2 full frame, 3 luma key dark,
                         // 4 green screen, 5 blue screen, 6 background, 7 person
uniform float lumaKey;   // the key level of every source that keys
uniform float keySoft;   // half the width of the soft edge around the level

int MaskModeNumber() { return int(maskMode + 0.5); }

// 0 below the level's soft edge, 1 above it.
float KeyAbove(float v) { return smoothstep(lumaKey - keySoft, lumaKey + keySoft, v); }

// How far a screen's own channel (green for mode 4, blue for mode 5) leads the brighter
// of the other two, in straight colour: well above the level on the backdrop, at or
// below 0 on skin, cloth and hair.
float ScreenLead(vec3 s, int mode) {
  return mode == 4 ? s.g - max(s.r, s.b) : s.b - max(s.r, s.g);
}

// The subject of a screen key, 0..1, for one straight colour.
float ScreenSubject(vec3 s, int mode) { return 1.0 - KeyAbove(ScreenLead(s, mode)); }

// The screen's light spilled on the subject, taken out: its channel is held to the
// brighter of the other two (the usual limit despill), so a green fringe turns neutral.
vec3 WithoutSpill(vec3 s, int mode) {
  return mode == 4 ? vec3(s.r, min(s.g, max(s.r, s.b)), s.b)
                   : vec3(s.r, s.g, min(s.b, max(s.r, s.g)));
}
