
void main()
{
    // The frame draws with one of several programs made from this text, each with the
    // parts its parameters leave off compiled out (FX_WITHOUT_... lines, and
    // FX_INERTIA_PER_PIXEL or FX_INERTIA_PRECOMPUTED for the one displacement source the
    // frame uses): a part that is off costs nothing, where a run-time test alone would
    // still pay for it on a rasteriser that runs both sides of every branch. Without
    // those lines the text carries every part behind its run-time test.
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    // Screen-fixed overlays (text, frames) must not ride the body.
    fxUV0 = i_uv;
    FxPixelReads reads = fxNoPixelReads();

#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        // Low-passed so the body moves as one piece instead of rippling per pixel.
#if defined(FX_INERTIA_PRECOMPUTED)
        // Each program reads only the source it was built for, and only while the frame
        // says that source is the one to use.
        vec2 Dm = fxInertiaPre > 0.5 ? texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg : vec2(0.0);
#elif defined(FX_INERTIA_PER_PIXEL)
        vec2 Dm = fxInertiaPre > 0.5 ? vec2(0.0) : fxInertiaLowPass(uv0, reads);
#else
        vec2 Dm;
        if (fxInertiaPre > 0.5)
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        else
            Dm = fxInertiaLowPass(uv0, reads);
#endif
        float dl = length(Dm);
        if (dl > 0.02) Dm *= 0.02 / dl;
        // No micro-jitter at rest.
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif

    fxMainNox();

#if FX_MAKE_3D && !defined(FX_WITHOUT_STUDIO_3D)
    if (Studio_3D > 0.001) {
        // The glossy rim's highlight can outshine its coverage; the host must still get
        // valid premultiplied colour.
        fragColor = safePM(fxMake3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6,
                                      Studio_3D * 0.7, reads));
    }
#endif

#if FX_MOTION_REVEAL && !defined(FX_WITHOUT_REVEAL)
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        // The reveal field spans the whole allocated input texture, hence texture space here.
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        // The input at uv0, when the 3D look read it, is not read again.
        vec4 src = reads.srcKnown ? reads.src : srcPM(uv0);
        // The blend acts after the effect's own safePM, on a trail the effect never
        // sees: the host still gets valid premultiplied colour whatever either held.
        fragColor = safePM(mix(src, fragColor, mix(1.0, mv, Motion)));
    }
#endif

    // The mask view: the subject mask the lines, the debris and the physics read this
    // frame (after the key, the smoothing and the scope), white on black.
    if (Show_Mask > 0.5)
        fragColor = vec4(vec3(clamp(field(uv0).r, 0.0, 1.0)), 1.0);
}
