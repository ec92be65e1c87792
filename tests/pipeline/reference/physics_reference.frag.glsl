#version 410 core
// Body physics at field size. Both stages compute the same update:
//   stage 0 writes (spring velocity, tracked signal) into the physVTex pair,
//   stage 1 writes (body velocity, spring displacement) into the physTex pair.
uniform sampler2D fieldTex;  // mask field: g soft mask, a premultiplied luma
uniform sampler2D physTex;   // rg body velocity, ba displacement
uniform sampler2D physVTex;  // rg spring velocity, b/a previous signal
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float stage;

in vec2 uv;
out vec4 fragColor;

// Mostly the soft mask, with some luma so texture inside the body is tracked too.
float sig(vec2 p) {
  vec4 f = texture(fieldTex, p);
  return f.g * 0.75 + f.a * 0.25;
}

void main() {
  vec2 e = fieldTexel;
  vec4 F = texture(fieldTex, uv);
  vec4 Pp = texture(physTex, uv);
  vec4 Vp = texture(physVTex, uv);

  // Lucas-Kanade over a weighted 5 x 5 window.
  float Sxx = 0.0;
  float Sxy = 0.0;
  float Syy = 0.0;
  float Sxt = 0.0;
  float Syt = 0.0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
      vec2 gq = vec2(sig(q + vec2(e.x, 0.0)) - sig(q - vec2(e.x, 0.0)),
                     sig(q + vec2(0.0, e.y)) - sig(q - vec2(0.0, e.y))) /
                (2.0 * e);
      vec4 pv = texture(physVTex, q);
      float tq = (sig(q) - (pv.b * 0.75 + pv.a * 0.25)) / dt;
      float wq = exp(-float(i * i + j * j) * 0.25);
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
  for (int k = 0; k < 8; ++k) {
    float an = 6.2831853 * float(k) / 8.0;
    vec2 q = uv + vec2(cos(an), sin(an)) * e * 2.5;
    float wm = 0.3 + texture(fieldTex, q).g;
    nbrSum += texture(physTex, q).rg * wm;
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

  if (stage < 0.5) {
    fragColor = vec4(sv * warm, F.g, F.a);
  } else {
    fragColor = vec4(vel, D * warm);
  }
}
