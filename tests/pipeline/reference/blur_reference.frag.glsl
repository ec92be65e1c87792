#version 410 core
// One separable Gaussian step for both soft masks. The horizontal call reads
// the raw mask (r); the vertical call continues the blurs stored in g and b.
uniform sampler2D src;
uniform vec2 dir;         // one texel along the blur axis
uniform float passIndex;  // 0 horizontal, 1 vertical

in vec2 uv;
out vec4 fragColor;

void main() {
  vec4 c = texture(src, uv);
  bool hor = passIndex < 0.5;

  // Small kernel: 9 taps, sigma 2 texels.
  float gs = 0.0;
  float ws = 0.0;
  for (int i = -4; i <= 4; ++i) {
    float fi = float(i);
    float w = exp(-fi * fi / 8.0);
    vec4 s = texture(src, uv + dir * fi);
    gs += w * (hor ? s.r : s.g);
    ws += w;
  }

  // Wide kernel: 15 taps at a stride of 3 texels, sigma about 12 texels.
  float gw = 0.0;
  float ww = 0.0;
  for (int i = -7; i <= 7; ++i) {
    float fi = float(i);
    float w = exp(-fi * fi / 32.0);
    vec4 s = texture(src, uv + dir * fi * 3.0);
    gw += w * (hor ? s.r : s.b);
    ww += w;
  }

  fragColor = vec4(c.r, gs / ws, gw / ww, c.a);
}
