#version 410 core
// Mask field: a box-filtered reduction of the input to field size.
// r = subject mask, a = the subject's luma (covered by alpha, and by the key where one
// finds the subject); g and b are filled by the blur.
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;  // 0 alpha, 1 luma key, 2 full frame
uniform float lumaKey;

in vec2 uv;
out vec4 fragColor;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
  // Four taps a quarter texel off centre so the field averages the input
  // instead of point-sampling it.
  vec2 o = fieldTexel * 0.25;
  vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
  int mode = int(maskMode + 0.5);
  vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
  float m = 0.0;
  float l = 0.0;
  for (int k = 0; k < 4; ++k) {
    vec2 p = uv + taps[k];
    // Stops at the centres of the picture's outer texels: never the padding around it.
    vec4 c = texture(inputTexture, clamp(p * maxUV, halfTexel, maxUV - halfTexel));
    vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
    float y = lum(s);
    float mm = c.a;
    if (mode == 1) {
      mm = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * step(1e-4, c.a);
    }
    if (mode == 2) {
      mm = 1.0;
    }
    m += mm;
    l += y * c.a * (mode == 1 ? mm : 1.0);
  }
  fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}
