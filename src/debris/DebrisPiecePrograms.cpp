/*
 * Assembles the piece-draw programs from stored texts and keeps one per combination of shape and
 * three switches. Build stores both bodies and compiles two lit variants of shape 0 as a check;
 * ForShape compiles the others on request. The stored fragment text doubles as the ready flag, so
 * after Release ForShape returns null until the next Build.
 */
#include "debris/DebrisPiecePrograms.h"

#include "EmbeddedGlsl.h"

std::string DebrisPiecePrograms::VariantText(const std::string& body, int shape, bool lit,
                                             bool quantised, bool floorTiles) {
  // GLSL wants the version line first; the switches come next so that they apply to all the text
  // after them.
  std::string text = "#version 410 core\n";
  text += "#define FX_PIECE_SHAPE " + std::to_string(shape) + "\n";
  text += lit ? "#define FX_PIECE_LIT 1\n" : "#define FX_PIECE_LIT 0\n";
  text += quantised ? "#define FX_PIECE_QUANT 1\n" : "#define FX_PIECE_QUANT 0\n";
  text += floorTiles ? "#define FX_FLOOR_TILES 1\n" : "#define FX_FLOOR_TILES 0\n";
  text += glsl::shaders_valid_colour;
  text += glsl::debris_debris_shared;
  text += glsl::shaders_subject_cover;
  text += "\n";
  text += body;
  return text;
}

bool DebrisPiecePrograms::Build(const std::string& vertexBody, const std::string& fragmentBody) {
  // Programs and failure marks from earlier texts must go, or ForShape would keep answering from
  // them.
  Release();
  vertexBody_ = vertexBody;
  fragmentBody_ = fragmentBody;
  if (ForShape(0, true, false, false) && ForShape(0, true, false, true)) return true;
  Release();
  return false;
}

bool DebrisPiecePrograms::Lit(int shape, float additive) {
  // Same fallback as in ForShape, so the lighting matches the shape drawn.
  if (shape < 0 || shape >= kShapes) shape = 0;
  if (shape == 3 || shape == 5 || shape == 6) return false;
  return shape != 4 || additive < 0.5f;
}

ShaderProgram* DebrisPiecePrograms::ForShape(int shape, bool lit, bool quantised, bool floorTiles) {
  if (!Ready()) return nullptr;
  if (shape < 0 || shape >= kShapes) shape = 0;
  // Shape 4, unlit, quantised, without floor tiles gives ((4 * 2 + 0) * 2 + 1) * 2 + 0 = 34.
  const int slot =
      ((shape * 2 + (lit ? 1 : 0)) * 2 + (quantised ? 1 : 0)) * 2 + (floorTiles ? 1 : 0);
  ShaderProgram& program = shapes_[slot];
  if (program.Ready()) return &program;
  if (failed_[slot]) return nullptr;
  if (program.Compile(VariantText(vertexBody_, shape, lit, quantised, floorTiles).c_str(),
                      VariantText(fragmentBody_, shape, lit, quantised, floorTiles).c_str()))
    return &program;
  failed_[slot] = true;
  return nullptr;
}

int DebrisPiecePrograms::BuiltShapes() const {
  int built = 0;
  for (int shape = 0; shape < kShapes; ++shape) {
    bool any = false;
    for (int k = 0; k < kVariantsPerShape; ++k)
      any = any || shapes_[shape * kVariantsPerShape + k].Ready();
    built += any ? 1 : 0;
  }
  return built;
}

void DebrisPiecePrograms::Release() {
  for (ShaderProgram& program : shapes_) program.FreeGLResources();
  for (bool& failed : failed_) failed = false;
  vertexBody_.clear();
  fragmentBody_.clear();
}
