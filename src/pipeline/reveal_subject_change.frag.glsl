// Whether the subject changed at this texel since the last frame: 1 or 0, where a key
// finds the subject in an opaque picture. The picture's own change is mostly the
// backdrop's (camera noise, drifting light, a screen's grain), which would open the
// reveal everywhere but on the figure; so the test compares what alpha footage carries
// instead: the luma as far as the subject covers the texel, and the cover itself. The
// cover is the mask field's, this frame's and the last (the field the body features
// read), sharpened as the debris and Studio 3D take it. Composed after
// subject_cover.glsl.
uniform sampler2D curTex;      // the stabilised pictures, texel by texel
uniform sampler2D prevTex;
uniform sampler2D subjectNow;  // the mask fields, filtered
uniform sampler2D subjectBefore;
uniform vec2 maxUV;  // the picture's part of the allocated texture these targets span
uniform float thr;

in vec2 uv;
out vec4 fragColor;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
  vec2 fieldUV = clamp(uv / maxUV, 0.0, 1.0);
  float coverNow = fxSubjectCover(texture(subjectNow, fieldUV).r);
  float coverBefore = fxSubjectCover(texture(subjectBefore, fieldUV).r);
  vec4 cur = texture(curTex, uv);
  vec4 prev = texture(prevTex, uv);
  float d = max(abs(lum(cur.rgb) * coverNow - lum(prev.rgb) * coverBefore),
                abs(coverNow - coverBefore) * 0.8);
  fragColor = vec4(d >= thr ? 1.0 : 0.0, 0.0, 0.0, 1.0);
}
