#version 410 core
// Background key, steps 2 and 3: the share of differing texels in the 5 x 5 window
// around each texel, as two 5-tap box sums (horizontal: the difference in a, into r;
// vertical: r, into the key). The window's majority is the key: a speck of a few
// texels of noise is dropped, a hole of a few texels inside the figure is filled, and
// the outline keeps a soft edge about a texel wide.
uniform sampler2D src;    // the pass's size, nearest: each tap reads one texel exactly
uniform vec2 dir;         // one texel along the axis
uniform float finish;     // 0 horizontal, 1 vertical (makes the key)

const float kMajorityLow = 0.3;
const float kMajorityHigh = 0.55;

out vec4 fragColor;

void main() {
  vec2 centre = gl_FragCoord.xy / vec2(textureSize(src, 0));
  float sum = 0.0;
  for (int i = -2; i <= 2; ++i) {
    vec4 s = texture(src, centre + dir * float(i));
    sum += finish > 0.5 ? s.r : s.a;
  }
  float share = sum * 0.2;
  fragColor = vec4(finish > 0.5 ? smoothstep(kMajorityLow, kMajorityHigh, share) : share);
}
