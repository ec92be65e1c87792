/*
 * Turns the embedded model into a plan once per process, then executes that plan as a chain of
 * fullscreen draws. Create makes the programs, one render target per plan slot and the weight
 * table, and stores the plan last, so a held plan means everything else exists. Run walks the
 * passes in plan order; RunPass picks the program by kind, reads the input slots and draws into
 * the output slot. Release undoes all of it and also serves as the cleanup for a Create that stops
 * halfway.
 */
#include "person/PersonNetwork.h"

#include <mutex>

#include "EmbeddedGlsl.h"
#include "person/ModelReader.h"
#include "person/PersonModelBytes.h"
#include "pipeline/ComposedShader.h"
#include "pipeline/FullscreenPass.h"

namespace person {

std::shared_ptr<const NetworkPlan> EmbeddedNetworkPlan(std::string* error) {
  static std::mutex mutex;
  static std::shared_ptr<const NetworkPlan> plan;
  static std::string failure;
  std::lock_guard<std::mutex> lock(mutex);
  // Either outcome is remembered: a plan or a non-empty failure ends the attempts, so a model that
  // does not read is not parsed again on each call and later callers get the same reason.
  if (!plan && failure.empty()) {
    // The graph (5 MB of widened weights) is only needed to make the plan.
    ModelGraph graph;
    const ModelBytes bytes = EmbeddedModelBytes();
    auto made = std::make_shared<NetworkPlan>();
    if (!ReadModel(bytes.data, bytes.size, graph, failure)) {
      // The prefix also keeps the text non-empty when the reader gave no reason, which the test
      // above relies on.
      failure = "person model: " + failure;
    } else if (!NetworkPlan::Build(graph, *made, failure)) {
      failure = "person model: " + failure;
    } else {
      // Published only once Build has succeeded, so callers see a complete plan or null.
      plan = made;
    }
  }
  if (!plan && error) *error = failure;
  return plan;
}

bool PersonNetwork::Create(std::string& error) {
  std::shared_ptr<const NetworkPlan> plan = EmbeddedNetworkPlan(&error);
  if (!plan) return false;
  return Create(plan, Options{}, error);
}

// Can be called on an object already in use, since it releases first. The plan comes by value, so
// it outlives that Release even when it is the one this object was holding.
bool PersonNetwork::Create(std::shared_ptr<const NetworkPlan> plan, const Options& options,
                           std::string& error) {
  Release();
  if (!plan || plan->passes.empty()) {
    error = "person network: no plan";
    return false;
  }
  const auto fail = [&](const char* why) {
    Release();
    error = why;
    return false;
  };
  if (!CompilePrograms()) return fail("person network: a program did not compile");
  if (!quad_.Initialise()) return fail("person network: no quad");
  targets_.resize(plan->slots.size());
  // Targets are indexed by slot number, the same numbers the passes carry as output, input0 and
  // input1.
  for (size_t s = 0; s < plan->slots.size(); ++s)
    if (!targets_[s].Create(uint32_t(plan->slots[s].width), uint32_t(plan->slots[s].height),
                            options.fullPrecision ? GL_RGBA32F : GL_RGBA16F, GL_NEAREST))
      return fail("person network: the driver refused an activation target");
  const NetworkPlan& p = *plan;
  // The pool is asked by table size alone, not by plan. A plan with different weights in a table
  // of the same size therefore has to be created with shareWeights off, or it could share a table
  // filled from another plan.
  const bool weights =
      options.shareWeights
          ? WeightPool::Acquire(sharedWeights_, NetworkPlan::kWeightTableWidth,
                                p.WeightTableHeight(),
                                [&p](WeightTable& t, int, int) { return t.Upload(p); })
          : ownWeights_.Upload(p);
  if (!weights) return fail("person network: the driver refused the weight table");
  // The plan counts half-float texels of 8 bytes; RGBA32F takes 16, hence the doubling. A 64x64
  // slot is 32768 bytes at half precision and 65536 at full.
  activationBytes_ = p.ActivationBytes() * (options.fullPrecision ? 2 : 1);
  // Last on purpose: Created() and Run() test only this pointer.
  plan_ = std::move(plan);
  return true;
}

void PersonNetwork::Release() {
  for (RenderTarget& t : targets_) t.Release();
  targets_.clear();
  activationBytes_ = 0;
  WeightPool::Release(sharedWeights_);
  ownWeights_.Release();
  quad_.Release();
  for (ShaderProgram* p :
       {&input_, &conv_, &depthwise_, &add_, &pad_, &pool_, &resize_, &logistic_})
    p->FreeGLResources();
  plan_.reset();
}

// Each program is the shared network source composed with one operator's body. The chain stops at
// the first that fails, and Create then releases those already compiled.
bool PersonNetwork::CompilePrograms() {
  const char* vertex = glsl::pipeline_passthrough_vert;
  const auto compile = [&](ShaderProgram& p, const char* body) {
    return p.Compile(vertex, ComposedFragment(glsl::person_person_net, body).c_str());
  };
  return compile(input_, glsl::person_person_input_frag) &&
         compile(conv_, glsl::person_person_conv_frag) &&
         compile(depthwise_, glsl::person_person_depthwise_frag) &&
         compile(add_, glsl::person_person_add_frag) &&
         compile(pad_, glsl::person_person_pad_frag) &&
         compile(pool_, glsl::person_person_pool_frag) &&
         compile(resize_, glsl::person_person_resize_frag) &&
         compile(logistic_, glsl::person_person_logistic_frag);
}

ShaderProgram& PersonNetwork::ProgramFor(PassKind kind) {
  switch (kind) {
    case PassKind::Input:
      return input_;
    case PassKind::Conv:
      return conv_;
    case PassKind::Depthwise:
      return depthwise_;
    case PassKind::Add:
      return add_;
    case PassKind::Pad:
      return pad_;
    case PassKind::MaxPool:
      return pool_;
    case PassKind::Resize:
      return resize_;
    case PassKind::Logistic:
      return logistic_;
  }
  // Reached only by a value outside the listed kinds; the function must still return a reference.
  return input_;
}

GLuint PersonNetwork::WeightTexture() const {
  return sharedWeights_ ? sharedWeights_->resource.TextureId() : ownWeights_.TextureId();
}

// Does nothing before a successful Create. The order matters, as a pass may read slots that
// earlier passes drew.
void PersonNetwork::Run(GLuint cropTexture, const std::function<void(size_t)>& afterPass) {
  if (!plan_) return;
  for (size_t k = 0; k < plan_->passes.size(); ++k) {
    const NetworkPass& pass = plan_->passes[k];
    RunPass(pass, cropTexture);
    if (afterPass) afterPass(k);
  }
}

void PersonNetwork::RunPass(const NetworkPass& pass, GLuint cropTexture) {
  {
    ShaderProgram& program = ProgramFor(pass.kind);
    FullscreenPass draw(&targets_[size_t(pass.output)], program);
    // The input pass samples only the caller's crop, so it leaves before the weights and the
    // operator settings.
    if (pass.kind == PassKind::Input) {
      draw.BindTexture(0, "uCrop", cropTexture);
      draw.Draw(quad_);
      return;
    }
    // A negative index means the operator has no such input. The units are fixed, so the weights
    // sit on unit 2 whether there are two inputs or none.
    if (pass.input0 >= 0) draw.BindTexture(0, "uInput0", Slot(pass.input0));
    if (pass.input1 >= 0) draw.BindTexture(1, "uInput1", Slot(pass.input1));
    draw.BindTexture(2, "uWeights", WeightTexture());
    // Passes of one kind share a program, and uniforms keep their values between draws. All are
    // sent each time, or a convolution would run with the stride or offsets of the one before it.
    program.Set("uInH", pass.in.height);
    program.Set("uInW", pass.in.width);
    program.Set("uInC", pass.in.channels);
    program.Set("uOutH", pass.out.height);
    program.Set("uOutW", pass.out.width);
    program.Set("uOutC", pass.out.channels);
    program.Set("uActivation", pass.activation);
    program.Set("uKernelH", pass.kernelH);
    program.Set("uKernelW", pass.kernelW);
    program.Set("uStrideH", pass.strideH);
    program.Set("uStrideW", pass.strideW);
    program.Set("uDilationH", pass.dilationH);
    program.Set("uDilationW", pass.dilationW);
    program.Set("uPadTop", pass.padTop);
    program.Set("uPadLeft", pass.padLeft);
    program.Set("uWeightOffset", pass.weightOffset);
    program.Set("uBiasOffset", pass.biasOffset);
    program.Set("uHalfPixel", pass.halfPixelCentres ? 1 : 0);
    program.Set("uResidual", pass.residual ? 1 : 0);
    draw.Draw(quad_);
  }
}

// Reports the whole table even when it is shared, so adding this up over instances of one context
// counts the same memory repeatedly.
uint64_t PersonNetwork::WeightBytes() const {
  return sharedWeights_ ? sharedWeights_->resource.Bytes() : ownWeights_.Bytes();
}

}  // namespace person
