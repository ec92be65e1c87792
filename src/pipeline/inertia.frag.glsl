#version 410 core
// Nine-tap golden-angle low-pass of the spring displacement, computed once per
// frame at field size so large outputs need not take the taps per pixel.
uniform sampler2D physTex;
uniform float aspYX;  // output height / width: keeps the disc round on screen

in vec2 uv;
out vec4 fragColor;

void main() {
  vec2 sum = vec2(0.0);
  float wsum = 0.0;
  for (int k = 0; k < 9; ++k) {
    float fk = float(k);
    float an = 2.39996 * fk;
    float rr = k == 0 ? 0.0 : 0.04 * sqrt(fk / 8.0);
    vec2 o = vec2(cos(an) * rr * aspYX, sin(an) * rr);
    float wt = k == 0 ? 2.0 : 1.0;
    sum += texture(physTex, clamp(uv + o, 0.0, 1.0)).ba * wt;
    wsum += wt;
  }
  fragColor = vec4(sum / wsum, 0.0, 1.0);
}
