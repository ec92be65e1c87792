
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
#ifdef FX_WITHOUT_VOLUME_3D
    // A program for frames whose volume amount is 0: nothing of the look is compiled in.
    return col;
#else
    if (amt <= 0.001) return col;
    vec4 F;
    vec2 gB;
    vec2 gL;
    vec2 gM;
    fxFieldTaps(uv, F, gB, gL, gM);

    vec3 N = normalize(vec3(-(gB * 7.0 + gM * 1.2 + gL * 1.8), 1.0));
    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));

    // Normalised against a flat surface so that an unkeyed, full-frame picture keeps its look.
    float flatD = 0.3 + Ld.z;
    float flatS = pow(H.z, 40.0);
    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b);

    vec3 lit = col * dif * ao + (col * 0.6 + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + F.g * 0.5));
#endif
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

    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + nz * 0.6, 1.0));

    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);

    vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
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

// The 9-tap low-pass of the spring displacement around uv0 that the composed main rides
// the body with; the centre texel is kept for the 3D look's body velocity.
vec2 fxInertiaLowPass(vec2 uv0, inout FxPixelReads reads)
{
    vec2 acc = fxPhysAt(uv0, reads).ba * 2.0;
    for (int k = 1; k < 9; ++k) {
        float ang = 2.39996 * float(k);
        float rad = 0.04 * sqrt(float(k) / 8.0);
        vec2 off = vec2(cos(ang) * rad * resolution.y / resolution.x, sin(ang) * rad);
        acc += inertiaD(uv0 + off);
    }
    return acc / 10.0;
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
    vec3 N = normalize(vec3(-(gB * 7.5 + gL * 2.2) * relief, 1.0));

    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    // The key light swings with the body's motion, so reflections slide as on a turning object.
    vec2 bv = fxPhysAt(uv, reads).rg * 1.6;
    vec3 Lk = normalize(vec3(-0.45 - bv.x * 0.5, 0.62 - bv.y * 0.5, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
    vec3 V = vec3(0.0, 0.0, 1.0);

    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    vec3 Hk = normalize(Lk + V);
    float nh = max(dot(N, Hk), 0.0);
    float coat = pow(nh, 110.0);
    float broad = pow(nh, 14.0);
    float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao +
               vec3(1.0, 0.97, 0.92) * (coat * 0.95 + broad * 0.18) +
               mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    // Filmic shoulder so nothing clips, then pushed away from grey for vividness.
    lit = 1.0 - exp(-lit * 1.7);
    lit = mix(vec3(luma(lit)), lit, 1.18);

    // Where a key finds the subject the picture is opaque on the backdrop too: only the
    // part the subject covers is the body; the rest stays as it was, behind the body's
    // shadow.
    float body = fxSubjectKeyed > 0.5 ? fxSubjectCover(F.r) : 1.0;
    vec4 r = vec4(mix(c, lit, clamp(relief * 1.1, 0.0, 1.0)) * fx.a, fx.a);
    if (fxSubjectKeyed > 0.5) r *= body;

    // The outline tube is tinted with the effect's own material, or with the input just inside
    // the outline where the effect left the edge transparent.
    // The wide blur's gradient, as fieldGrad(uv, 2) takes it.
    vec2 e = fieldTexel * 1.5;
    vec4 side = vec4(field(uv + vec2(e.x, 0.0)).b, field(uv - vec2(e.x, 0.0)).b,
                     field(uv + vec2(0.0, e.y)).b, field(uv - vec2(0.0, e.y)).b);
    vec2 g = vec2((side.x - side.y) / (2.0 * e.x), (side.z - side.w) / (2.0 * e.y));
    vec2 inw = length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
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
    float sh = smoothstep(0.05, 0.55, field(uv - vec2(0.02, -0.032)).b) * 0.55 +
               smoothstep(0.3, 0.6, field(uv - vec2(0.004, -0.006)).b) * 0.35;
    vec4 dropShadow = vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a));
    if (fxSubjectKeyed > 0.5) return over(res, over(dropShadow, fx * (1.0 - body)));
    return over(res, dropShadow);
}

vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    FxPixelReads reads = fxNoPixelReads();
    return fxMake3DPM(fx, uv, relief, edge, shadow, reads);
}
