// The person's mask at the field's size: each field pixel's place in the source
// picture, then in the crop the network saw, reads the segmentation there (its row 0
// is the crop's top) through a sigmoid and the presence gate. Outside the
// crop there is no person.
uniform sampler2D uSegmentation;
uniform sampler2D uPresence;
uniform vec2 uFieldSize;
uniform float uGateClosed, uGateOpen;

out vec4 fragColor;

// Bilinear between the segmentation's texel centres, clamped at its edges (its texture
// filters nearest, as every activation of the network does).
float Segmentation(vec2 p) {
  ivec2 size = textureSize(uSegmentation, 0);
  vec2 t = p - 0.5;
  vec2 base = floor(t);
  vec2 f = t - base;
  ivec2 lo = clamp(ivec2(base), ivec2(0), size - 1);
  ivec2 hi = clamp(ivec2(base) + 1, ivec2(0), size - 1);
  float a = mix(texelFetch(uSegmentation, lo, 0).r,
                texelFetch(uSegmentation, ivec2(hi.x, lo.y), 0).r, f.x);
  float b = mix(texelFetch(uSegmentation, ivec2(lo.x, hi.y), 0).r,
                texelFetch(uSegmentation, hi, 0).r, f.x);
  return mix(a, b, f.y);
}

void main() {
  vec3 square = CropSquare(CropState());
  vec2 source = gl_FragCoord.xy / uFieldSize * uSourceSize;
  vec2 inCrop = (source - square.xy) / square.z;  // 0 to 1, y up
  float mask = 0.0;
  if (all(greaterThanEqual(inCrop, vec2(0.0))) && all(lessThanEqual(inCrop, vec2(1.0)))) {
    float logit = Segmentation(vec2(inCrop.x, 1.0 - inCrop.y) * 256.0);
    float presence = texelFetch(uPresence, ivec2(0, 0), 0).r;
    float gate = clamp((presence - uGateClosed) / (uGateOpen - uGateClosed), 0.0, 1.0);
    mask = gate / (1.0 + exp(-clamp(logit, -30.0, 30.0)));
  }
  fragColor = vec4(mask, 0.0, 0.0, 1.0);
}
