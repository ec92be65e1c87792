// Functions the debris programs share; composed after the version line of each.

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

// The effect picture at uv. When it has the output's size (full render scale: programs
// built with FX_SAME_SIZE 1), the texel itself: a filtered read at a texel's centre gives
// the same value at several times the cost on a software rasteriser. (The piece
// programs leave FX_SAME_SIZE undefined and never call it.)
vec4 effectPicture(sampler2D picture, vec2 uv) {
#ifdef FX_SAME_SIZE
#if FX_SAME_SIZE
  return texelFetch(picture, ivec2(uv * vec2(textureSize(picture, 0))), 0);
#endif
#endif
  return texture(picture, uv);
}
