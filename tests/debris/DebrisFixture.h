// Driving the debris passes directly on the headless context: hand-made field textures,
// scripted piece states written into the stage textures, and read-back of the state.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GLTest.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "base/gl/ScreenQuad.h"
#include "debris/DebrisSystem.h"

namespace debristest {

// Material rows by the label that selects them.
enum Row : int {
  kFragment = 0,
  kSolid = 1,
  kLeafPaper = 2,
  kWater = 3,
  kViscous = 4,
  kGasFire = 5,
  kLight = 6,
  kSparks = 7,
  kSandDust = 8,
  kDigital = 9,
};

// One piece, the four stage texels side by side.
struct Piece {
  float x = 0, y = 0, vx = 0, vy = 0;                    // stage 0
  float life = 0, gravity = 0, angle = 0, spin = 0;      // stage 1
  float size = 0, seed = 0, spawned = 0, lifeScale = 0;  // stage 2
  float z = 0, zv = 0, tilt = 0, tiltSpeed = 0;          // stage 3

  bool Alive() const { return life > 0.0f; }
  bool Finite() const;
  std::string Describe() const;
};

using Pieces = std::array<Piece, DebrisSystem::kPieces>;

// The state the next frame starts from (the current set).
Pieces ReadPieces(const DebrisSystem& debris);
// Replaces the current set's state.
void WritePieces(const DebrisSystem& debris, const Pieces& pieces);
int CountAlive(const Pieces& pieces);

// A float texture (RGBA32F) of the given size, texel (x, y) from f(u, v) at its centre.
using TexelFunction = std::function<std::array<float, 4>(float u, float v)>;
std::unique_ptr<hostkit::InputTexture> MakeFloatTexture(int width, int height,
                                                        const TexelFunction& f);
std::unique_ptr<hostkit::InputTexture> MakeConstantTexture(float r, float g, float b, float a);

// A round body in uv: r mask, g a narrow ramp and b the wide ramp across the outline
// (one half exactly on it, rising 5 per uv inwards), so the spawn band is
// |distance - radius| <= 0.065 and the wide blur's gradient points into the body.
struct Body {
  float cx = 0.5f;
  float cy = 0.5f;
  float radius = 0.25f;
  float Distance(float u, float v) const;
};
std::unique_ptr<hostkit::InputTexture> MakeBodyField(const Body& body);
// An empty scene: no body anywhere.
std::unique_ptr<hostkit::InputTexture> MakeEmptyField();

// Fills the debris source target (the effect picture) with RGBA8 texels, or one colour.
void FillSource(const DebrisSystem& debris, const std::vector<uint8_t>& rgba);
void FillSource(const DebrisSystem& debris, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Headless context current, a quad, a debris system of kWidth x kHeight and an output
// target of the same size standing for the host's frame buffer.
template <typename System>
class BasicDebrisTest : public noxtest::GLTest {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    noxtest::GLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(quad.Initialise());
    std::string error;
    output = hostkit::OutputTarget::Create(kWidth, kHeight, &error);
    ASSERT_TRUE(output) << error;
    phys = MakeConstantTexture(0, 0, 0, 0);
    motion = MakeConstantTexture(1, 0, 0, 0);
    field = MakeEmptyField();
  }
  void TearDown() override {
    debris.Release();
    quad.Release();
    output.reset();
    phys.reset();
    motion.reset();
    field.reset();
  }

  // The frame-pipeline inputs with everything on and the scene's textures bound.
  DebrisSystem::Inputs Inputs(int row, float amount = 1.0f) const {
    DebrisSystem::Inputs in{};
    in.dt = 1.0f / 60.0f;
    in.amount = amount;
    in.inertia = 1.0f;
    in.collide = 1.0f;
    in.ground = 1.0f;
    in.materialRow = row;
    in.physTex = phys ? phys->id() : 0;
    in.fieldTex = field ? field->id() : 0;
    in.motionTex = motion ? motion->id() : 0;
    in.useMotion = true;
    return in;
  }

  // One debris frame drawn into `target` (the fixture's output when null), with the
  // target bound the way a host binds its frame buffer.
  void Frame(const DebrisSystem::Inputs& in, hostkit::OutputTarget* target = nullptr) {
    hostkit::OutputTarget& out = target ? *target : *output;
    out.Bind();
    AsEntryCall([&] { debris.RenderDebris(quad, in); });
  }

  ScreenQuad quad;
  System debris;
  std::unique_ptr<hostkit::OutputTarget> output;
  std::unique_ptr<hostkit::InputTexture> phys;
  std::unique_ptr<hostkit::InputTexture> motion;
  std::unique_ptr<hostkit::InputTexture> field;
};

using DebrisTest = BasicDebrisTest<DebrisSystem>;

}  // namespace debristest
