#include "debris/DebrisPiecePrograms.h"

#include "EmbeddedGlsl.h"

std::string DebrisPiecePrograms::VariantText(const std::string& body, int shape, bool shadow) {
  std::string text = "#version 410 core\n";
  text += "#define PIECE_SHAPE " + std::to_string(shape) + "\n";
  text += shadow ? "#define PIECE_SHADOW 1\n" : "#define PIECE_SHADOW 0\n";
  text += glsl::debris_debris_shared;
  text += "\n";
  text += body;
  return text;
}

bool DebrisPiecePrograms::Build(const std::string& vertexBody, const std::string& fragmentBody) {
  Release();
  if (!shadow_.Compile(VariantText(vertexBody, 0, true).c_str(),
                       VariantText(fragmentBody, 0, true).c_str())) {
    Release();
    return false;
  }
  vertexBody_ = vertexBody;
  fragmentBody_ = fragmentBody;
  return true;
}

ShaderProgram* DebrisPiecePrograms::ForShape(int shape) {
  if (!Ready()) return nullptr;
  if (shape < 0 || shape >= kShapes) shape = 0;
  ShaderProgram& program = shapes_[shape];
  if (program.Ready()) return &program;
  if (failed_[shape]) return nullptr;
  if (program.Compile(VariantText(vertexBody_, shape, false).c_str(),
                      VariantText(fragmentBody_, shape, false).c_str()))
    return &program;
  failed_[shape] = true;
  return nullptr;
}

int DebrisPiecePrograms::BuiltShapes() const {
  int built = 0;
  for (const ShaderProgram& program : shapes_) built += program.Ready() ? 1 : 0;
  return built;
}

void DebrisPiecePrograms::Release() {
  shadow_.FreeGLResources();
  for (ShaderProgram& program : shapes_) program.FreeGLResources();
  for (bool& failed : failed_) failed = false;
  vertexBody_.clear();
  fragmentBody_.clear();
}
