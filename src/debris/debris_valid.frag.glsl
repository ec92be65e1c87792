// The output when no piece lives: the effect picture made valid premultiplied colour.
uniform sampler2D fxTex;

in vec2 uv;
out vec4 fragColor;

// The effect picture at this pixel. When it has the output's size (full render
// scale), the texel itself: a filtered read at a texel's centre gives the same value at
// several times the cost on a software rasteriser.
vec4 effectPicture() {
#if FX_SAME_SIZE
  return texelFetch(fxTex, ivec2(uv * vec2(textureSize(fxTex, 0))), 0);
#else
  return texture(fxTex, uv);
#endif
}

void main() {
  vec4 o = effectPicture();
  o.a = clamp(o.a, 0.0, 1.0);
  fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
