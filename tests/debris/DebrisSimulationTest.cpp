// The debris simulation over scripted scenes: hand-made field, body-velocity, motion
// and effect pictures, and scripted piece states read back from the stage textures.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "DebrisFixture.h"
#include "HostGLState.h"
#include "debris/DebrisMaterials.h"

namespace {

using debristest::Body;
using debristest::CountAlive;
using debristest::DebrisTest;
using debristest::Piece;
using debristest::Pieces;
using debristest::ReadPieces;

// The step the expectations below assume for frames that set no dt of their own. It is also the
// step the clock must take when dt is not a number.
constexpr float kDt = 1.0f / 60.0f;
// Half-width of the band around the outline where candidates qualify, plus the error of
// sampling the ramps through a filtered texture.
constexpr float kSpawnBand = 0.065f + 0.01f;

// Scene builds every input picture from one body, and the tests measure distances against the same
// body, so that picture and expectation cannot drift apart.
class DebrisSimulationTest : public DebrisTest {
 protected:
  // Builds the resources and lays out a body of `body` with the given body velocity,
  // motion history and effect-picture opacity.
  void Scene(float bodyVx, float motionValue, uint8_t pictureAlpha) {
    // A fatal assertion returns from this helper only and not from the test, which is why callers
    // check HasFatalFailure after Scene.
    ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
    field = debristest::MakeBodyField(body);
    phys = debristest::MakeConstantTexture(bodyVx, 0.0f, 0.0f, 0.0f);
    motion = debristest::MakeConstantTexture(motionValue, 0.0f, 0.0f, 0.0f);
    // The effect picture is premultiplied, so the colours shrink with the alpha. An alpha of 140
    // gives a = 0.549 and the colour 109, 65, 32.
    const float a = pictureAlpha / 255.0f;
    debristest::FillSource(debris, uint8_t(200 * a), uint8_t(120 * a), uint8_t(60 * a),
                           pictureAlpha);
  }

  // A test that wants another body must assign it before calling Scene, because the field texture
  // is made from it there.
  Body body;
};

// Setting currentSet by hand brings each set in turn to the readback, since the first frame could
// start from either.
TEST_F(DebrisSimulationTest, FreshStateHasEveryPieceDead) {
  ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
  for (int set = 0; set < 2; ++set) {
    debris.currentSet = set;
    const Pieces pieces = ReadPieces(debris);
    for (int i = 0; i < DebrisSystem::kPieces; ++i) {
      SCOPED_TRACE("set " + std::to_string(set) + " piece " + std::to_string(i));
      EXPECT_EQ(pieces[size_t(i)].life, 0.0f);
      EXPECT_EQ(pieces[size_t(i)].lifeScale, 0.0f) << "a zero life scale is read as 1";
    }
  }
}

// Spawning: which scenes break pieces off the outline, and where they are born.
TEST_F(DebrisSimulationTest, SpawningFollowsMovementOutlineAndPicture) {
  // kNothing means no birth in any frame. The other two both require births on the outline, and
  // kDripsOnly also checks the fixed starting velocity and the position of drips.
  enum Expect { kNothing, kOnOutline, kDripsOnly };
  struct Case {
    const char* name;
    int row;
    float bodyVx;  // uv per second; spawning needs 1.6 * speed in aspect space >= 0.15
    float motion;
    uint8_t alpha;
    float amount;
    bool useMotion;
    Expect expect;
  };
  // 0.3 uv/s gives 0.48 * 4/3 = 0.64 in aspect space; 0.05 gives 0.107, below 0.15.
  const Case cases[] = {
      {"still body, Fragment", debristest::kFragment, 0.0f, 1.0f, 255, 1.0f, true, kNothing},
      {"still body, Solid", debristest::kSolid, 0.0f, 1.0f, 255, 1.0f, true, kNothing},
      {"slow body, Sand Dust", debristest::kSandDust, 0.05f, 1.0f, 255, 1.0f, true, kNothing},
      {"still body, Water", debristest::kWater, 0.0f, 1.0f, 255, 1.0f, true, kDripsOnly},
      {"still body, Viscous", debristest::kViscous, 0.0f, 1.0f, 255, 1.0f, true, kDripsOnly},
      {"moving body, Fragment", debristest::kFragment, 0.3f, 1.0f, 255, 1.0f, true, kOnOutline},
      {"moving body, Water", debristest::kWater, 0.3f, 1.0f, 255, 1.0f, true, kOnOutline},
      {"moving body, Digital", debristest::kDigital, 0.3f, 1.0f, 255, 1.0f, true, kOnOutline},
      {"moving body without motion field", debristest::kFragment, 0.3f, 0.0f, 255, 1.0f, false,
       kOnOutline},
      {"moving body, no picture", debristest::kFragment, 0.3f, 1.0f, 0, 1.0f, true, kNothing},
      {"moving body, picture below 0.6", debristest::kFragment, 0.3f, 1.0f, 140, 1.0f, true,
       kNothing},
      {"moving body, no recent motion", debristest::kFragment, 0.3f, 0.2f, 255, 1.0f, true,
       kNothing},
      {"moving body, amount 0", debristest::kFragment, 0.3f, 1.0f, 255, 0.0f, true, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene(c.bodyVx, c.motion, c.alpha);
    // Ends the test if Scene failed, because the frames below would otherwise run without
    // resources.
    if (HasFatalFailure()) return;
    DebrisSystem::Inputs in = Inputs(c.row, c.amount);
    in.useMotion = c.useMotion;
    // Without the motion field its texture is taken away as well, so births in this case show that
    // the simulation manages without it.
    if (!c.useMotion) in.motionTex = 0;

    // The system was released after the previous case, so this first state has every piece dead
    // and every later birth can be traced to its frame.
    Pieces previous = ReadPieces(debris);
    int born = 0;
    for (int frame = 0; frame < 3; ++frame) {
      Frame(in);
      const Pieces now = ReadPieces(debris);
      EXPECT_LE(CountAlive(now), DebrisSystem::kPieces);
      for (int i = 0; i < DebrisSystem::kPieces; ++i) {
        const Piece& p = now[size_t(i)];
        // The mark is a flag stored in a float channel. Half way is used to sort the pieces, and
        // the exact value 1 is checked below.
        if (p.spawned < 0.5f) continue;
        ++born;
        SCOPED_TRACE("frame " + std::to_string(frame) + " piece " + std::to_string(i) + ": " +
                     p.Describe());
        // A birth may only use a slot that was dead one frame earlier, or a piece still in flight
        // would vanish from the picture.
        EXPECT_EQ(previous[size_t(i)].life, 0.0f) << "born in a slot that was alive";
        EXPECT_EQ(p.spawned, 1.0f);
        // Exactly 1 and not slightly less: a newborn does not age in the frame of its birth.
        EXPECT_EQ(p.life, 1.0f);
        EXPECT_EQ(p.z, 0.0f);
        // The distance from the centre equals the radius on the outline, so the difference is how
        // far off it the piece was born. Up to 0.075 is accepted on either side.
        const float d = body.Distance(p.x, p.y);
        EXPECT_LE(std::fabs(d - body.radius), kSpawnBand) << "born off the outline";
        const DebrisMaterial& m = kDebrisMaterials[c.row];
        // Sizes range from 0.4 times the material's minimum to twice its maximum. The factors
        // 0.999 and 1.001 allow for float rounding at the two ends.
        EXPECT_GE(p.size, m.mSizeMin * 0.4f * 0.999f);
        EXPECT_LE(p.size, m.mSizeMax * 2.0f * 1.001f);
        EXPECT_GE(p.lifeScale, 0.6f);
        EXPECT_LE(p.lifeScale, 1.4f);
        // A still body gives no momentum, so a drip starts with nothing but a slow fall. With y
        // pointing up, a negative quotient means a place below the centre.
        if (c.expect == kDripsOnly) {
          EXPECT_EQ(p.vx, 0.0f);
          EXPECT_EQ(p.vy, -0.05f);
          EXPECT_EQ(p.zv, 0.0f);
          EXPECT_LT((p.y - body.cy) / d, -0.5f) << "a drip hangs under a surface facing down";
        }
      }
      // A piece is marked as new only in the frame of its birth.
      for (int i = 0; i < DebrisSystem::kPieces; ++i) {
        // Only slots still alive are checked, because the mark has no meaning for a piece that is
        // dead.
        if (previous[size_t(i)].spawned > 0.5f && now[size_t(i)].Alive()) {
          EXPECT_EQ(now[size_t(i)].spawned, 0.0f) << "piece " << i;
        }
      }
      previous = now;
    }
    if (c.expect == kNothing) {
      EXPECT_EQ(born, 0);
      EXPECT_EQ(CountAlive(previous), 0);
    } else {
      EXPECT_GT(born, 0);
    }
    // Pieces live on across frames, so without the release the next case would start with those
    // born in this one.
    debris.Release();
  }
}

// The upper bound alone would also hold if nothing spawned. The lower bound of three quarters
// shows that the slots really were under pressure, and taking the maximum over four frames gives
// them time to fill.
TEST_F(DebrisSimulationTest, NeverMoreThanAllPiecesAliveUnderHeavySpawning) {
  Scene(0.3f, 1.0f, 255);
  // Sand Dust spawns at the highest rate: every dead slot tries every frame.
  int most = 0;
  for (int frame = 0; frame < 4; ++frame) {
    Frame(Inputs(debristest::kSandDust));
    const Pieces pieces = ReadPieces(debris);
    for (const Piece& p : pieces) EXPECT_TRUE(p.Finite()) << p.Describe();
    most = std::max(most, CountAlive(pieces));
  }
  EXPECT_LE(most, DebrisSystem::kPieces);
  EXPECT_GE(most, DebrisSystem::kPieces * 3 / 4) << "nearly every slot fills";
}

// Both ends of the range are tested on a fast body, so the difference between inherited momentum
// and the random kick is too large to be blurred by chance.
TEST_F(DebrisSimulationTest, InertiaScalesInheritedMomentumAndDepthVelocity) {
  struct Case {
    const char* name;
    float inertia;
  };
  for (const Case& c : {Case{"Inertia 0", 0.0f}, Case{"Inertia 1", 1.0f}}) {
    SCOPED_TRACE(c.name);
    // 1 uv/s to the right: Fragment pieces inherit 2 * 1.6 = 3.2 uv/s times 0.7..1.3.
    Scene(1.0f, 1.0f, 255);
    if (HasFatalFailure()) return;
    DebrisSystem::Inputs in = Inputs(debristest::kFragment);
    in.inertia = c.inertia;
    Frame(in);
    const Pieces pieces = ReadPieces(debris);
    int born = 0;
    int flying = 0;
    for (const Piece& p : pieces) {
      // Older pieces have already been moved by the simulation, so only newborns show the velocity
      // given at birth.
      if (p.spawned < 0.5f) continue;
      ++born;
      SCOPED_TRACE(p.Describe());
      // The kick is at most 0.105 / 0.632 = 0.166 per axis, which makes 0.235 along the diagonal,
      // just under the limit of 0.25.
      if (c.inertia == 0.0f) {
        // Only the random kick: at most 0.07 * 1.5 / sqrt(0.4) per axis.
        EXPECT_LE(std::hypot(p.vx, p.vy), 0.25f);
        EXPECT_EQ(p.zv, 0.0f);
      } else {
        // The least that is inherited is 3.2 * 0.7 = 2.24, and a kick against it takes off at most
        // 0.166, so 1.5 leaves a clear margin.
        EXPECT_GT(p.vx, 1.5f) << "the body's momentum is taken on";
        // Depth velocity is counted over all births and not demanded of each piece, since a piece
        // may also stay in the plane.
        if (p.zv != 0.0f) ++flying;
      }
    }
    EXPECT_GT(born, 0);
    if (c.inertia > 0.0f) {
      EXPECT_GT(flying, 0) << "some pieces fly in depth";
    }
    debris.Release();
  }
}

// Scripted pieces advanced by one frame with no spawning. The body is small and low so
// that only the pieces meant to touch it do.
struct Scripted {
  const char* name;
  Piece piece;
};

// The default life of 0.9 is old enough for contact with the body, and a life scale of 1 makes the
// loss per frame simply dt / mLife. The size of 0.02 also enters the floor height expected in the
// one-frame test, so change both together.
Piece At(float x, float y, float vx, float vy, float gravity, float life = 0.9f) {
  Piece p;
  p.x = x;
  p.y = y;
  p.vx = vx;
  p.vy = vy;
  p.life = life;
  p.gravity = gravity;
  p.size = 0.02f;
  p.lifeScale = 1.0f;
  return p;
}

// The values index the piece array directly. Add new slots before kSlotCount, because the test
// treats everything from there on as unscripted and expects it to stay dead.
enum Slot {
  kSlowLanding,
  kFastLanding,
  kLeftWall,
  kRightWall,
  kLifeRunsOut,
  kLeavesTop,
  kLeavesSideways,
  kFallsThroughBottom,
  kStill,
  kHitsBody,
  kTooYoungForBody,
  kBehindBody,
  kSlotCount
};

// Each piece starts so close to its event that a single step of 1/60 s decides it. Positions and
// speeds therefore belong to that step and to the body at (0.5, 0.3) with radius 0.1.
Pieces ScriptedPieces() {
  Pieces pieces{};
  // Already below the resting height of 0.04, so it lands in this very frame, and at 0.05 its
  // bounce stays under the settling limit.
  pieces[kSlowLanding] = At(0.3f, 0.02f, 0.0f, -0.05f, 1.0f);
  pieces[kFastLanding] = At(0.7f, 0.02f, 0.0f, -1.5f, 1.0f);
  // Starts just outside and moves a further 0.5 / 60 = 0.0083 outward, so it comes back only if
  // the wall acts.
  pieces[kLeftWall] = At(-0.005f, 0.6f, -0.5f, 0.0f, 0.0f);
  pieces[kRightWall] = At(1.005f, 0.6f, 0.5f, 0.0f, 0.0f);
  // One frame costs 0.0167 / mLife, which uses up 0.005 as long as the material's mLife is below
  // about 3.3.
  pieces[kLifeRunsOut] = At(0.5f, 0.7f, 0.0f, 0.0f, 0.0f, 0.005f);
  // At speed 1 a step covers 0.0167, so this piece gets to about 1.362. The next two reach about
  // 1.212 to the side and -0.212 below unless a wall or the floor catches them.
  pieces[kLeavesTop] = At(0.5f, 1.345f, 0.0f, 1.0f, 0.0f);
  pieces[kLeavesSideways] = At(1.195f, 0.8f, 1.0f, 0.0f, 0.0f);
  pieces[kFallsThroughBottom] = At(0.9f, -0.195f, 0.0f, -1.0f, 1.0f);
  pieces[kStill] = At(0.5f, 0.8f, 0.0f, 0.0f, 0.0f);
  // Inside the body near its top, moving down into it.
  pieces[kHitsBody] = At(0.5f, 0.38f, 0.0f, -0.5f, 0.0f, 0.5f);
  // Differs from kHitsBody in its life alone, so passing through can only be due to its age. The
  // next slot does the same for depth.
  pieces[kTooYoungForBody] = At(0.5f, 0.38f, 0.0f, -0.5f, 0.0f, 0.999f);
  pieces[kBehindBody] = At(0.5f, 0.38f, 0.0f, -0.5f, 0.0f, 0.5f);
  pieces[kBehindBody].z = 0.5f;
  return pieces;
}

TEST_F(DebrisSimulationTest, FloorWallsBodyAndDeathOverOneFrame) {
  struct Case {
    const char* name;
    int row;
    float collide;
    float ground;
    bool floor;
    bool walls;
    bool bodyCollision;
  };
  // Walls and body contact stay on at Ground 0.5 while the floor is already off. Collide 0
  // switches off all three, and Light has none of them even with both controls at 1.
  const Case cases[] = {
      {"Solid", debristest::kSolid, 1.0f, 1.0f, true, true, true},
      {"Fragment", debristest::kFragment, 1.0f, 1.0f, true, true, true},
      {"Solid, Ground 0.5", debristest::kSolid, 1.0f, 0.5f, false, true, true},
      {"Solid, Ground 0", debristest::kSolid, 1.0f, 0.0f, false, true, true},
      {"Solid, Collide 0", debristest::kSolid, 0.0f, 1.0f, false, false, false},
      {"Light", debristest::kLight, 1.0f, 1.0f, false, false, false},
  };
  // Must come before Scene and match the scripted positions: the body's top is at 0.4, so a piece
  // at 0.38 sits 0.02 inside it.
  body = Body{0.5f, 0.3f, 0.1f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene(0.0f, 1.0f, 255);
    if (HasFatalFailure()) return;
    const Pieces start = ScriptedPieces();
    debristest::WritePieces(debris, start);
    // Amount 0 keeps spawning out, so a slot whose piece dies stays dead and can be checked.
    DebrisSystem::Inputs in = Inputs(c.row, 0.0f);
    in.collide = c.collide;
    in.ground = c.ground;
    Frame(in);
    const Pieces end = ReadPieces(debris);
    for (int i = kSlotCount; i < DebrisSystem::kPieces; ++i)
      EXPECT_FALSE(end[size_t(i)].Alive()) << "nothing spawns at amount 0";
    for (int i = 0; i < kSlotCount; ++i) EXPECT_TRUE(end[size_t(i)].Finite()) << i;

    // The floor lies at 0.03 and a piece rests half its size above it, so 0.03 + 0.01 = 0.04.
    const float floorY = 0.03f + 0.02f * 0.5f;
    {
      const Piece& p = end[kSlowLanding];
      SCOPED_TRACE("slow landing: " + p.Describe());
      ASSERT_TRUE(p.Alive());
      if (c.floor) {
        EXPECT_NEAR(p.y, floorY, 1e-6f);
        EXPECT_EQ(p.vy, 0.0f) << "a bounce slower than 0.06 settles";
      } else {
        EXPECT_LT(p.y, 0.02f);
        EXPECT_LT(p.vy, 0.0f);
      }
    }
    {
      const Piece& p = end[kFastLanding];
      SCOPED_TRACE("fast landing: " + p.Describe());
      if (c.floor) {
        EXPECT_NEAR(p.y, floorY, 1e-6f);
        EXPECT_GT(p.vy, 0.06f) << "bounces";
        // The piece starts at 1.5, and the bound of 1.6 leaves 0.1 for the speed gravity adds
        // before the impact.
        EXPECT_LT(p.vy, 1.6f * kDebrisMaterials[c.row].mRest) << "restitution bounds the bounce";
      } else {
        EXPECT_LT(p.vy, -1.0f);
      }
    }
    {
      const Piece& left = end[kLeftWall];
      const Piece& right = end[kRightWall];
      SCOPED_TRACE("left " + left.Describe() + "; right " + right.Describe());
      // A wall puts the piece exactly on the picture's edge and turns its velocity inward, hence
      // the exact comparison.
      if (c.walls) {
        EXPECT_EQ(left.x, 0.0f);
        EXPECT_GT(left.vx, 0.0f);
        EXPECT_EQ(right.x, 1.0f);
        EXPECT_LT(right.vx, 0.0f);
      } else {
        EXPECT_LT(left.x, -0.005f);
        EXPECT_LT(left.vx, 0.0f);
        EXPECT_GT(right.x, 1.005f);
        EXPECT_GT(right.vx, 0.0f);
      }
    }
    EXPECT_EQ(end[kLifeRunsOut].life, 0.0f) << "life is stored clamped at 0";
    EXPECT_EQ(end[kLeavesTop].life, 0.0f) << end[kLeavesTop].Describe();
    // With walls the piece is set back to the edge before it can count as gone, so it survives
    // exactly when the walls are on. The floor does the same for the piece below.
    EXPECT_EQ(end[kLeavesSideways].Alive(), c.walls) << end[kLeavesSideways].Describe();
    EXPECT_EQ(end[kFallsThroughBottom].Alive(), c.floor) << end[kFallsThroughBottom].Describe();
    {
      const Piece& p = end[kStill];
      SCOPED_TRACE("still: " + p.Describe());
      EXPECT_FLOAT_EQ(p.x, 0.5f);
      EXPECT_FLOAT_EQ(p.y, 0.8f);
      const float lifeTime = kDebrisMaterials[c.row].mLife;
      // With no speed and no gravity ageing is the only change. A material with mLife 2, for
      // instance, would leave 0.9 - 0.0083 = 0.8917.
      EXPECT_NEAR(p.life, 0.9f - kDt / lifeTime, 1e-5f);
    }
    {
      const Piece& p = end[kHitsBody];
      SCOPED_TRACE("hits the body: " + p.Describe());
      if (c.bodyCollision) {
        EXPECT_GT(p.vy, 0.0f) << "reflected off the surface";
        EXPECT_GT(p.y, 0.38f) << "pushed back out";
      } else {
        // The start speed was -0.5, so anything below -0.4 means that no collision turned or
        // stopped the piece.
        EXPECT_LT(p.vy, -0.4f);
        EXPECT_LT(p.y, 0.38f);
      }
    }
    // These two must pass in every case, also where body contact is on and kHitsBody bounces off
    // from the same spot.
    for (Slot passes : {kTooYoungForBody, kBehindBody}) {
      const Piece& p = end[size_t(passes)];
      SCOPED_TRACE("passes through: " + p.Describe());
      EXPECT_LT(p.vy, -0.4f);
      EXPECT_LT(p.y, 0.38f);
    }
    debris.Release();
  }
}

TEST_F(DebrisSimulationTest, LifeFallsWithThePiecesOwnLifeScale) {
  Scene(0.0f, 1.0f, 255);
  Pieces start{};
  struct Case {
    float lifeScale;
    float effective;  // a stored value of 0.1 or less counts as 1
  };
  // The values 0.1 and 0.11 sit on either side of the limit. A scale of 0.11 is used as it is and
  // drains life about nine times as fast as 0.1, which counts as 1.
  const Case cases[] = {{0.6f, 0.6f}, {1.4f, 1.4f}, {0.0f, 1.0f}, {0.1f, 1.0f}, {0.11f, 0.11f}};
  for (size_t k = 0; k < std::size(cases); ++k) {
    start[k] = At(0.2f + 0.1f * float(k), 0.8f, 0.0f, 0.0f, 0.0f);
    start[k].lifeScale = cases[k].lifeScale;
  }
  debristest::WritePieces(debris, start);
  Frame(Inputs(debristest::kSolid, 0.0f));
  const Pieces end = ReadPieces(debris);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE("life scale " + std::to_string(cases[k].lifeScale));
    EXPECT_NEAR(end[k].life,
                0.9f - kDt / (kDebrisMaterials[debristest::kSolid].mLife * cases[k].effective),
                1e-5f);
    // The replacement by 1 happens when the value is used and must not be written back to the
    // state.
    EXPECT_EQ(end[k].lifeScale, cases[k].lifeScale) << "kept as stored";
  }
}

TEST_F(DebrisSimulationTest, ClockCounterAndSetFollowEachFrame) {
  struct Case {
    const char* name;
    float ptime;
    int counter;
    float dt;
    float ptimeAfter;
    int counterAfter;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The clock case passes 4096 by 0.04 and goes on from there. The counter is reduced before it is
  // raised, so the largest int gives 7530 + 1 = 7531 without overflow, and a negative counter goes
  // on as if it had been 0.
  const Case cases[] = {
      {"first frame", 0.0f, 0, kDt, kDt, 1},
      {"clock wraps at 4096 s", 4095.99f, 5, 0.05f, std::fmod(4095.99f + 0.05f, 4096.0f), 6},
      {"counter at the largest int", 1.0f, INT_MAX, kDt, 1.0f + kDt, INT_MAX % 9973 + 1},
      {"negative counter", 1.0f, -8, kDt, 1.0f + kDt, 1},
      {"time step not a number", 2.0f, 3, nan, 2.0f + kDt, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
    debris.ptime = c.ptime;
    debris.frameCounter = c.counter;
    const int set = debris.currentSet;
    DebrisSystem::Inputs in = Inputs(debristest::kSolid, 0.0f);
    in.dt = c.dt;
    Frame(in);
    // Floats just below 4096 are about 0.00024 apart, so the clock cannot be compared more closely
    // than this in the wrapping case.
    EXPECT_NEAR(debris.ptime, c.ptimeAfter, 1e-3f);
    EXPECT_EQ(debris.frameCounter, c.counterAfter);
    EXPECT_EQ(debris.currentSet, 1 - set) << "the sets swap every frame";
  }
}

// One NaN or infinity written to the state would be read back by each later frame and never leave
// it. The bad values therefore run for two frames, with a material row beyond either end of the
// table.
TEST_F(DebrisSimulationTest, HostileInputsKeepTheStateFinite) {
  Scene(0.3f, 1.0f, 255);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  DebrisSystem::Inputs in = Inputs(1000);
  in.dt = inf;
  in.amount = nan;
  in.inertia = nan;
  in.collide = -inf;
  in.ground = nan;
  output->Bind();
  const noxtest::HostGLState before = noxtest::HostGLState::Capture();
  Frame(in);
  in.materialRow = -7;
  // A usable amount lets pieces spawn in the second frame while the time step, inertia, collide
  // and ground are still not finite.
  in.amount = 1.0f;
  Frame(in);
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
  for (const Piece& p : ReadPieces(debris)) EXPECT_TRUE(p.Finite()) << p.Describe();
}

// The seed comes from the frame counter alone: the same counter gives the same births,
// and the seeds repeat every 9973 frames.
TEST_F(DebrisSimulationTest, TheFrameCounterAloneSetsTheSeed) {
  Scene(0.3f, 1.0f, 255);
  // Starts from all slots dead so that each run has the same room for births. The clock is not
  // reset between runs, so equal results also show that it has no part in the seed.
  auto birthsAfter = [&](int counter) {
    debristest::WritePieces(debris, Pieces{});
    debris.frameCounter = counter;
    Frame(Inputs(debristest::kFragment));
    return ReadPieces(debris);
  };
  // Compares exactly, since the same seed must repeat the same arithmetic. Any tolerance could
  // hide a seed that differs slightly.
  auto same = [](const Pieces& a, const Pieces& b) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].vx != b[i].vx || a[i].vy != b[i].vy ||
          a[i].life != b[i].life || a[i].size != b[i].size || a[i].zv != b[i].zv)
        return false;
    }
    return true;
  };
  const Pieces first = birthsAfter(40);
  // Two runs without births would compare equal, so there must be some before the comparisons
  // count.
  ASSERT_GT(CountAlive(first), 0);
  EXPECT_TRUE(same(first, birthsAfter(40)));
  // 40 + 9973 = 10013 leaves 40 again after the reduction by 9973, hence the same births.
  EXPECT_TRUE(same(first, birthsAfter(40 + 9973)));
  // The neighbouring counter has to differ, or the equalities above would also hold for a seed
  // that never changes.
  EXPECT_FALSE(same(first, birthsAfter(41)));
}

}  // namespace
