/*
 * Builds a second debris program and draws the inherited debris state with it. BuildReference
 * reads the fragment text from disk at run time and compiles it; DrawReference then needs that
 * program, plus the textures and ptime of the current set. Neither method advances the debris
 * state.
 */
#include "ReferenceDraw.h"

#include <fstream>
#include <sstream>

#include "EmbeddedGlsl.h"
#include "pipeline/FullscreenPass.h"

namespace debristest {

bool ReferenceDebris::BuildReference(std::string* error) {
  // NOX_SOURCE_DIR is part of the path, so the source tree must still be there when the test runs.
  const std::string path = std::string(NOX_SOURCE_DIR) + "/tests/debris/reference_draw.frag.glsl";
  std::ifstream file(path);
  if (!file) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  const std::string body = text.str();
  // The vertex text is the embedded one and both texts go through DebrisShaderText, so only the
  // fragment body comes from disk.
  if (!reference.Compile(DebrisShaderText(glsl::debris_debris_vert).c_str(),
                         DebrisShaderText(body.c_str()).c_str())) {
    *error = "the reference program does not build";
    return false;
  }
  return true;
}

void ReferenceDebris::DrawReference(const ScreenQuad& quad, const DebrisMaterial& mat, float dt,
                                    float aspect) {
  // One index picks the atlas and all four stage textures, so they belong to the same set.
  const int cur = currentSet;
  FullscreenPass pass(nullptr, reference);
  pass.BindTexture(0, "fxTex", source->resource.TextureId());
  pass.BindTexture(1, "atlasTex", atlas[cur].TextureId());
  pass.BindTexture(2, "s0Tex", stage[cur][0].TextureId());
  pass.BindTexture(3, "s1Tex", stage[cur][1].TextureId());
  pass.BindTexture(4, "s2Tex", stage[cur][2].TextureId());
  pass.BindTexture(5, "s3Tex", stage[cur][3].TextureId());
  ShaderProgram& p = reference;
  p.Set("lastDt", dt);
  p.Set("aspect", aspect);
  p.Set("ptime", ptime);
  p.Set("mLife", mat.mLife);
  p.Set("mStretch", mat.mStretch);
  p.Set("mExpand", mat.mExpand);
  p.Set("mTwinkle", mat.mTwinkle);
  p.Set("mAdditive", mat.mAdditive);
  p.Set("mQuant", mat.mQuant);
  p.Set("mFlutA", mat.mFlutA);
  p.Set("mFlutW", mat.mFlutW);
  p.Set("mShape", static_cast<int>(mat.mShape));
  pass.Draw(quad);
}

}  // namespace debristest
