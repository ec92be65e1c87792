// ---- ZURO helpers: shared by every effect of the family ----

// First statement of an effect's entry point. Kept on one line: #version 410 has no line
// continuation.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0); float L = luma(s);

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
#ifdef FX_WITHOUT_INPUT_MIX
    // Mix at 1 is the effect alone: the input at the pixel is not even read.
    return safePM(vec4(lit * ea, ea));
#else
    return safePM(mix(inputPM, vec4(lit * ea, ea), Mix));
#endif
}

// ---- Tessel: square cells split recursively into rectangles, each with its own zoomed and
// shifted copy of the input, thin light lines along the cuts over the subject ----

void main()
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
    float ln = (1.0 - smoothstep(px * 0.4, px * 1.1, bd)) * Border *
               smoothstep(0.02, 0.3, field(uv).b);
    // The line lies over the copied picture, premultiplied: over an opaque picture this is
    // the plain colour mix, over transparency a light line of coverage ln.
    float cover = clamp(ln, 0.0, 1.0);
    vec4 lineOver = over(vec4(vec3(0.93, 0.92, 0.9) * cover, cover), c4);

    fragColor = finish(lineOver, s4, uv);
}
