// Creation, failure memory and release of the debris programs and targets.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "DebrisFixture.h"
#include "HostGLState.h"
#include "PixelChecks.h"

namespace {

// The draw's scratch at an output size: the piece table (96 x 7 float texels) and one
// 16-byte texel per tile of 16 x 16 pixels and kind (pieces, floor shadows).
size_t DrawBytes(int width, int height) {
  // Adding 15 before the division rounds up, so a partly covered tile still counts. An output of
  // 64 x 48 gives 4 x 3 tiles, and 10752 bytes of table plus 2 * 12 * 16 = 384 bytes of tiles make
  // 11136.
  const size_t tilesX = size_t(width + 15) / 16;
  const size_t tilesY = size_t(height + 15) / 16;
  return 96 * 7 * 16 + 2 * tilesX * tilesY * 16;
}

using debristest::BasicDebrisTest;
using debristest::Body;
using debristest::DebrisTest;

// Reads through the GL_TEXTURE_2D binding of the active unit and leaves that binding at 0, not at
// what it was. Call it outside a span between two HostGLState captures, or the comparison would
// see the lost binding.
GLint TextureLevelParameter(GLuint texture, GLenum name) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

// Minus zero passes because it compares equal to zero, while a NaN compares unequal and fails. An
// empty vector also passes, so the result means something only when the readback returned texels.
bool AllZero(const std::vector<float>& values) {
  for (float v : values)
    if (v != 0.0f) return false;
  return true;
}

bool AllZero(const std::vector<uint8_t>& values) {
  for (uint8_t v : values)
    if (v != 0) return false;
  return true;
}

// One system goes through all the cases with no release in between, so anything a rejected size
// left behind would also show in the cases after it.
TEST_F(DebrisTest, NonPositiveSizesFailBeforeAnythingIsBuilt) {
  struct Case {
    int width;
    int height;
  };
  // Zero and negative values appear on each axis alone, next to a usable value on the other, so a
  // check of just one axis fails here. INT_MIN is included because negating it or subtracting from
  // it overflows an int.
  for (const Case& c : {Case{0, 48}, Case{64, 0}, Case{0, 0}, Case{-1, 48}, Case{64, -3},
                        Case{INT_MIN, 5}, Case{5, INT_MIN}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_FALSE(debris.EnsureDebris(c.width, c.height));
    EXPECT_FALSE(debris.simProgram.Ready());
    EXPECT_FALSE(debris.Ready());
    EXPECT_EQ(debris.SourceTarget(), nullptr);
    EXPECT_EQ(debris.Width(), 0);
    EXPECT_EQ(debris.Height(), 0);
    // A bad size must not count as a failed build. A set flag makes later calls give up until
    // Release, so one early call with an empty viewport would otherwise switch the effect off.
    EXPECT_FALSE(debris.programsFailed);
  }
}

// The odd viewport is set before the first capture, so creating targets of other sizes without
// putting the viewport back would show up in the comparison.
TEST_F(DebrisTest, FirstEnsureCreatesClearedStateAndKeepsTheHostsState) {
  output->Bind();
  glViewport(3, 5, 40, 30);
  const noxtest::HostGLState before = noxtest::HostGLState::Capture();
  ASSERT_TRUE(AsEntryCall([&] { return debris.EnsureDebris(kWidth, kHeight); }));
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));

  EXPECT_TRUE(debris.Ready());
  EXPECT_EQ(debris.Width(), kWidth);
  EXPECT_EQ(debris.Height(), kHeight);
  ASSERT_NE(debris.SourceTarget(), nullptr);
  EXPECT_EQ(debris.SourceTarget()->Width(), uint32_t(kWidth));
  EXPECT_EQ(debris.SourceTarget()->Height(), uint32_t(kHeight));
  EXPECT_EQ(debris.SourceTarget()->InternalFormat(), GLenum(GL_RGBA8));

  // Both sets are checked because the simulation swaps between them every frame, which makes each
  // of them the previous state sooner or later.
  for (int set = 0; set < 2; ++set) {
    for (int s = 0; s < DebrisSystem::kStages; ++s) {
      SCOPED_TRACE("set " + std::to_string(set) + " stage " + std::to_string(s));
      const RenderTarget& t = debris.stage[set][s];
      ASSERT_TRUE(t.Created());
      EXPECT_EQ(TextureLevelParameter(t.TextureId(), GL_TEXTURE_WIDTH), 96);
      EXPECT_EQ(TextureLevelParameter(t.TextureId(), GL_TEXTURE_HEIGHT), 1);
      EXPECT_EQ(TextureLevelParameter(t.TextureId(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA32F);
      // All zero is the dead state, since a piece with life 0 is not alive. Leftover texture
      // memory here would be read as pieces on the first frame.
      EXPECT_TRUE(AllZero(noxtest::ReadTextureRGBA32F(t.TextureId(), 96, 1)));
    }
    SCOPED_TRACE("atlas " + std::to_string(set));
    const RenderTarget& a = debris.atlas[set];
    ASSERT_TRUE(a.Created());
    EXPECT_EQ(TextureLevelParameter(a.TextureId(), GL_TEXTURE_WIDTH), 384);
    EXPECT_EQ(TextureLevelParameter(a.TextureId(), GL_TEXTURE_HEIGHT), 256);
    EXPECT_EQ(TextureLevelParameter(a.TextureId(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_TRUE(AllZero(noxtest::ReadTextureRGBA8(a.TextureId(), 384, 256)));
  }
  // Set 0 is created first.
  EXPECT_LT(debris.stage[0][0].TextureId(), debris.stage[1][0].TextureId());
  // The check takes a lower texture name to mean an earlier creation, for the stages and for the
  // atlases alike.
  EXPECT_LT(debris.atlas[0].TextureId(), debris.atlas[1].TextureId());
}

// Piece state does not depend on the output size, so a resize must keep the flying pieces, and
// only the source target follows the new size.
TEST_F(DebrisTest, OutputSizeChangeMovesOnlyTheSourceTarget) {
  ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
  // Texture names are kept to detect a rebuild: a stage or atlas that was deleted and created anew
  // could lose its contents even though its size still matched.
  const GLuint stageTexture = debris.stage[1][3].TextureId();
  const GLuint atlasTexture = debris.atlas[1].TextureId();
  debris.currentSet = 1;
  // A fresh system counts from 0, so 17 would not survive a resize that resets the bookkeeping.
  debris.frameCounter = 17;
  ASSERT_TRUE(debris.EnsureDebris(32, 20));
  EXPECT_EQ(debris.Width(), 32);
  EXPECT_EQ(debris.Height(), 20);
  ASSERT_NE(debris.SourceTarget(), nullptr);
  EXPECT_EQ(debris.SourceTarget()->Width(), 32u);
  EXPECT_EQ(debris.SourceTarget()->Height(), 20u);
  EXPECT_EQ(debris.stage[1][3].TextureId(), stageTexture);
  EXPECT_EQ(debris.atlas[1].TextureId(), atlasTexture);
  EXPECT_EQ(debris.currentSet, 1);
  EXPECT_EQ(debris.frameCounter, 17);
}

// Builds whatever the base builds, except that one chosen program gets a text no
// compiler accepts; every request is recorded so the build order can be checked.
class ScriptedBuildDebris : public DebrisSystem {
 public:
  // The enumerators before kNone stand in build order. kNone matches no program, so with it every
  // text comes from the base class.
  enum Which { kSim, kTable, kAtlas, kBins, kDraw, kValid, kLive, kNone };
  Which failing = kNone;
  // Mutable because FragmentSource is const and still has to record each request.
  mutable std::vector<Which> requested;

 protected:
  // Translates the base's program value to Which, taking whatever is not one of the six named
  // values as kLive. The request is recorded before the failing check, so the program that fails
  // is the last entry of the list.
  const char* FragmentSource(Program program) const override {
    const Which which = program == Program::kSimulation ? kSim
                        : program == Program::kTable    ? kTable
                        : program == Program::kAtlas    ? kAtlas
                        : program == Program::kBins     ? kBins
                        : program == Program::kDraw     ? kDraw
                        : program == Program::kValid    ? kValid
                                                        : kLive;
    requested.push_back(which);
    if (which == failing) return "#version 410 core\nthis is not GLSL\n";
    return DebrisSystem::FragmentSource(program);
  }
};

using DebrisBuildTest = BasicDebrisTest<ScriptedBuildDebris>;

// Each case goes through the same cycle: a build that fails, two calls that must not try again, a
// release, a full build that succeeds, and a last release.
TEST_F(DebrisBuildTest, AFailedBuildIsRememberedUntilRelease) {
  using Which = ScriptedBuildDebris::Which;
  // The expected list is the build order cut off after the failing program, because the build
  // stops at the first failure. With kAtlas failing it is simulation, table, atlas, and the bins
  // are never asked for.
  struct Case {
    const char* name;
    Which failing;
    std::vector<Which> requested;
  };
  const Case cases[] = {
      {"simulation fails", Which::kSim, {Which::kSim}},
      {"piece table fails", Which::kTable, {Which::kSim, Which::kTable}},
      {"atlas fails", Which::kAtlas, {Which::kSim, Which::kTable, Which::kAtlas}},
      {"bins fail", Which::kBins, {Which::kSim, Which::kTable, Which::kAtlas, Which::kBins}},
      {"draw fails",
       Which::kDraw,
       {Which::kSim, Which::kTable, Which::kAtlas, Which::kBins, Which::kDraw}},
      {"valid picture fails",
       Which::kValid,
       {Which::kSim, Which::kTable, Which::kAtlas, Which::kBins, Which::kDraw, Which::kValid}},
      {"live count fails",
       Which::kLive,
       {Which::kSim, Which::kTable, Which::kAtlas, Which::kBins, Which::kDraw, Which::kValid,
        Which::kLive}},
  };
  const std::vector<Which> everyProgram = {Which::kSim,  Which::kTable, Which::kAtlas, Which::kBins,
                                           Which::kDraw, Which::kValid, Which::kLive};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    output->Bind();
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    debris.failing = c.failing;
    debris.requested.clear();
    EXPECT_FALSE(debris.EnsureDebris(kWidth, kHeight));
    EXPECT_EQ(debris.requested, c.requested)
        << "built in the order simulation, piece table, atlas, bins, draw, valid picture, live "
           "count";
    EXPECT_TRUE(debris.programsFailed);
    // Programs requested before the failing one must not stay behind either. When the draw program
    // fails, the four ahead of it also have to read as not ready, so a half-built system cannot be
    // used.
    EXPECT_FALSE(debris.simProgram.Ready());
    EXPECT_FALSE(debris.tableProgram.Ready());
    EXPECT_FALSE(debris.atlasProgram.Ready());
    EXPECT_FALSE(debris.binProgram.Ready());
    EXPECT_FALSE(debris.drawPrograms.Ready());
    EXPECT_FALSE(debris.validProgram.Ready());
    EXPECT_FALSE(debris.liveProgram.Ready());
    EXPECT_EQ(debris.SourceTarget(), nullptr);
    EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));

    // Nothing is retried, even once the text would compile.
    debris.failing = Which::kNone;
    debris.requested.clear();
    EXPECT_FALSE(debris.EnsureDebris(kWidth, kHeight));
    EXPECT_FALSE(debris.EnsureDebris(kWidth, kHeight));
    // An empty list shows that the remembered failure is answered before any shader text is
    // fetched, so a broken driver does not cost a compile on every frame.
    EXPECT_TRUE(debris.requested.empty());

    debris.Release();
    EXPECT_FALSE(debris.programsFailed);
    EXPECT_TRUE(debris.EnsureDebris(kWidth, kHeight));
    // All seven requests in order prove that the release forgot the earlier programs as well as
    // the failure flag.
    EXPECT_EQ(debris.requested, everyProgram);
    EXPECT_TRUE(debris.Ready());
    // The next case needs a system with nothing built, or its failing text would not be asked for
    // from the start of the order.
    debris.Release();
  }
}

// Live pieces and drawn frames come first, so that every kind of resource exists before the
// release and its absence afterwards proves something.
TEST_F(DebrisTest, ReleaseDropsEverythingAndTheNextEnsureStartsWithEveryPieceDead) {
  ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
  field = debristest::MakeBodyField(Body{});
  phys = debristest::MakeConstantTexture(0.3f, 0.0f, 0.0f, 0.0f);
  debristest::FillSource(debris, 120, 80, 40, 255);
  Frame(Inputs(debristest::kFragment));
  Frame(Inputs(debristest::kFragment));
  ASSERT_GT(debristest::CountAlive(debristest::ReadPieces(debris)), 0)
      << "the scene must have live pieces before the release";
  EXPECT_EQ(debris.drawPrograms.BuiltShapes(), 1) << "only the shape drawn has its program";
  EXPECT_EQ(debris.DrawMemoryBytes(), DrawBytes(kWidth, kHeight))
      << "the piece table and one 16-byte texel per tile and kind";
  // These three are plain bookkeeping that a release keeps, unlike the GL objects. They are saved
  // here to be compared afterwards.
  const int set = debris.currentSet;
  const int counter = debris.frameCounter;
  const float clock = debris.ptime;

  // The pool may hold targets of other users, so the test compares against the count just before
  // the release and not against a fixed number.
  const size_t pooled = PooledTargetCount();
  debris.Release();
  EXPECT_EQ(PooledTargetCount(), pooled - 1) << "the only user of the source target let go";
  EXPECT_FALSE(debris.Ready());
  EXPECT_FALSE(debris.simProgram.Ready());
  EXPECT_FALSE(debris.tableProgram.Ready());
  EXPECT_FALSE(debris.atlasProgram.Ready());
  EXPECT_FALSE(debris.binProgram.Ready());
  EXPECT_FALSE(debris.drawPrograms.Ready());
  EXPECT_EQ(debris.drawPrograms.BuiltShapes(), 0) << "the shape variants go with the rest";
  EXPECT_FALSE(debris.validProgram.Ready());
  EXPECT_FALSE(debris.liveProgram.Ready());
  EXPECT_EQ(debris.bins, nullptr) << "the bins follow the output and go too";
  EXPECT_EQ(debris.DrawMemoryBytes(), 0u);
  EXPECT_FALSE(debris.liveTarget.Created());
  EXPECT_EQ(debris.liveQuery, 0u);
  EXPECT_EQ(debris.SourceTarget(), nullptr);
  for (const auto& stages : debris.stage)
    for (const RenderTarget& t : stages) EXPECT_FALSE(t.Created());
  EXPECT_FALSE(debris.atlas[0].Created());
  EXPECT_FALSE(debris.atlas[1].Created());
  EXPECT_EQ(debris.Width(), 0);
  EXPECT_EQ(debris.Height(), 0);
  EXPECT_EQ(debris.currentSet, set);
  EXPECT_EQ(debris.frameCounter, counter);
  // Exact comparison of floats is right here, because the clock must be left untouched and not
  // computed again.
  EXPECT_EQ(debris.ptime, clock);

  // A second release in a row finds nothing to do.
  debris.Release();
  // If the second release gave up its share of the pooled target once more, the count would fall
  // to pooled - 2.
  EXPECT_EQ(PooledTargetCount(), pooled - 1);

  // No frame is rendered after this call, so the zeros read below come from the creation itself.
  // New texture storage has undefined contents until something clears it.
  ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
  EXPECT_EQ(debristest::CountAlive(debristest::ReadPieces(debris)), 0);
  for (const auto& stages : debris.stage)
    for (const RenderTarget& t : stages)
      EXPECT_TRUE(AllZero(noxtest::ReadTextureRGBA32F(t.TextureId(), 96, 1)));
  EXPECT_TRUE(AllZero(noxtest::ReadTextureRGBA8(debris.CurrentAtlas().TextureId(), 384, 256)));
}

// Four different channel values in the cleared output make any draw or clear by the plug-in
// visible in the byte comparison. The counter and clock must stay at 0 too, since a skipped frame
// is not a simulated one.
TEST_F(DebrisTest, RenderingBeforeEnsureDoesNothing) {
  output->Clear(0.25f, 0.5f, 0.75f, 1.0f);
  const std::vector<uint8_t> cleared = output->ReadRGBA8();
  output->Bind();
  const noxtest::HostGLState before = noxtest::HostGLState::Capture();
  AsEntryCall([&] { debris.RenderDebris(quad, Inputs(debristest::kSolid)); });
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
  EXPECT_EQ(debris.frameCounter, 0);
  EXPECT_EQ(debris.ptime, 0.0f);
  EXPECT_EQ(output->ReadRGBA8(), cleared);
}

// The tile bins carry nothing between draws, so the systems of one context and output
// size share one set; each draw must still see only its own pieces.
TEST_F(DebrisTest, SystemsOfOneContextAndSizeShareTheBinsAndDrawOnlyTheirOwnPieces) {
  using debristest::Piece;
  using debristest::Pieces;
  DebrisSystem other;
  ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
  ASSERT_TRUE(other.EnsureDebris(kWidth, kHeight));
  // Taken after both systems have their resources. The count later rises by exactly one, so the
  // bins come into being with the first draw and not in EnsureDebris.
  const size_t before = SharedDebrisBinsCount();
  // Pieces in front of the picture, on the left for one system and the right for the
  // other, with opaque tiles.
  auto scene = [](float x) {
    // Value initialisation leaves every other slot at life 0, so just the four pieces set below
    // are drawn, at heights 0.25, 0.40, 0.55 and 0.70.
    Pieces pieces{};
    for (int i = 0; i < 4; ++i) {
      Piece& p = pieces[size_t(i)];
      p.x = x;
      p.y = 0.25f + 0.15f * float(i);
      p.z = -0.3f;
      p.size = 0.08f;
      p.life = 0.9f;
      p.lifeScale = 1.0f;
    }
    return pieces;
  };
  // Writes again everything a frame depends on, so that two calls with the same scene can be
  // compared byte for byte.
  auto draw = [&](DebrisSystem& system, const Pieces& pieces) {
    debristest::FillSource(system, 30, 60, 90, 160);
    debristest::WritePieces(system, pieces);
    // Both atlases get the same tile colour because a frame swaps the sets, and the picture must
    // not depend on which one is current.
    for (const RenderTarget& atlas : system.atlas) {
      glBindFramebuffer(GL_FRAMEBUFFER, atlas.FramebufferId());
      const GLfloat tile[4] = {0.8f, 0.5f, 0.2f, 1.0f};
      glClearBufferfv(GL_COLOR, 0, tile);
    }
    // A frame advances clock and counter, so without pinning them the first and third draw would
    // differ for reasons that have nothing to do with the bins.
    system.ptime = 2.0f;
    system.frameCounter = 9;
    output->Clear(0.0f, 0.0f, 0.0f, 0.0f);
    // The atlas clears above left another framebuffer bound, so the output has to be bound again
    // before the draw.
    output->Bind();
    // Amount 0 stops spawning, which leaves the scripted pieces as the only ones in the picture.
    AsEntryCall([&] { system.RenderDebris(quad, Inputs(debristest::kFragment, 0.0f)); });
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return output->ReadRGBA8();
  };
  const std::vector<uint8_t> first = draw(debris, scene(0.25f));
  const std::vector<uint8_t> others = draw(other, scene(0.75f));
  // Runs after the other system has filled the shared bins, so any entry not cleared between draws
  // would appear here and be missing from the first picture.
  const std::vector<uint8_t> again = draw(debris, scene(0.25f));
  ASSERT_NE(debris.bins, nullptr);
  EXPECT_EQ(debris.bins, other.bins) << "one set for one context and size";
  EXPECT_EQ(SharedDebrisBinsCount(), before + 1);
  EXPECT_EQ(noxtest::MaxChannelDifference(first, again), 0)
      << "the other system's pieces showed through";
  EXPECT_GT(noxtest::MaxChannelDifference(first, others), 8) << "the scenes must differ";

  // Another output size gets its own set; each set goes with its last user.
  std::string error;
  // The width is odd and therefore never a multiple of 16, which makes the byte count below depend
  // on rounding the tiles up.
  auto larger = hostkit::OutputTarget::Create(kWidth * 2 + 5, kHeight, &error);
  ASSERT_TRUE(larger) << error;
  larger->Bind();
  // EnsureDebris is not called again for the larger output, so the new set comes from the draw
  // itself.
  AsEntryCall([&] { other.RenderDebris(quad, Inputs(debristest::kFragment, 0.0f)); });
  EXPECT_NE(debris.bins, other.bins);
  EXPECT_EQ(SharedDebrisBinsCount(), before + 2);
  EXPECT_EQ(other.DrawMemoryBytes(), DrawBytes(kWidth * 2 + 5, kHeight));
  EXPECT_EQ(debris.DrawMemoryBytes(), DrawBytes(kWidth, kHeight));
  // The larger set has this system as its only user and goes at once. The smaller one stays until
  // the other system lets go of it below.
  other.Release();
  EXPECT_EQ(other.DrawMemoryBytes(), 0u);
  EXPECT_EQ(SharedDebrisBinsCount(), before + 1);
  debris.Release();
  EXPECT_EQ(SharedDebrisBinsCount(), before);
}

}  // namespace
