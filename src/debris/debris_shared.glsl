// Functions the debris programs share; composed after the version line (and
// valid_colour.glsl) of each.

// The piece hash: identical in the simulation and every draw program, so a piece's
// random choices agree wherever they are made.
float h21(vec2 p) {
  p = fract(p * vec2(123.34, 456.21));
  p += dot(p, p + 45.32);
  return fract(p.x * p.y);
}

// sin(t * w + phase) with the cycles counted before the sine: t runs to 4096 s, and a
// sine of an argument in the tens of thousands loses its accuracy on many GPUs.
float wave(float t, float w, float phase) {
  return sin(fract(t * (w / 6.28318530718)) * 6.28318530718 + phase);
}

// The flicker slot (15 a second) taken modulo a prime before it is hashed: h21
// multiplies it by 456.21, and beyond 2^23 that product has no fraction left, which
// froze every piece on or off after twenty minutes of debris clock.
float flickerSlot(float t) { return mod(floor(t * 15.0), 97.0); }

vec3 straight(vec4 c, vec3 d) { return c.a > 1e-3 ? c.rgb / c.a : d; }

// atan with a fixed answer at the origin, so every platform agrees.
float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }

