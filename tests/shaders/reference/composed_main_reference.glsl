// The Tessel effect's composed main program as the plug-in compiled it while one program
// carried every part of the frame behind run-time tests. Test-only: the programs the
// plug-in draws with now must give the same pictures.
#define FX_GENERIC_INERTIA 1
#define FX_MAKE_3D 1
#define FX_MOTION_REVEAL 1
vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
uniform sampler2D inertiaField;
uniform float fxInertiaPre;

// Guarded stand-ins for built-ins whose result GLSL leaves undefined for some inputs; drivers
// disagree there (NaN on one, garbage or zero on another). Effect code keeps writing the
// built-in names and gets these instead.

float fxPow(float x, float y) { return pow(max(x, 1e-30), y); }
vec2 fxPow(vec2 x, vec2 y) { return pow(max(x, vec2(1e-30)), y); }
vec3 fxPow(vec3 x, vec3 y) { return pow(max(x, vec3(1e-30)), y); }
vec4 fxPow(vec4 x, vec4 y) { return pow(max(x, vec4(1e-30)), y); }

float fxSqrt(float x) { return sqrt(max(x, 0.0)); }
vec2 fxSqrt(vec2 x) { return sqrt(max(x, vec2(0.0))); }
vec3 fxSqrt(vec3 x) { return sqrt(max(x, vec3(0.0))); }
vec4 fxSqrt(vec4 x) { return sqrt(max(x, vec4(0.0))); }

float fxLog(float x) { return log(max(x, 1e-30)); }
vec3 fxLog(vec3 x) { return log(max(x, vec3(1e-30))); }

float fxLog2(float x) { return log2(max(x, 1e-30)); }
vec3 fxLog2(vec3 x) { return log2(max(x, vec3(1e-30))); }

float fxAtan(float y, float x) { return (abs(x) < 1e-20 && abs(y) < 1e-20) ? 0.0 : atan(y, x); }
float fxAtan(float yx) { return atan(yx); }

vec2 fxNormalize(vec2 v)
{
    float l = length(v);
    return l > 1e-20 ? v / l : vec2(0.0);
}
// A degenerate normal faces the viewer.
vec3 fxNormalize(vec3 v)
{
    float l = length(v);
    return l > 1e-20 ? v / l : vec3(0.0, 0.0, 1.0);
}
vec4 fxNormalize(vec4 v)
{
    float l = length(v);
    return l > 1e-20 ? v / l : vec4(0.0);
}

// Equal edges make a hard step; reversed edges fall from 1 to 0.
float fxSmoothstep(float a, float b, float x)
{
    float d = b - a;
    float t = abs(d) < 1e-20 ? step(a, x) : clamp((x - a) / d, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
vec2 fxSmoothstep(float a, float b, vec2 x)
{
    return vec2(fxSmoothstep(a, b, x.x), fxSmoothstep(a, b, x.y));
}
vec3 fxSmoothstep(float a, float b, vec3 x)
{
    return vec3(fxSmoothstep(a, b, x.x), fxSmoothstep(a, b, x.y), fxSmoothstep(a, b, x.z));
}
vec4 fxSmoothstep(float a, float b, vec4 x)
{
    return vec4(fxSmoothstep(a, b, x.x), fxSmoothstep(a, b, x.y), fxSmoothstep(a, b, x.z),
                fxSmoothstep(a, b, x.w));
}
vec2 fxSmoothstep(vec2 a, vec2 b, vec2 x)
{
    return vec2(fxSmoothstep(a.x, b.x, x.x), fxSmoothstep(a.y, b.y, x.y));
}
vec3 fxSmoothstep(vec3 a, vec3 b, vec3 x)
{
    return vec3(fxSmoothstep(a.x, b.x, x.x), fxSmoothstep(a.y, b.y, x.y),
                fxSmoothstep(a.z, b.z, x.z));
}
vec4 fxSmoothstep(vec4 a, vec4 b, vec4 x)
{
    return vec4(fxSmoothstep(a.x, b.x, x.x), fxSmoothstep(a.y, b.y, x.y),
                fxSmoothstep(a.z, b.z, x.z), fxSmoothstep(a.w, b.w, x.w));
}
// NoxFX common
// Shared vocabulary of every effect: input and field access, coordinates, hashes, noise,
// colour and premultiplied output. Accessors take uv (0..1 over the visible picture); the
// input texture is only partly used, so srcPM scales by maxUV itself.

uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 fieldTexel;
uniform float beatClock;
uniform sampler2D motionField;
uniform sampler2D physField;

#define PI 3.14159265359
#define TAU 6.28318530718

// ---- Sampling accessors (clamped instead of branching: reads past the edge repeat it) ----

// The input's picture may sit in a larger allocation; reads stop at the centres of its
// outer texels, so linear filtering never blends in the padding beyond the picture.
vec4 srcPM(vec2 p)
{
    vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
    return texture(inputTexture, clamp(p * maxUV, halfTexel, maxUV - halfTexel));
}

vec3 srcRGB(vec2 p)
{
    vec4 c = srcPM(p);
    return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }

vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }

vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }

vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }

// ---- Coordinates ----

float ASPECT() { return resolution.x / max(resolution.y, 1.0); }

float PX() { return 1.0 / max(resolution.y, 1.0); }

vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }

vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }

mat2 rot2(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// ---- Hashes: fract/dot/multiply-add only, so every driver gives the same values ----

float hash11(float p)
{
    p = fract(p * 0.1031);
    p = p * (p + 33.33);
    p = p * (p + p);
    return fract(p);
}

float hash21(vec2 p)
{
    vec3 q = fract(p.xyx * 0.1031);
    q = q + dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p)
{
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q = q + dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}

vec3 hash32(vec2 p)
{
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q = q + dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// ---- Noise ----

float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float c00 = hash21(i);
    float c10 = hash21(i + vec2(1.0, 0.0));
    float c01 = hash21(i + vec2(0.0, 1.0));
    float c11 = hash21(i + vec2(1.0, 1.0));
    return mix(mix(c00, c10, u.x), mix(c01, c11, u.x), u.y);
}

vec3 m289(vec3 x) { return x - floor(x / 289.0) * 289.0; }

vec4 m289(vec4 x) { return x - floor(x / 289.0) * 289.0; }

vec4 perm(vec4 x) { return m289((x * 34.0 + 1.0) * x); }

float snoise(vec3 v)
{
    vec3 i = floor(v + dot(v, vec3(1.0 / 3.0)));
    vec3 x0 = v - i + dot(i, vec3(1.0 / 6.0));

    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g, l.zxy);
    vec3 i2 = max(g, l.zxy);

    vec3 x1 = x0 - i1 + 1.0 / 6.0;
    vec3 x2 = x0 - i2 + 1.0 / 3.0;
    vec3 x3 = x0 - 0.5;

    i = m289(i);
    vec4 p = perm(perm(perm(i.z + vec4(0.0, i1.z, i2.z, 1.0)) + i.y + vec4(0.0, i1.y, i2.y, 1.0)) +
                  i.x + vec4(0.0, i1.x, i2.x, 1.0));

    float n = 0.142857142857;
    vec3 ns = vec3(2.0 * n, 0.5 * n - 1.0, n);
    vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
    vec4 gx = floor(j * ns.z);
    vec4 gy = floor(j - 7.0 * gx);
    vec4 x = gx * ns.x + ns.y;
    vec4 y = gy * ns.x + ns.y;
    vec4 h = 1.0 - abs(x) - abs(y);

    vec4 b0 = vec4(x.x, x.y, y.x, y.y);
    vec4 b1 = vec4(x.z, x.w, y.z, y.w);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

    vec3 g0 = vec3(a0.x, a0.y, h.x);
    vec3 g1 = vec3(a0.z, a0.w, h.y);
    vec3 g2 = vec3(a1.x, a1.y, h.z);
    vec3 g3 = vec3(a1.z, a1.w, h.w);
    g0 *= 1.79284291400159 - 0.85373472095314 * dot(g0, g0);
    g1 *= 1.79284291400159 - 0.85373472095314 * dot(g1, g1);
    g2 *= 1.79284291400159 - 0.85373472095314 * dot(g2, g2);
    g3 *= 1.79284291400159 - 0.85373472095314 * dot(g3, g3);

    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(g0, x0), dot(g1, x1), dot(g2, x2), dot(g3, x3)));
}

float fbm2(vec2 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int k = 0; k < 5; ++k) {
        s += a * vnoise(p);
        p = rot2(0.5) * p * 2.03 + 11.7;
        a *= 0.5;
    }
    return s / 0.96875;
}

float fbm3(vec3 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int k = 0; k < 4; ++k) {
        s += a * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        a *= 0.5;
    }
    return 0.5 + 0.5 * s / 0.9375;
}

// ---- Colour ----

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0) return mix(a, b, t);
    if (t < 2.0) return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}

vec3 hex(int h)
{
    return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0;
}

// ---- Subject mask ----

float maskAt(vec2 p)
{
    if (Scope < 0.5) return 1.0;
    int m = int(Mask_Source + 0.5);
    if (m == 1) {
        float k = fxSmoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(srcRGB(p)));
        return k * step(1e-4, srcPM(p).a);
    }
    if (m == 2) return 1.0;
    return srcPM(p).a;
}

// Points towards the inside of the subject, in field value per uv.
vec2 fieldGrad(vec2 p, int ch)
{
    vec2 e = fieldTexel * 1.5;
    vec4 dx = field(p + vec2(e.x, 0.0)) - field(p - vec2(e.x, 0.0));
    vec4 dy = field(p + vec2(0.0, e.y)) - field(p - vec2(0.0, e.y));
    int c = clamp(ch, 0, 3);
    return vec2(dx[c] / (2.0 * e.x), dy[c] / (2.0 * e.y));
}

// ---- Premultiplied output ----

vec4 outPM(vec3 c, float a)
{
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// Last word on every effect's output: hosts show rgb above alpha as bright fringes and
// propagate NaN into their own compositing.
vec4 safePM(vec4 c)
{
    if (any(isnan(c)) || any(isinf(c))) return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}

vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// col is straight, hud premultiplied; keeping col straight lets soft hud edges sit right on
// transparent areas.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}

// ---- Studio 3D: body-shaped lighting from the low-resolution mask field ----

// Both 3D looks read the same five field taps; the wide and small blurs make an inflated
// body height, the luma channel adds fine relief inside the mask only.
void fxFieldTaps(vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM)
{
    vec2 e = fieldTexel * 2.0;
    F = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));
    vec4 hB = vec4(Fx1.b, Fx0.b, Fy1.b, Fy0.b) * 0.65 + vec4(Fx1.g, Fx0.g, Fy1.g, Fy0.g) * 0.35;
    gB = vec2(hB.x - hB.y, hB.z - hB.w);
    gL = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a) * step(0.2, F.r);
    gM = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
}

vec3 vol3D(vec3 col, vec2 uv, float amt)
{
    if (amt <= 0.001) return col;
    vec4 F;
    vec2 gB;
    vec2 gL;
    vec2 gM;
    fxFieldTaps(uv, F, gB, gL, gM);

    vec3 N = fxNormalize(vec3(-(gB * 7.0 + gM * 1.2 + gL * 1.8), 1.0));
    vec3 Ld = fxNormalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = fxNormalize(Ld + vec3(0.0, 0.0, 1.0));

    // Normalised against a flat surface so that an unkeyed, full-frame picture keeps its look.
    float flatD = 0.3 + Ld.z;
    float flatS = fxPow(H.z, 40.0);
    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = fxPow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(fxPow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * fxSmoothstep(0.0, 0.6, F.b);

    vec3 lit = col * dif * ao + (col * 0.6 + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * fxSmoothstep(0.02, 0.25, F.r + F.g * 0.5));
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
    vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0);
    return vec4(vol3D(c, uv, amt) * pm.a, pm.a);
}

vec2 bodyVelP(vec2 uv)
{
    vec2 v = bodyVel(uv) * 1.6;
    return vec2(v.x * ASPECT(), v.y);
}

vec2 inertiaP(vec2 uv)
{
    vec2 d = inertiaD(uv);
    return vec2(d.x * ASPECT(), d.y) * Inertia;
}

// A glossy tube following an iso-line of the wide mask blur, i.e. the subject's outline.
// Split in two so that a caller holding the field taps already passes them in: the
// coverage from the wide blur b at uv (w <= 0: nothing to draw), then the shading from
// the wide blur 1.5 field texels to each side, side = (+x, -x, +y, -y).
float fxRimCoverage(vec2 uv, float width, float inset, float lumpy, float b, out float hw,
                    out float cb, out float nz)
{
    hw = 0.05 + 0.14 * width;
    cb = 0.5 + inset * 0.2;
    vec2 pp = uv * vec2(resolution.x / resolution.y, 1.0);
    nz = (fbm2(pp * 7.0 + vec2(0.0, time * 0.1)) - 0.5) * lumpy * 1.2;
    return 1.0 - abs(b - cb) / hw + nz;
}

vec4 fxRimShade(float w, float hw, float cb, float nz, vec4 side, vec3 c0, vec3 c1, vec3 hi,
                float gloss)
{
    float wx = abs(side.x - cb) - abs(side.y - cb);
    float wy = abs(side.z - cb) - abs(side.w - cb);

    float prof = fxSqrt(clamp(w, 0.0, 1.0));
    vec3 N = fxNormalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + nz * 0.6, 1.0));

    vec3 Ld = fxNormalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    float sp = fxPow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);

    vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = fxSmoothstep(0.0, 0.15, w);
    return vec4(col * al, al);
}

vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset,
              float lumpy)
{
    if (width <= 0.001) return vec4(0.0);
    float hw;
    float cb;
    float nz;
    float w = fxRimCoverage(uv, width, inset, lumpy, field(uv).b, hw, cb, nz);
    if (w <= 0.0) return vec4(0.0);

    vec2 e = fieldTexel * 1.5;
    vec4 side = vec4(field(uv + vec2(e.x, 0.0)).b, field(uv - vec2(e.x, 0.0)).b,
                     field(uv + vec2(0.0, e.y)).b, field(uv - vec2(0.0, e.y)).b);
    return fxRimShade(w, hw, cb, nz, side, c0, c1, hi, gloss);
}

// Texels the composed main and the 3D look both want at the pixel's own uv: whoever
// reads one first keeps it here, so it is read once per pixel.
struct FxPixelReads {
    vec4 src;        // srcPM(uv)
    bool srcKnown;
    vec4 phys;       // physField at clamp(uv, 0, 1)
    bool physKnown;
};

FxPixelReads fxNoPixelReads()
{
    return FxPixelReads(vec4(0.0), false, vec4(0.0), false);
}

vec4 fxPhysAt(vec2 uv, inout FxPixelReads reads)
{
    if (!reads.physKnown) {
        reads.phys = texture(physField, clamp(uv, 0.0, 1.0));
        reads.physKnown = true;
    }
    return reads.phys;
}

// The Studio 3D look. Every field and input texel it needs is read once: the outline
// tube reuses the gradient's taps and the centre tap, and the body velocity and the
// input at uv come through `reads`.
vec4 fxMake3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow,
                inout FxPixelReads reads)
{
    vec4 F;
    vec2 gB;
    vec2 gL;
    vec2 gM;
    fxFieldTaps(uv, F, gB, gL, gM);
    vec3 N = fxNormalize(vec3(-(gB * 7.5 + gL * 2.2) * relief, 1.0));

    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    // The key light swings with the body's motion, so reflections slide as on a turning object.
    vec2 bv = fxPhysAt(uv, reads).rg * 1.6;
    vec3 Lk = fxNormalize(vec3(-0.45 - bv.x * 0.5, 0.62 - bv.y * 0.5, 0.62));
    vec3 Lr = fxNormalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = fxNormalize(vec3(0.5, -0.3, 0.8));
    vec3 V = vec3(0.0, 0.0, 1.0);

    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = fxPow(1.0 - max(N.z, 0.0), 2.5);
    vec3 Hk = fxNormalize(Lk + V);
    float nh = max(dot(N, Hk), 0.0);
    float coat = fxPow(nh, 110.0);
    float broad = fxPow(nh, 14.0);
    float ao = mix(0.55, 1.0, fxSmoothstep(0.45, 0.92, F.b));

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao +
               vec3(1.0, 0.97, 0.92) * (coat * 0.95 + broad * 0.18) +
               mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    // Filmic shoulder so nothing clips, then pushed away from grey for vividness.
    lit = 1.0 - exp(-lit * 1.7);
    lit = mix(vec3(luma(lit)), lit, 1.18);

    vec4 r = vec4(mix(c, lit, clamp(relief * 1.1, 0.0, 1.0)) * fx.a, fx.a);

    // The outline tube is tinted with the effect's own material, or with the input just inside
    // the outline where the effect left the edge transparent.
    // The wide blur's gradient, as fieldGrad(uv, 2) takes it.
    vec2 e = fieldTexel * 1.5;
    vec4 side = vec4(field(uv + vec2(e.x, 0.0)).b, field(uv - vec2(e.x, 0.0)).b,
                     field(uv + vec2(0.0, e.y)).b, field(uv - vec2(0.0, e.y)).b);
    vec2 g = vec2((side.x - side.y) / (2.0 * e.x), (side.z - side.w) / (2.0 * e.y));
    vec2 inw = length(g) > 1e-3 ? fxNormalize(g) * 0.015 : vec2(0.0);
    vec4 s4;
    if (inw == vec2(0.0) && reads.srcKnown) {
        s4 = reads.src;
    } else {
        s4 = srcPM(uv + inw);
        if (inw == vec2(0.0)) {
            reads.src = s4;
            reads.srcKnown = true;
        }
    }
    vec3 tint = fx.a > 0.25 ? c : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));
    vec4 rim = vec4(0.0);
    if (edge > 0.001) {
        float hw;
        float cb;
        float nz;
        float w = fxRimCoverage(uv, edge, 0.35, 0.55, F.b, hw, cb, nz);
        if (w > 0.0)
            rim = fxRimShade(w, hw, cb, nz, side, tint * 0.3, tint * 1.15 + 0.05, vec3(1.0), 0.9);
    }
    vec4 res = over(rim, r);

    // Soft drop shadow plus tight contact shadow, cast down and to the right.
    float sh = fxSmoothstep(0.05, 0.55, field(uv - vec2(0.02, -0.032)).b) * 0.55 +
               fxSmoothstep(0.3, 0.6, field(uv - vec2(0.004, -0.006)).b) * 0.35;
    return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}

vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    FxPixelReads reads = fxNoPixelReads();
    return fxMake3DPM(fx, uv, relief, edge, shadow, reads);
}
// ---- ZURO helpers: shared by every effect of the family ----

// First statement of an effect's entry point. Kept on one line: #version 410 has no line
// continuation.
#define SETUP vec2 uv = fxUV / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0); float L = luma(s);

vec3 S(vec2 p) { return srcRGB(p); }

float LU(vec2 p) { return luma(srcRGB(p)); }

// Steps r times per second.
float tick(float r) { return floor(time * r); }

float grain(float amt)
{
    return (hash21(gl_FragCoord.xy + fract(time * 13.7) * 97.0) - 0.5) * amt;
}

vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.b, c.g, K.w, K.z), vec4(c.g, c.b, K.x, K.y), step(c.b, c.g));
    vec4 q = mix(vec4(p.x, p.y, p.w, c.r), vec4(c.r, p.y, p.z, p.x), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}

vec3 hsv2rgb(vec3 c)
{
    vec3 p = abs(fract(c.x + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0)); }

float contrastF(float v, float c) { return clamp((v - 0.5) * (1.0 + 2.0 * c) + 0.5, 0.0, 1.0); }

// Sobel magnitude of the luma, r in pixels.
float edgeMag(vec2 uv, float r)
{
    vec2 o = r / resolution;
    float tl = LU(uv + vec2(-o.x, o.y));
    float tc = LU(uv + vec2(0.0, o.y));
    float tr = LU(uv + vec2(o.x, o.y));
    float ml = LU(uv + vec2(-o.x, 0.0));
    float mr = LU(uv + vec2(o.x, 0.0));
    float bl = LU(uv + vec2(-o.x, -o.y));
    float bc = LU(uv + vec2(0.0, -o.y));
    float br = LU(uv + vec2(o.x, -o.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
    return length(vec2(gx, gy));
}

// Centre plus two rings of eight taps, radius r in pixels.
vec3 blurR(vec2 uv, float r)
{
    vec3 acc = S(uv) * 2.0;
    for (int i = 0; i < 8; ++i) {
        float ang = float(i) * 0.785398 + 0.39;
        vec2 d = vec2(cos(ang), sin(ang)) / resolution;
        acc += S(uv + d * r);
        acc += S(uv + d * (r * 0.5)) * 1.5;
    }
    return acc / 22.0;
}

// Cellular distances: (nearest, second nearest) feature point.
vec2 vor(vec2 q)
{
    vec2 base = floor(q);
    float d1 = 9.0;
    float d2 = 9.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            vec2 id = base + vec2(float(i), float(j));
            float d = length(q - (id + hash22(id)));
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2) {
                d2 = d;
            }
        }
    }
    return vec2(d1, d2);
}

// Output stage of every effect: optional volume look on the effect's colour, then the
// crossfade with the input. Both sides are premultiplied (the input as SETUP read it), so
// where one side is transparent its black straight colour is never blended in.
vec4 finish(vec4 effectPM, vec4 inputPM, vec2 uv)
{
    float ea = clamp(effectPM.a, 0.0, 1.0);
    vec3 col = ea > 1e-4 ? effectPM.rgb / ea : vec3(0.0);
    vec3 lit = clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0);
    return safePM(mix(inputPM, vec4(lit * ea, ea), Mix));
}

// ---- Tessel: square cells split recursively into rectangles, each with its own zoomed and
// shifted copy of the input, thin light lines along the cuts over the subject ----

void fxMainNox()
{
    SETUP
    float px = PX();

    vec2 cell = floor(P / Size);
    vec2 org = cell * Size;
    vec2 sz = vec2(Size, Size);
    vec2 id = cell;

    float t = tick(Rate);
    int depth = int(Depth + 0.5);
    float bd = 1000.0;

    // Every hash input is the rectangle identity and the tick, so all pixels of a rectangle
    // agree on its splits and the whole layout re-rolls at once.
    for (int i = 0; i < 5; ++i) {
        if (i >= depth) break;
        vec3 h = hash32(id * 0.61 + float(i) * 7.7 + t * 0.017);
        if (h.x > Split) break;
        bool vertical = sz.x > sz.y * 0.7 ? h.z < 0.7 : h.z < 0.3;
        float ra = 0.2 + 0.6 * h.y;

        vec2 d0 = min(P - org, org + sz - P);
        bd = min(bd, min(d0.x, d0.y));

        if (vertical) {
            float sx = sz.x * ra;
            if (P.x < org.x + sx) {
                sz.x = sx;
                id = id * 2.0 + vec2(0.0, 3.0);
            } else {
                org.x += sx;
                sz.x -= sx;
                id = id * 2.0 + vec2(1.0, 3.0);
            }
        } else {
            float sy = sz.y * ra;
            if (P.y < org.y + sy) {
                sz.y = sy;
                id = id * 2.0 + vec2(5.0, 0.0);
            } else {
                org.y += sy;
                sz.y -= sy;
                id = id * 2.0 + vec2(7.0, 1.0);
            }
        }
    }

    vec3 h = hash32(id + t * 0.43);
    vec2 ce = org + sz * 0.5;
    float z = 1.0 + (h.z - 0.35) * Zoom;
    vec2 shift = (h.xy - 0.5) * Shift * 0.1 * step(0.3, h.x);

    vec2 q = ce + (P - ce) / z + shift;
    vec4 c4 = srcPM(toUV(q));

    vec2 dd = min(P - org, org + sz - P);
    bd = min(bd, min(dd.x, dd.y));

    // About one pixel either side of each cut, only where the wide mask blur shows the subject.
    float ln = (1.0 - fxSmoothstep(px * 0.4, px * 1.1, bd)) * Border *
               fxSmoothstep(0.02, 0.3, field(uv).b);
    // The line lies over the copied picture, premultiplied: over an opaque picture this is
    // the plain colour mix, over transparency a light line of coverage ln.
    float cover = clamp(ln, 0.0, 1.0);
    vec4 lineOver = over(vec4(vec3(0.93, 0.92, 0.9) * cover, cover), c4);

    fragColor = finish(lineOver, s4, uv);
}

void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    // Screen-fixed overlays (text, frames) must not ride the body.
    fxUV0 = i_uv;
    FxPixelReads reads = fxNoPixelReads();

#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        // Low-passed so the body moves as one piece instead of rippling per pixel.
        vec2 Dm;
        if (fxInertiaPre > 0.5) {
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else {
            vec2 acc = vec2(0.0);
            for (int k = 0; k < 9; ++k) {
                float ang = 2.39996 * float(k);
                float rad = k == 0 ? 0.0 : 0.04 * fxSqrt(float(k) / 8.0);
                vec2 off = vec2(cos(ang) * rad * resolution.y / resolution.x, sin(ang) * rad);
                if (k == 0) {
                    // The centre texel is kept for the 3D look's body velocity.
                    acc += fxPhysAt(uv0, reads).ba * 2.0;
                } else {
                    acc += inertiaD(uv0 + off);
                }
            }
            Dm = acc / 10.0;
        }
        float dl = length(Dm);
        if (dl > 0.02) Dm *= 0.02 / dl;
        // No micro-jitter at rest.
        Dm *= fxSmoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif

    fxMainNox();

#if FX_MAKE_3D
    if (Studio_3D > 0.001) {
        // The glossy rim's highlight can outshine its coverage; the host must still get
        // valid premultiplied colour.
        fragColor = safePM(fxMake3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6,
                                      Studio_3D * 0.7, reads));
    }
#endif

#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        // The reveal field spans the whole allocated input texture, hence texture space here.
        float mv = fxSmoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        // The input at uv0, when the 3D look read it, is not read again.
        vec4 src = reads.srcKnown ? reads.src : srcPM(uv0);
        fragColor = mix(src, fragColor, mix(1.0, mv, Motion));
    }
#endif
}
