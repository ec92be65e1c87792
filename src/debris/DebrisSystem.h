#pragma once

#include <string>

#include "base/gl/AllocationRetry.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "base/gl/TexelSampler.h"
#include "debris/DebrisBinPool.h"
#include "debris/DebrisPiecePrograms.h"
#include "pipeline/TargetPool.h"

struct DebrisMaterial;

// A debris program's full text: the version line, the functions the debris programs
// share, then `body`.
std::string DebrisShaderText(const char* body);

// The simulation's per-frame seed for the debris frame counter: in [1, 17), the same
// for counters kSeedPeriod (9973) apart.
float DebrisSeed(int frameCounter);

// Pieces of the effect picture that break off the moving outline, simulated on the GPU
// (96 pieces, four 96 x 1 float stage textures per state set) and drawn over the
// effect picture into the host's frame buffer.
class DebrisSystem {
 public:
  struct Inputs {
    float dt;
    float amount;
    float inertia;
    float collide;
    float ground;
    int materialRow;  // 0..9
    GLuint physTex;
    GLuint fieldTex;
    GLuint motionTex;
    bool useMotion;
    // The picture in SourceTarget is valid premultiplied colour already, as the composed
    // main leaves it; with nothing to clamp, the driver copies it to the host's buffer.
    bool pictureValid;
    // A key finds the subject in the picture: pieces break off and pass behind the
    // subject in the mask field (fieldTex), not the picture's coverage.
    bool subjectKeyed = false;
  };

  static constexpr int kPieces = 96;
  static constexpr int kStages = 4;
  static constexpr int kAtlasWidth = 384;
  static constexpr int kAtlasHeight = 256;

  DebrisSystem() = default;
  virtual ~DebrisSystem() = default;
  DebrisSystem(const DebrisSystem&) = delete;
  DebrisSystem& operator=(const DebrisSystem&) = delete;

  // Builds the programs and targets on first use; false switches debris off this frame.
  bool EnsureDebris(int width, int height);
  // The pooled target the main pass draws the effect picture into.
  const RenderTarget* SourceTarget() const { return source ? &source->resource : nullptr; }
  // Simulation, atlas and draw; the draw writes every pixel of the frame buffer and
  // viewport that are current when it is called.
  void RenderDebris(const ScreenQuad& quad, const Inputs& in);
  void Release();

  int Width() const { return size[0]; }
  int Height() const { return size[1]; }
  // Programs, source target, stage textures and atlases all exist.
  bool Ready() const;
  // The tiles of the output whose pieces the draw gathers, in pixels a side: small, since
  // every pixel of a tile visits every piece of the tile, but each tile is a quad of its
  // own, and a software rasteriser pays for every triangle (8 pixels cost more than 16).
  static constexpr int kTileSize = 16;
  // Video memory of the draw's scratch targets: the piece table and the tile bins (shared
  // with the other systems of its context and output size), which follow the output.
  size_t DrawMemoryBytes() const;
  // The stage textures (stage 0..3) and atlas holding the state the next frame starts from.
  const RenderTarget& CurrentStage(int stageIndex) const {
    return stage[currentSet & 1][stageIndex];
  }
  const RenderTarget& CurrentAtlas() const { return atlas[currentSet & 1]; }

  ShaderProgram simProgram;
  ShaderProgram tableProgram;  // what the draw needs of each piece, once per frame
  ShaderProgram atlasProgram;
  ShaderProgram binProgram;  // which pieces reach each tile
  // The draw over the effect picture, one variant per shape.
  DebrisPiecePrograms drawPrograms;
  ShaderProgram validProgram;
  ShaderProgram liveProgram;
  PooledTargetSlot source = nullptr;
  RenderTarget stage[2][kStages];
  RenderTarget atlas[2];
  // One texel per piece: where the live pieces are counted.
  RenderTarget liveTarget;
  // Seven texels per piece (kPieces x 7): each piece's box, shadow span, turn, state and
  // reach disk.
  RenderTarget pieceTable;
  // Two texels per tile of the output (its pieces, its floor shadows), 96 bits each:
  // 0.25 MB at 1920 x 1080, 1 MB at 3840 x 2160; shared by the systems of one context
  // and output size.
  DebrisBinsSlot bins = nullptr;
  // Reads an effect picture of the output's size texel by texel.
  TexelSampler texelSampler;
  GLuint liveQuery = 0;
  int currentSet = 0;
  float ptime = 0.0f;
  int frameCounter = 0;
  int size[2] = {0, 0};
  // What the draw takes the subject from this frame (RenderDebris sets it): the mask
  // field where a key finds the subject, none where the picture's alpha is the subject.
  GLuint subjectField = 0;
  // Debris frames in a row whose live count said no piece lived, in seconds; said once
  // when it reaches kQuietSeconds (a body feature that does nothing says why).
  static constexpr double kQuietSeconds = 3.0;
  double quietSeconds = 0.0;
  bool saidQuiet = false;
  bool programsFailed = false;
  // Refused tile bins are asked for again only at another size or some seconds later;
  // meanwhile the output is the effect picture alone.
  AllocationRetry binsRetry{"the debris tile bins"};
  double retryClock = 0.0;  // seconds of debris frames seen
  // The frame's count, made ahead of the draw by RenderDebris: 1 counted, 0 could not be
  // counted, -1 none made (Draw called on its own counts for itself).
  int countedAhead = -1;
  // Whether the live count is taken to be in when the draw asks: as the driver answers,
  // or (tests of both ways of drawing) always or never.
  enum class CountArrival { kAsItComes, kAlwaysIn, kNeverIn };
  CountArrival countArrival = CountArrival::kAsItComes;
  // How the draw's tiles are drawn: as points of the tile's size where the driver draws
  // points that big and the host's buffer is single-sampled, otherwise as quads; or
  // (tests of both ways of drawing) always as quads.
  enum class TileShape { kPointsWhereTheyFit, kQuads };
  TileShape tileShape = TileShape::kPointsWhereTheyFit;
  // The driver draws points of kTileSize pixels (asked once when the programs are built).
  bool pointsFit = false;
  // Driver workaround, Mesa's llvmpipe: a vertex program's texel reads do not wait for
  // the passes queued before it, so the bins' vertex program read the piece table of the
  // frame before (pieces cut off at tile edges where they had moved) unless the queue is
  // finished first; the tiles' vertex program, which reads the bins, gets the same.
  // Decided once when the programs are built, from the renderer's name.
  bool vertexReadsNeedFinish = false;

 protected:
  enum class Program { kSimulation, kTable, kAtlas, kBins, kDraw, kValid, kLive };
  // The fragment text each program is built from. Virtual so that a build failure can
  // be provoked deliberately, which no correct GLSL text would do.
  virtual const char* FragmentSource(Program program) const;

  // The passes of one frame, in the order RenderDebris runs them; callable one by one
  // so that each can be measured on its own; only valid while Ready(). Simulate writes
  // the other set, CaptureAtlas the other atlas, and Draw reads the current set after
  // the swap. Draw expects the neutral raster state RenderDebris sets.
  void Simulate(const ScreenQuad& quad, const Inputs& in, const DebrisMaterial& mat, float dt,
                float seed, float aspect);
  void CaptureAtlas(const ScreenQuad& quad, float aspect);
  void Draw(const ScreenQuad& quad, const DebrisMaterial& mat, float dt, float aspect,
            bool pictureValid);
  // The passes of Draw: the live-piece count into the query (false when the query
  // cannot run), the effect picture made valid, the piece table, the tile bins, and the
  // pieces drawn over the effect picture.
  bool CountLivePieces(const ScreenQuad& quad, int set);
  // Whether the count's answer is there without waiting for it.
  bool CountIsIn() const;
  // Takes in a count that is in (or, with kAlwaysIn, waits for it): a long stretch of
  // counts without a live piece is said once.
  void NoteLiveCount(float dt);
  void DrawValidPicture(const ScreenQuad& quad, bool sameSize, bool pictureValid);
  // The frame's step, the picture's aspect, the debris clock and the material's drawing
  // fields, as the piece table and the draw read them.
  void SetPieceUniforms(ShaderProgram& p, const DebrisMaterial& mat, float dt, float aspect) const;
  void MakePieceTable(const ScreenQuad& quad, const DebrisMaterial& mat, float dt, float aspect,
                      int viewWidth, int viewHeight);
  void MakeBins(const ScreenQuad& quad, float aspect, int viewWidth, int viewHeight);
  // Over the tiles that pieces reach, in the host's frame buffer and `viewport`.
  void DrawPieces(const ScreenQuad& quad, const DebrisMaterial& mat, float dt, float aspect,
                  bool sameSize, const GLint viewport[4]);
  // The bins for an output size, made outside a draw (to time the passes one by one).
  bool BinsReadyForBench(int viewWidth, int viewHeight) { return BinsReady(viewWidth, viewHeight); }

 private:
  GLuint EffectPictureSampler(bool sameSize) const;
  // Copies a valid picture of the output's size to the host's frame buffer; false when
  // that buffer cannot take a copy (it is multisampled), which leaves it untouched.
  bool CopyValidPicture() const;
  bool BuildPrograms();
  bool ProgramsReady() const;
  bool StateTargetsExist() const;
  bool CreateStateTargets();
  // Keeps the tile bins at the size the output needs; false when they cannot be made.
  bool BinsReady(int viewWidth, int viewHeight);
};
