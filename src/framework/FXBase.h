#pragma once

#include <optional>
#include <string>

#include "base/Effect.h"
#include "base/gl/AllocationRetry.h"
#include "base/gl/ScopedBindings.h"
#include "debris/DebrisSystem.h"
#include "diagnostics/PerfLog.h"
#include "framework/FrameParameters.h"
#include "framework/MainPrograms.h"
#include "person/PersonKey.h"
#include "pipeline/BackgroundKey.h"
#include "pipeline/BodyPhysics.h"
#include "pipeline/FrameDecisions.h"
#include "pipeline/InputStabiliser.h"
#include "pipeline/MaskField.h"
#include "pipeline/MotionField.h"
#include "pipeline/ScaledOutput.h"

// The effect framework between the plug-in base and a concrete effect: the shared
// parameters, the composition of the effect's GLSL into the main program, and the
// multi-pass frame pipeline around it (subject mask, edge steadying, motion, body
// physics, render scale, debris).
class FXBase : public ffglqs::Effect {
 public:
  ~FXBase() override = default;

  FFResult SetFloatParameter(uint32_t index, float value) override;
  FFResult SetTextParameter(uint32_t index, const char* value) override;
  FFResult Init() override;
  FFResult Render(const ffgl::ProcessOpenGLData* data) override;
  void Clean() override;

  // Hooks for concrete effects; the framework's versions do nothing.
  virtual void OnBeforeMainDraw() {}
  virtual void OnAfterMainDraw() {}
  virtual void OnFieldsReady() {}

  // Read-only views for tests and tools.
  int AutoMaterial() const { return autoMaterial; }
  bool MotionEnabled() const { return motionEnabled; }
  bool MotionReveal() const { return motionReveal; }
  bool GenericInertia() const { return genericInertia; }
  const MaskField& Mask() const { return maskField; }
  const BackgroundKey& Background() const { return backgroundKey; }
  const person::PersonKey& Person() const { return personKey; }
  const InputStabiliser& Stabiliser() const { return stabiliser; }
  const MotionField& Motion() const { return motionField; }
  const BodyPhysics& Physics() const { return physics; }
  const ScaledOutput& Output() const { return output; }
  const DebrisSystem& Debris() const { return debris; }
  const MainPrograms& MainPasses() const { return mainPrograms; }
  // The program the last main pass drew with (the base's own before the first frame);
  // a hook that sets uniforms of its own sets them on this one.
  const ShaderProgram& MainPassProgram() const { return *mainPassProgram; }
  float FrameDt() const { return frameDt; }
  double LastFrameTime() const { return lastFrameTime; }
  float BarCount() const { return barClock.barCount; }
  int FieldWidth() const { return fieldSize[0]; }
  int FieldHeightValue() const { return fieldSize[1]; }

  // What the frame pipeline reads from the parameters, as the next frame will see it.
  FrameParameters FrameParameterSnapshot() const { return parameterSlots.Read(Params()); }

 protected:
  FXBase();
  void SetupEffect(const std::string& effectSource, int withStudio3D, int autoMaterialRow,
                   int maskDefault);

  // Every field is this wide; its height follows the host's aspect.
  static constexpr int kFieldWidth = 480;

  bool EnsureFieldTargets(int width, int height);
  bool EnsureDebris(int width, int height);

  // Framework switches, fixed by SetupEffect.
  int autoMaterial = 0;
  bool motionEnabled = false;
  bool motionReveal = false;
  bool genericInertia = false;
  bool withStudio3D = false;

  // Said once per instance: a background key that could not be made, a learn request
  // while no background key is chosen.
  bool saidBackgroundFailed = false;
  bool saidPersonFailed = false;
  bool saidLearnUnused = false;
  uint32_t keyedViewport[2] = {0, 0};

  // Frame timing.
  float frameDt = 1.0f / 60.0f;
  double lastFrameTime = -1.0;
  BarClock barClock;

  // Role groups, each owning its programs and targets.
  ScaledOutput output;
  MaskField maskField;
  BackgroundKey backgroundKey;
  person::PersonKey personKey;
  int fieldSize[2] = {0, 0};
  InputStabiliser stabiliser;
  MotionField motionField;
  BodyPhysics physics;
  DebrisSystem debris;
  PerfState perf;
  FrameParameterSlots parameterSlots;
  // Refused targets of a route are asked for again only at another size or some seconds
  // later; meanwhile the frame takes the direct route.
  AllocationRetry debrisRetry{"debris"};
  AllocationRetry scaledRetry{"the reduced Render Scale target"};
  AllocationRetry personRetry{"the Person mask source (the subject keys on alpha meanwhile)"};
  // The main pass's programs, one per combination of parts; the frame picks one.
  MainPrograms mainPrograms;
  ShaderProgram* mainPassProgram = &shader_;

 private:
  // Whether the route's targets are there at the working size, at show time `now`.
  bool DebrisRouteReady(int width, int height, double now);
  bool ScaledRouteReady(const char* vertex, int width, int height, double now);
  void AddFrameworkParameters(const std::string& effectSource, int withStudio3DArg,
                              int autoMaterialRow, int maskDefault);
  // The frame's subject key as the field passes take it: the passes of a key made at
  // field size (the background key, the person's) run here when it is chosen (`learn`:
  // Learn Background this frame). A key that cannot be made keys on alpha.
  SubjectKey PrepareSubjectKey(SubjectKey key, bool learn, GLuint frameInput,
                               const unsigned pictureSize[2], const float maxUV[2], int fieldH);
  SubjectKey PrepareBackgroundKey(SubjectKey key, bool learn, GLuint frameInput,
                                  const float maxUV[2], int fieldH);
  SubjectKey PreparePersonKey(SubjectKey key, GLuint frameInput, const unsigned pictureSize[2],
                              const float maxUV[2], int fieldH);

  enum class Route { kDirect, kScaled, kDebris };
  // What a frame decided before its first pass, and what its passes hand on.
  struct Frame {
    ffgl::TextureDesc input{};
    GLint viewport[4] = {0, 0, 0, 0};  // the host's, read once when the call began
    int fieldH = 0;
    FrameParameters p;
    SubjectKey key;
    float scale = 1.0f;
    WorkingSize work{0, 0};
    bool inertiaPre = false;
    float maxUV[2] = {1.0f, 1.0f};
    GLuint frameInput = 0;  // the input, or its steadied copy once the stabiliser ran
    double now = 0.0;       // host time, taken at the time step
    Route route = Route::kDirect;
    int materialRow = -1;
  };
  // The steps of a frame, in order.
  bool DecideFrame(const ffgl::ProcessOpenGLData* data, Frame& frame);
  void RunFieldPasses(Frame& frame);
  void DrawMain(Frame& frame);
  void FinishRoute(const Frame& frame);
  void EndFrame(const Frame& frame);
  // Binds and clears the route's target (none for the direct route).
  Route EnterRoute(const Frame& frame, std::optional<ffglex::ScopedFramebufferBinding>& target);
  void DrawMainPass(const Frame& frame);
};
