#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/gl/ContextSizePool.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "person/NetworkPlan.h"
#include "person/WeightTable.h"

namespace person {

// The embedded person model read and planned once per process (under a lock: contexts
// on two threads may ask at once). Null with the reason when the file does not read.
std::shared_ptr<const NetworkPlan> EmbeddedNetworkPlan(std::string* error = nullptr);

// Runs the person network on the GPU: one fragment pass an operator, activations in
// RGBA16F textures four channels a texel, weights in one table per GL context shared by
// every instance in it. Run() reads a 256x256 crop (any RGBA texture, bottom row
// first) and leaves the outputs in textures laid out as NetworkPlan.h says:
//   presence      1 texel, .r: the presence (after its sigmoid)
//   landmarks     49 texels: 39 landmarks x (x, y, z, visibility, presence), in that
//                 order four values a texel; x and y in crop pixels, y down
//   segmentation  256x256, .r: logits (above 0 is the person), row 0 the crop's top
// Nothing is read back to the CPU.
class PersonNetwork {
 public:
  PersonNetwork() = default;
  PersonNetwork(const PersonNetwork&) = delete;
  PersonNetwork& operator=(const PersonNetwork&) = delete;
  ~PersonNetwork() = default;  // GL resources go with Release(), in their context

  // The embedded model. False with a reason when a program, a target or the weights
  // cannot be made; what was made is released again.
  bool Create(std::string& error);
  // Another plan or precision, for tests: they hold the passes to the reference with
  // deliberately wrong plans (whose weights are then this object's own, not the
  // context's shared table) and with float32 activations, which leave only the passes'
  // own faults.
  struct Options {
    bool shareWeights = true;
    bool fullPrecision = false;
  };
  bool Create(std::shared_ptr<const NetworkPlan> plan, const Options& options, std::string& error);
  void Release();
  bool Created() const { return plan_ != nullptr; }

  // Inside a host state keeper, in the context it was made in. `afterPass` (for the
  // benchmark's per-pass costs) is called after each pass's draw with its index.
  void Run(GLuint cropTexture, const std::function<void(size_t)>& afterPass = {});

  GLuint PresenceTexture() const { return Slot(plan_->presenceSlot); }
  GLuint LandmarksTexture() const { return Slot(plan_->landmarksSlot); }
  GLuint SegmentationTexture() const { return Slot(plan_->segmentationSlot); }
  const NetworkPlan& Plan() const { return *plan_; }

  // GPU bytes of this instance's activations, and of the weight table it reads (shared
  // by the context's instances when made with the embedded model).
  uint64_t ActivationBytes() const { return activationBytes_; }
  uint64_t WeightBytes() const;

 private:
  using WeightPool = ContextSizePool<WeightTable>;
  GLuint Slot(int slot) const { return targets_[size_t(slot)].TextureId(); }
  GLuint WeightTexture() const;
  bool CompilePrograms();
  void RunPass(const NetworkPass& pass, GLuint cropTexture);
  ShaderProgram& ProgramFor(PassKind kind);

  std::shared_ptr<const NetworkPlan> plan_;
  std::vector<RenderTarget> targets_;
  uint64_t activationBytes_ = 0;
  WeightPool::Slot sharedWeights_ = nullptr;
  WeightTable ownWeights_;
  ScreenQuad quad_;
  ShaderProgram input_, conv_, depthwise_, add_, pad_, pool_, resize_, logistic_;
};

}  // namespace person
