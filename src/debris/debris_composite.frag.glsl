// Composites the piece layers with the effect picture: glow over the pieces behind,
// then the floor shadow under them; what is behind shows only where the effect picture
// is not opaque; the pieces in front and their glow lie over everything.
// The effect picture; at the output's size the pass reads it through a nearest sampler.
uniform sampler2D fxTex;
uniform sampler2D frontLayer;   // premultiplied pieces in front of the performer
uniform sampler2D backLayer;    // premultiplied pieces behind
uniform sampler2D glowFrontLayer;  // rgb glow in front, a floor shadow
uniform sampler2D glowBackLayer;   // rgb glow behind

in vec2 uv;
out vec4 fragColor;

void main() {
  vec4 f = texture(fxTex, uv);
  // The layers filter nearest: each read is this pixel's texel.
  vec4 front = texture(frontLayer, uv);
  vec4 back = texture(backLayer, uv);
  vec4 glowFrontShadow = texture(glowFrontLayer, uv);
  vec3 glowB = texture(glowBackLayer, uv).rgb;
  vec3 glowF = glowFrontShadow.rgb;
  float floorShadow = glowFrontShadow.a;

  vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
  vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));

  vec4 behind = back + gB * (1.0 - back.a);
  behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);

  vec4 res = f + behind * (1.0 - f.a);

  vec4 infront = front + gF * (1.0 - front.a);
  vec4 o = infront + res * (1.0 - infront.a);

  o.a = clamp(o.a, 0.0, 1.0);
  fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
