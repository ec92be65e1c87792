// Debris late in a show, with the debris clock and frame counter put late instead of
// waited for: "Digital" pieces keep flickering at their rate and share, and spawning
// keeps spreading its birth points over the outline, however far the clock and the
// counter have run. Hashes fed with large arguments lose their fraction bits in float
// and collapse to a few values; these cases catch that.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DebrisFixture.h"
#include "debris/DebrisSystem.h"

namespace {

using debristest::Piece;
using debristest::Pieces;

constexpr float kDt = 1.0f / 60.0f;

TEST(DebrisSeedTest, StaysSmallAndRepeatsWithThePeriod) {
  std::set<float> seen;
  for (int n = 0; n < 9973; ++n) {
    const float seed = DebrisSeed(n);
    ASSERT_GE(seed, 1.0f) << n;
    ASSERT_LT(seed, 17.0f) << n;
    ASSERT_EQ(seed, DebrisSeed(n + 9973)) << n;
    seen.insert(seed);
  }
  EXPECT_EQ(seen.size(), 9973u) << "every counter of a period has its own seed";
  EXPECT_GT(std::fabs(DebrisSeed(101) - DebrisSeed(100)), 1.0f) << "neighbours land far apart";
}

// ---- Digital flicker at late debris clocks.

struct FlickerCase {
  const char* name;
  float ptime;  // debris clock at the first sample
};

class DigitalFlickerTest : public debristest::DebrisTest,
                           public ::testing::WithParamInterface<FlickerCase> {
 protected:
  static constexpr int kW = 128;
  static constexpr int kH = 96;
  static constexpr float kZ = -0.1f;  // in front of the picture
  static constexpr float kSize = 0.02f;

  void SetUp() override {
    debristest::DebrisTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    big_ = hostkit::OutputTarget::Create(kW, kH, &error);
    ASSERT_TRUE(big_) << error;
    ASSERT_TRUE(debris.EnsureDebris(kW, kH));
    debristest::FillSource(debris, 0, 0, 0, 0);
    // Opaque white tiles, so every piece that is drawn shows.
    const std::vector<uint8_t> white(
        size_t(DebrisSystem::kAtlasWidth) * DebrisSystem::kAtlasHeight * 4, 255);
    for (const RenderTarget& atlas : debris.atlas) {
      glBindTexture(GL_TEXTURE_2D, atlas.TextureId());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, DebrisSystem::kAtlasWidth, DebrisSystem::kAtlasHeight,
                      GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Twelve by eight still pieces that live for ages and stay where they are.
    Pieces pieces{};
    for (int i = 0; i < DebrisSystem::kPieces; ++i) {
      Piece& p = pieces[size_t(i)];
      p.x = (float(i % 12) + 0.5f) / 12.0f;
      p.y = 0.15f + float(i / 12) * 0.1f;
      p.life = 1.0f;
      p.lifeScale = 1.0e6f;
      p.size = kSize;
      p.seed = float(i) * 1.01f;
      p.z = kZ;
    }
    debristest::WritePieces(debris, pieces);
    pieces_ = pieces;
  }
  void TearDown() override {
    big_.reset();
    debristest::DebrisTest::TearDown();
  }

  // Draws one frame with the debris clock at `ptime` and tells, per piece, whether it
  // shows at the centre of the grid square it snaps to.
  std::vector<bool> Shown(float ptime) {
    debris.ptime = ptime - kDt;
    Frame(Inputs(debristest::kDigital), big_.get());
    const std::vector<uint8_t> out = big_->ReadRGBA8();
    const float aspect = float(kW) / float(kH);
    const float persp = 2.0f / std::max(2.0f + kZ, 0.35f);
    const float q = std::max(kSize * persp, 0.004f);
    std::vector<bool> shown;
    for (const Piece& p : pieces_) {
      const float cx = aspect * 0.5f + (p.x * aspect - aspect * 0.5f) * persp;
      const float cy = 0.5f + (p.y - 0.5f) * persp;
      const float sx = (std::floor(cx / q) + 0.5f) * q / aspect * float(kW);
      const float sy = (std::floor(cy / q) + 0.5f) * q * float(kH);
      int alpha = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = std::clamp(int(sx) + dx, 0, kW - 1);
          const int y = std::clamp(int(sy) + dy, 0, kH - 1);
          alpha = std::max(alpha, int(out[(size_t(y) * kW + size_t(x)) * 4 + 3]));
        }
      }
      shown.push_back(alpha > 128);
    }
    return shown;
  }

  std::unique_ptr<hostkit::OutputTarget> big_;
  Pieces pieces_{};
};

TEST_P(DigitalFlickerTest, KeepsItsRateAndShare) {
  const FlickerCase c = GetParam();
  constexpr int kSlots = 45;  // three seconds of flicker, sampled in the middle of each slot
  int off = 0;
  int changes = 0;
  std::vector<bool> previous;
  for (int k = 0; k < kSlots; ++k) {
    const std::vector<bool> shown = Shown(c.ptime + (float(k) + 0.5f) / 15.0f);
    for (size_t i = 0; i < shown.size(); ++i) {
      off += shown[i] ? 0 : 1;
      if (!previous.empty() && shown[i] != previous[i]) ++changes;
    }
    previous = shown;
  }
  const double offShare = double(off) / double(kSlots * DebrisSystem::kPieces);
  const double perSecond =
      double(changes) / (double(DebrisSystem::kPieces) * double(kSlots - 1) / 15.0);
  // Off 18 % of the slots, each slot decided afresh: 15 * 2 * 0.18 * 0.82 = 4.4 changes
  // a second per piece.
  EXPECT_GT(offShare, 0.12) << "off share";
  EXPECT_LT(offShare, 0.25) << "off share";
  EXPECT_GT(perSecond, 3.0) << "on/off changes per second and piece";
  EXPECT_LT(perSecond, 6.0) << "on/off changes per second and piece";
}

INSTANTIATE_TEST_SUITE_P(DebrisClock, DigitalFlickerTest,
                         ::testing::Values(FlickerCase{"Early", 10.0f},
                                           FlickerCase{"After1300s", 1300.0f},
                                           FlickerCase{"After2000s", 2000.0f},
                                           FlickerCase{"NearTheWrap", 4000.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Spawning at late frame counters.

struct SpawnCase {
  const char* name;
  int counter;  // debris frame counter of the first frame
};

class LateSpawnTest : public debristest::DebrisTest,
                      public ::testing::WithParamInterface<SpawnCase> {};

// Every frame starts with all 96 slots dead on a moving body, so each slot tries to be
// born in every frame: over 60 frames each slot must be born many times, and every
// birth at a point of its own.
TEST_P(LateSpawnTest, BirthPointsStaySpreadAndNoSlotStarves) {
  const SpawnCase c = GetParam();
  ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
  debristest::Body body;
  field = debristest::MakeBodyField(body);
  phys = debristest::MakeConstantTexture(0.3f, 0.0f, 0.0f, 0.0f);
  motion = debristest::MakeConstantTexture(1.0f, 0.0f, 0.0f, 0.0f);
  debristest::FillSource(debris, 200, 120, 60, 255);

  constexpr int kFrames = 60;
  std::vector<std::set<std::pair<int, int>>> points(DebrisSystem::kPieces);
  std::vector<int> births(DebrisSystem::kPieces, 0);
  for (int f = 0; f < kFrames; ++f) {
    debristest::WritePieces(debris, Pieces{});
    debris.frameCounter = c.counter + f - 1;
    Frame(Inputs(debristest::kDigital, 0.35f));
    const Pieces pieces = debristest::ReadPieces(debris);
    for (int i = 0; i < DebrisSystem::kPieces; ++i) {
      const Piece& p = pieces[size_t(i)];
      if (p.spawned < 0.5f) continue;
      ++births[size_t(i)];
      points[size_t(i)].insert({int(std::lround(p.x * 1.0e5f)), int(std::lround(p.y * 1.0e5f))});
    }
  }
  int total = 0;
  int distinct = 0;
  int starved = 0;
  for (int i = 0; i < DebrisSystem::kPieces; ++i) {
    total += births[size_t(i)];
    distinct += int(points[size_t(i)].size());
    if (births[size_t(i)] == 0) ++starved;
  }
  // Spawn gate 0.35 * 0.6 * 1.2 = 0.252 per slot and frame, nearly every slot finding a
  // candidate on the outline: about 15 births per slot.
  const double perSlot = double(total) / DebrisSystem::kPieces;
  EXPECT_EQ(starved, 0) << "slots never born";
  EXPECT_GT(perSlot, 10.0) << "births per slot";
  EXPECT_LT(perSlot, 20.0) << "births per slot";
  EXPECT_GE(double(distinct), 0.95 * double(total)) << "distinct birth points of " << total;
}

INSTANTIATE_TEST_SUITE_P(FrameCounter, LateSpawnTest,
                         ::testing::Values(SpawnCase{"Early", 100}, SpawnCase{"At4000", 4000},
                                           SpawnCase{"At9000", 9000},
                                           SpawnCase{"EndOfPeriod", 9940}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
