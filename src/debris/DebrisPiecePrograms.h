#pragma once

#include <string>

#include "base/gl/ShaderProgram.h"

// The debris draw in one variant per shape, each compiled with its own shape's code
// only. A SIMD rasteriser (llvmpipe among them) runs every branch that any fragment of
// a group could take, so one program holding all nine shapes paid for all of them at
// every pixel a piece reaches. The first variant is built with the other debris
// programs (so that a text that does not build is found at set-up); every other shape's
// variant when it is first drawn, since a show mostly keeps one material.
class DebrisPiecePrograms {
 public:
  static constexpr int kShapes = 9;

  DebrisPiecePrograms() = default;
  DebrisPiecePrograms(const DebrisPiecePrograms&) = delete;
  DebrisPiecePrograms& operator=(const DebrisPiecePrograms&) = delete;

  // Keeps the two program texts (bodies after the shared debris functions) and builds
  // the first variant; false, with nothing kept, when it does not build.
  bool Build(const std::string& vertexBody, const std::string& fragmentBody);
  // The variant for `shape` drawn lit or not (see Lit), snapped to the grid of the
  // material's quantisation or not, for the tiles of the floor band (with the floor
  // shadows) or the others, built on first use; a number outside the table draws as
  // shape 0. Null when the variant does not build (tried once until Release).
  ShaderProgram* ForShape(int shape, bool lit, bool quantised, bool floorTiles);
  // Whether pieces of `shape` are lit like flat objects: all but the droplet (3), the
  // star (5) and the spark (6), and the cloud (4) only while its glow share is below
  // one half.
  static bool Lit(int shape, float additive);
  bool Ready() const { return !fragmentBody_.empty(); }
  // How many shapes (lit or not) have a variant built now.
  int BuiltShapes() const;
  void Release();

  // The text of one variant: the version line, the switches that select it, the shared
  // debris functions, then `body`.
  static std::string VariantText(const std::string& body, int shape, bool lit, bool quantised,
                                 bool floorTiles);

 private:
  std::string vertexBody_;
  std::string fragmentBody_;
  static constexpr int kVariantsPerShape = 8;
  static constexpr int kVariants = kVariantsPerShape * kShapes;
  // Indexed by ((shape * 2 + lit) * 2 + quantised) * 2 + floor tiles.
  ShaderProgram shapes_[kVariants];
  bool failed_[kVariants] = {};
};
