#version 410 core
// Body physics at field size, one pass writing both halves of the new state:
//   location 0 (physVTex pair): spring velocity, and the signal kept for the next frame;
//   location 1 (physTex pair):  body velocity, spring displacement.
// The window and the neighbour spread read what the signal pass made once per frame.
// The field and the state are the pass's size and are read texel by texel (nearest).
uniform sampler2D fieldTex;   // mask field: g soft mask, a premultiplied luma
uniform sampler2D physTex;    // rg body velocity, ba displacement
uniform sampler2D physVTex;   // rg spring velocity, b/a previous signal
uniform sampler2D signalTex;  // x/y differences, temporal change; kApron texels of apron;
                              // filters nearest
uniform sampler2D spreadTex;  // rg last body velocity, b soft mask; the same apron
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 bodyOut;

const float kApron = 3.0;
// Gaussian weights of the 5 x 5 window, exp(-(i * i + j * j) / 4), row by row.
const float kWindowWeight[25] = float[25](
    0.135335283, 0.286504797, 0.367879441, 0.286504797, 0.135335283,
    0.286504797, 0.60653066, 0.778800783, 0.60653066, 0.286504797,
    0.367879441, 0.778800783, 1.0, 0.778800783, 0.367879441,
    0.286504797, 0.60653066, 0.778800783, 0.60653066, 0.286504797,
    0.135335283, 0.286504797, 0.367879441, 0.286504797, 0.135335283);
// The neighbour spread's eight directions, (cos, sin) of n * 45 degrees.
const vec2 kSpreadDirection[8] = vec2[8](
    vec2(1.0, 0.0), vec2(0.707106781, 0.707106781), vec2(0.0, 1.0),
    vec2(-0.707106781, 0.707106781), vec2(-1.0, 0.0), vec2(-0.707106781, -0.707106781),
    vec2(0.0, -1.0), vec2(0.707106781, -0.707106781));

// The window's five taps along a row of signalTex, `row` texels above this texel: taps lie
// 1.5 texels apart, on texels at 0 and +-3 and halfway between two texels at +-1.5. The
// row's seven texels are each read once, unfiltered; a halfway tap is the mean of its
// two texels, which is what a filtered read there gives.
vec2 signalTexel;
vec2 signalCentre;

void RowTaps(float row, out vec3 tap[5]) {
  vec3 t[7];
  for (int i = 0; i < 7; ++i)
    t[i] = texture(signalTex, signalCentre + vec2(float(i - 3), row) * signalTexel).xyz;
  tap[0] = t[0];
  tap[1] = (t[1] + t[2]) * 0.5;
  tap[2] = t[3];
  tap[3] = (t[4] + t[5]) * 0.5;
  tap[4] = t[6];
}

// Lucas-Kanade sums over one row of window taps (the row's weights start at `first`).
vec2 invTwoE;
float invDt;
float Sxx = 0.0;
float Sxy = 0.0;
float Syy = 0.0;
float Sxt = 0.0;
float Syt = 0.0;

void AddRow(int first, vec3 tap[5]) {
  for (int i = 0; i < 5; ++i) {
    vec2 gq = tap[i].xy * invTwoE;
    float tq = tap[i].z * invDt;
    float wq = kWindowWeight[first + i];
    Sxx += gq.x * gq.x * wq;
    Sxy += gq.x * gq.y * wq;
    Syy += gq.y * gq.y * wq;
    Sxt += gq.x * tq * wq;
    Syt += gq.y * tq * wq;
  }
}

void main() {
  vec2 e = fieldTexel;
  // The field and the state: this texel's own, at its centre.
  vec2 at = gl_FragCoord.xy * e;
  vec4 F = texture(fieldTex, at);
  vec4 Pp = texture(physTex, at);
  vec4 Vp = texture(physVTex, at);

  // Lucas-Kanade over a weighted 5 x 5 window, row by row from the bottom; the rows at
  // +-1.5 are the means of two texel rows.
  signalTexel = 1.0 / vec2(textureSize(signalTex, 0));
  signalCentre = (gl_FragCoord.xy + kApron) * signalTexel;
  // Each tap is scaled, not divided: a division costs several multiplications on some
  // rasterisers, and the window takes 75 of them.
  invTwoE = 1.0 / (2.0 * e);
  invDt = 1.0 / dt;
  vec3 row[5];
  vec3 next[5];
  RowTaps(-3.0, row);
  AddRow(0, row);
  RowTaps(-2.0, row);
  RowTaps(-1.0, next);
  for (int i = 0; i < 5; ++i) row[i] = (row[i] + next[i]) * 0.5;
  AddRow(5, row);
  RowTaps(0.0, row);
  AddRow(10, row);
  RowTaps(1.0, row);
  RowTaps(2.0, next);
  for (int i = 0; i < 5; ++i) row[i] = (row[i] + next[i]) * 0.5;
  AddRow(15, row);
  RowTaps(3.0, row);
  AddRow(20, row);

  // Tikhonov-regularised solve of the 2 x 2 system.
  float tr = Sxx + Syy;
  float lam = tr * 0.02 + 0.001;
  float det = (Sxx + lam) * (Syy + lam) - Sxy * Sxy;
  vec2 vn = -vec2((Syy + lam) * Sxt - Sxy * Syt, (Sxx + lam) * Syt - Sxy * Sxt) / max(det, 1e-6);
  vn = clamp(vn, -4.0, 4.0);
  // Keying and sensor noise must not read as motion.
  vn *= smoothstep(0.03, 0.09, length(vn));

  // The measured flow only counts where the window has structure to track.
  float w = smoothstep(20.0, 200.0, tr) * warm;

  // Spread velocities from the neighbours, preferring those inside the body,
  // so limbs move as a whole.
  vec2 nbrSum = vec2(0.0);
  float nbrW = 0.0;
  for (int n = 0; n < 8; ++n) {
    vec3 s = texture(spreadTex, signalCentre + kSpreadDirection[n] * 2.5 * signalTexel).rgb;
    float wm = 0.3 + s.b;
    nbrSum += s.rg * wm;
    nbrW += wm;
  }
  vec2 nbr = nbrSum / nbrW;

  // The body keeps its velocity longer than empty space.
  float inside = smoothstep(0.3, 0.7, F.g);
  float keep = exp(-dt * mix(4.0, 1.5, inside));

  vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, w * 0.6) * warm;
  vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);

  // Damped spring (about 1.6 Hz, damping ratio 0.35 so it visibly overshoots),
  // driven by the body's acceleration; semi-implicit Euler.
  const float kSpring = 101.0;
  float cDamp = 2.0 * 0.35 * sqrt(kSpring);
  vec2 sv = Vp.rg + (-kSpring * Pp.ba - cDamp * Vp.rg - acc * 3.0 * inertia) * dt;
  vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);

  springOut = vec4(sv * warm, F.g, F.a);
  bodyOut = vec4(vel, D * warm);
}
