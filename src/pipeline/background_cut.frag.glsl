#version 410 core
// Background key: the share of the picture that differs from the empty stage, from a
// 24 x 14 grid over the difference (a). One fragment; when most of the picture differs
// at once (a cut, the lights changed, the camera moved) the plate is taken anew.
uniform sampler2D difference;  // step 1's target, nearest

out vec4 fragColor;

void main() {
  const vec2 kGrid = vec2(24.0, 14.0);
  float sum = 0.0;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 24; ++x) sum += texture(difference, (vec2(x, y) + 0.5) / kGrid).a;
  fragColor = vec4(sum / (kGrid.x * kGrid.y));
}
