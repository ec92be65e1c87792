#version 410 core
// Body physics at field size, one pass writing both halves of the new state:
//   location 0 (physVTex pair): spring velocity, and the signal kept for the next frame;
//   location 1 (physTex pair):  body velocity, spring displacement.
// The window and the neighbour spread read what the signal pass made once per frame.
// The field and the state are the pass's size and are read texel by texel (nearest).
uniform sampler2D fieldTex;   // mask field: g soft mask, a premultiplied luma
uniform sampler2D physTex;    // rg body velocity, ba displacement
uniform sampler2D physVTex;   // rg spring velocity, b/a previous signal
uniform sampler2D signalTex;  // x/y differences, temporal change; kApron texels of apron
uniform sampler2D spreadTex;  // rg last body velocity, b soft mask; the same apron
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

in vec2 uv;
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

void main() {
  vec2 e = fieldTexel;
  // The field and the state: this texel's own, at its centre.
  vec2 at = gl_FragCoord.xy * e;
  vec4 F = texture(fieldTex, at);
  vec4 Pp = texture(physTex, at);
  vec4 Vp = texture(physVTex, at);

  // Lucas-Kanade over a weighted 5 x 5 window.
  vec2 signalTexel = 1.0 / vec2(textureSize(signalTex, 0));
  vec2 centre = (uv / e + kApron) * signalTexel;
  // Each tap is scaled, not divided: a division costs several multiplications on some
  // rasterisers, and the window takes 75 of them.
  vec2 invTwoE = 1.0 / (2.0 * e);
  float invDt = 1.0 / dt;
  float Sxx = 0.0;
  float Sxy = 0.0;
  float Syy = 0.0;
  float Sxt = 0.0;
  float Syt = 0.0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      vec3 s = texture(signalTex, centre + vec2(float(i), float(j)) * 1.5 * signalTexel).xyz;
      vec2 gq = s.xy * invTwoE;
      float tq = s.z * invDt;
      float wq = kWindowWeight[(j + 2) * 5 + (i + 2)];
      Sxx += gq.x * gq.x * wq;
      Sxy += gq.x * gq.y * wq;
      Syy += gq.y * gq.y * wq;
      Sxt += gq.x * tq * wq;
      Syt += gq.y * tq * wq;
    }
  }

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
    vec3 s = texture(spreadTex, centre + kSpreadDirection[n] * 2.5 * signalTexel).rgb;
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
