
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
                float rad = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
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
        Dm *= smoothstep(0.0015, 0.005, dl);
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
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        // The input at uv0, when the 3D look read it, is not read again.
        vec4 src = reads.srcKnown ? reads.src : srcPM(uv0);
        fragColor = mix(src, fragColor, mix(1.0, mv, Motion));
    }
#endif
}
