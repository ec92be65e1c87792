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
// Without the stabiliser this is the host's own picture: it is made valid as it is read.
vec4 srcPM(vec2 p)
{
    vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
    return safePM(texture(inputTexture, clamp(p * maxUV, halfTexel, maxUV - halfTexel)));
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
        float k = smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(srcRGB(p)));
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

// safePM, the last word on every effect's output: valid_colour.glsl, composed first.

vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// col is straight, hud premultiplied; keeping col straight lets soft hud edges sit right on
// transparent areas.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}
