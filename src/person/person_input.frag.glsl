// The crop into the network's input tensor: RGB 0 to 1, the picture's top row first
// (the crop target holds it bottom row first, as GL does). A picture is the host's:
// NaN becomes 0 and every value is clamped, so nothing but numbers enters the network.
uniform sampler2D uCrop;

out vec4 fragColor;

void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 size = textureSize(uCrop, 0);
  vec3 rgb = texelFetch(uCrop, ivec2(min(p.x, size.x - 1), max(size.y - 1 - p.y, 0)), 0).rgb;
  rgb = mix(rgb, vec3(0.0), isnan(rgb));
  fragColor = vec4(clamp(rgb, 0.0, 1.0), 0.0);
}
