// Debris simulation: one texel per piece (x = piece number). Every stage pass
// computes the same full update from the current set and writes only the four
// values of its own stage:
//   0: position.xy, velocity.xy      1: life, gravity, angle, spin
//   2: size, seed, spawned, lifeScale 3: z, z velocity, tilt, tilt speed
uniform sampler2D fxTex;      // this frame's effect picture
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D physTex;    // rg body velocity (uv/s)
uniform sampler2D fieldTex;   // r mask, g small blur, b wide blur
uniform sampler2D motionTex;  // r motion history
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;

uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide;  // material factor times the Collide parameter
uniform float mFloor;
uniform float subjectKeyed;  // 1 where a key finds the subject: its cover is the field's

in vec2 uv;
out vec4 fragColor;

// Reads from inside branches and loops: pin the level so no derivative is needed.
vec4 at(sampler2D s, vec2 p) { return textureLod(s, p, 0.0); }

// How much there is to break off at p: the effect picture's coverage, and where a key
// finds the subject, only as far as the subject covers (an opaque picture is opaque on
// the backdrop too).
float pieceCover(vec2 p) {
  float a = at(fxTex, p).a;
  return subjectKeyed > 0.5 ? min(a, fxSubjectCover(at(fieldTex, p).r)) : a;
}

// Gradient of the wide mask blur, pointing into the body.
vec2 wideGrad(vec2 p) {
  return vec2(at(fieldTex, p + vec2(0.004, 0.0)).b - at(fieldTex, p - vec2(0.004, 0.0)).b,
              at(fieldTex, p + vec2(0.0, 0.004)).b - at(fieldTex, p - vec2(0.0, 0.004)).b);
}

void main() {
  int ix = int(gl_FragCoord.x);
  float fi = float(ix);
  ivec2 tc = ivec2(ix, 0);
  vec4 S0 = texelFetch(s0Tex, tc, 0);
  vec4 S1 = texelFetch(s1Tex, tc, 0);
  vec4 S2 = texelFetch(s2Tex, tc, 0);
  vec4 S3 = texelFetch(s3Tex, tc, 0);

  vec2 pos = S0.xy;
  vec2 vel = S0.zw;
  float life = S1.x;
  float grav = S1.y;
  float angle = S1.z;
  float spin = S1.w;
  float size = S2.x;
  float pseed = S2.y;
  float spawned = 0.0;
  float lifeScale = S2.w;
  float z = S3.x;
  float zv = S3.y;
  float tilt = S3.z;
  float tiltV = S3.w;
  // Zero-cleared slots carry no life scale yet.
  float lifeS = lifeScale > 0.1 ? lifeScale : 1.0;

  if (life > 0.0) {
    // Drag and gravity solved exactly, so the path does not depend on the frame
    // rate. Bigger pieces are heavier for their area and fall clearly faster.
    float sizeMid = (mSizeMin + mSizeMax) * 0.5;
    float tau = mTau * clamp(size / max(sizeMid, 1e-4), 0.35, 2.8);
    float k = exp(-dt / tau);
    vec2 gv = vec2(0.0, -grav * tau);
    vec2 vStart = vel;
    vel = gv + (vStart - gv) * k;
    pos += gv * dt + (vStart - gv) * tau * (1.0 - k);

    vel += (vec2(h21(vec2(fi, seed)), h21(vec2(seed, fi + 5.0))) - 0.5) * mTurb *
           vec2(1.0 / aspect, 1.0) * sqrt(dt) * 4.0;

    // Collision with the moving body, only for pieces old enough to have left
    // it and at the body's depth.
    if (mCollide > 0.0 && (1.0 - life) * mLife > 0.08 && abs(z) < 0.28) {
      vec4 F = at(fieldTex, pos);
      if (F.r > 0.5) {
        vec2 gn = wideGrad(pos);
        vec2 gP = vec2(gn.x / aspect, gn.y);
        float gLen = length(gP);
        if (gLen > 1e-6) {
          vec2 n = -gP / gLen;
          vec2 vP = vec2(vel.x * aspect, vel.y);
          vec2 bP = at(physTex, pos).rg * 1.6;
          bP.x *= aspect;
          vec2 vr = vP - bP;
          float vn = dot(vr, n);
          if (vn < 0.0) {
            vec2 vt = vr - vn * n;
            float r = mRest * mCollide;
            float fr = mFric * mCollide;
            vr = -r * vn * n + vt * (1.0 - fr);
            // Grazing hits make the piece tumble.
            spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
            tiltV += abs(vn) * 6.0 * fr;
            vP = bP + vr;
            vel = vec2(vP.x / aspect, vP.y);
          }
          float pen = max((F.g - 0.5) * 0.03, 0.0) + 0.004;
          pos += vec2(n.x / aspect, n.y) * pen * mCollide;
        }
      }
    }

    if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
      float fy = 0.03 + size * 0.5;
      if (pos.y < fy) {
        pos.y = fy;
        if (vel.y < 0.0) {
          vel.y = -vel.y * mRest;
          if (vel.y < 0.06) {
            vel.y = 0.0;  // settled
          }
          vel.x *= 1.0 - mFric * 0.7;
          spin *= 0.4;
          tiltV *= 0.3;
        }
        vel.x *= exp(-dt * 6.0 * mFric);
        // Lying on the floor, the piece settles flat.
        tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);
      }
    }

    if (mCollide > 0.0) {
      if (pos.x < 0.0 && vel.x < 0.0) {
        pos.x = 0.0;
        vel.x = -vel.x * mRest;
      }
      if (pos.x > 1.0 && vel.x > 0.0) {
        pos.x = 1.0;
        vel.x = -vel.x * mRest;
      }
    }

    zv *= k;
    z += zv * dt;
    z = clamp(z, -1.1, 3.0);
    angle += spin * dt;
    spin *= exp(-dt / 1.5);
    tilt += tiltV * dt;
    tiltV *= exp(-dt / 2.0);

    life -= dt / (mLife * lifeS);
    if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) {
      life = 0.0;
    }
  } else if (h21(vec2(fi, seed)) < min(amount * 0.6 * mSpawn, 0.95)) {
    for (int k = 0; k < 24; ++k) {
      float fk = float(k);
      vec2 c = vec2(h21(vec2(fi * 1.37 + fk, seed * 1.1)),
                    h21(vec2(fk * 2.11 + fi, seed * 1.7 + 3.0)));
      vec2 bv = at(physTex, c).rg * 1.6;
      float spd = length(bv * vec2(aspect, 1.0));
      // 1 on the outline, where the wide blur is one half.
      float edge = 1.0 - abs(at(fieldTex, c).b - 0.5) * 2.0;
      float mot = useMotion > 0.5 ? at(motionTex, c).r : 1.0;
      if (edge < 0.35 || mot < 0.3 || pieceCover(c) < 0.6) {
        continue;
      }
      vec2 gn = wideGrad(c);
      float gLen = length(gn);
      vec2 nout = gLen > 1e-5 ? -gn / gLen : vec2(0.0);
      bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
      if (spd < 0.15 && !drip) {
        continue;  // the body must move
      }
      if (drip && h21(vec2(fi + 3.0, seed * 2.3)) > 0.25) {
        continue;
      }

      vec4 hh = vec4(h21(vec2(fi, seed + 7.0)), h21(vec2(fi + 9.0, seed)),
                     h21(vec2(seed, fi * 3.0)), h21(vec2(seed * 0.7, fi + 11.0)));
      float strong = smoothstep(0.15, 1.2, spd);
      vec2 B = bv * mInherit * inertia;

      pos = c;
      if (drip) {
        vel = vec2(0.0, -0.05);
      } else {
        vec2 pop = nout * (mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong)) * vec2(1.0 / aspect, 1.0);
        vel = B + pop * inertia + (hh.xy - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
      }
      z = 0.0;
      zv = drip ? 0.0 : (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
      life = 1.0;
      grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
      angle = 0.0;
      spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
      tilt = 0.0;
      tiltV = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

      // Violent moves make bigger chunks or smaller drops, with a wide
      // log-normal spread on top.
      float sMid = (mSizeMin + mSizeMax) * 0.5;
      float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
      size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
      size *= exp((hh.w - 0.5) * 1.9);
      size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);

      // Light pieces are flung harder, heavy ones lag.
      float massK = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
      if (!drip) {
        vel = (vel - B) / sqrt(massK) + B * (0.7 + 0.6 * fract(hh.y * 5.3));
      }

      lifeScale = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
      pseed = hh.x * 97.0;
      spawned = 1.0;
      break;
    }
  }

  if (stage < 0.5) {
    fragColor = vec4(pos, vel);
  } else if (stage < 1.5) {
    fragColor = vec4(max(life, 0.0), grav, angle, spin);
  } else if (stage < 2.5) {
    fragColor = vec4(size, pseed, spawned, lifeScale);
  } else {
    fragColor = vec4(z, zv, tilt, tiltV);
  }
}
