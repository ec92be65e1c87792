/*
 * Owns one plug-in instance handle and turns the raw answers of the library wrappers into Status
 * values. Create obtains the handle from a shared PluginLibrary, and the instance keeps a share of
 * that library so the plug-in's code stays loaded while the handle is in use. The driving calls
 * first check that the handle is non-null, then forward it and judge the answer. DeInstantiate
 * clears the handle, after which they answer an error or an empty result without reaching the
 * plug-in.
 */
#include "PluginInstance.h"

#include <utility>

#include "HeadlessGL.h"

namespace hostkit {
namespace {

std::string Describe(uint64_t answer) {
  if (answer == ffgl::kFail) return "FAIL";
  return std::to_string(answer);
}

}  // namespace

std::unique_ptr<PluginInstance> PluginInstance::Create(std::shared_ptr<const PluginLibrary> library,
                                                       const ffgl::Viewport& viewport,
                                                       std::string* error) {
  if (!library) {
    if (error) *error = "no plug-in library";
    return nullptr;
  }
  // A GL context is current per thread, so one made current on another thread does not satisfy
  // this test.
  if (GLContext::CurrentNativeHandle() == nullptr) {
    if (error) *error = "cannot instantiate: no OpenGL context is current on this thread";
    return nullptr;
  }
  const uint64_t answer = library->Instantiate(viewport);
  // Zero is refused along with FAIL because this class uses a null handle to mean an instance that
  // is already gone.
  if (answer == ffgl::kFail || answer == 0) {
    if (error) {
      *error = "instantiation (code 18) at " + std::to_string(viewport.width) + "x" +
               std::to_string(viewport.height) + " answered " +
               (answer == 0 ? std::string("a null handle") : std::string("FAIL"));
    }
    return nullptr;
  }
  void* handle = reinterpret_cast<void*>(static_cast<uintptr_t>(answer));
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<PluginInstance>(new PluginInstance(std::move(library), handle, viewport));
}

PluginInstance::PluginInstance(std::shared_ptr<const PluginLibrary> library, void* handle,
                               const ffgl::Viewport& viewport)
    : library_(std::move(library)), handle_(handle), viewport_(viewport) {}

// This body runs before library_ is released, so code 19 still finds the plug-in loaded. The
// resulting Status is dropped; call DeInstantiate directly to see it. Unless that was done, the
// instance's GL context must be current here.
PluginInstance::~PluginInstance() {
  if (handle_ != nullptr) DeInstantiate();
}

// Suits codes whose only good answer is kSuccess. A query that returns data, such as GetParameter,
// has to test for kFail instead.
Status PluginInstance::Check(const char* what, uint64_t answer) const {
  if (answer == ffgl::kSuccess) return Status::Ok(answer);
  return Status::Error(std::string(what) + " answered " + Describe(answer), answer);
}

Status PluginInstance::Dead(const char* what) const {
  return Status::Error(std::string(what) + ": the instance was already de-instantiated");
}

Status PluginInstance::SetParameter(uint32_t index, float value) {
  if (!alive()) return Dead("set parameter");
  const uint64_t answer = library_->SetParameter(handle_, index, value);
  if (answer == ffgl::kSuccess) return Status::Ok();
  return Status::Error("set parameter " + std::to_string(index) + " to " + std::to_string(value) +
                           " (code 8) answered " + Describe(answer),
                       answer);
}

Status PluginInstance::GetParameter(uint32_t index, float* value) const {
  if (!alive()) return Dead("get parameter");
  const uint64_t answer = library_->GetParameter(handle_, index);
  // Any answer other than kFail counts as float bits, including 0, which is the valid value 0.0f.
  if (answer == ffgl::kFail) {
    return Status::Error("get parameter " + std::to_string(index) + " (code 9) answered FAIL",
                         answer);
  }
  if (value) *value = PluginLibrary::AsFloat(answer);
  return Status::Ok(answer);
}

Status PluginInstance::SetTime(double seconds) {
  if (!alive()) return Dead("set time");
  return Check("set time (code 20)", library_->SetTime(handle_, seconds));
}

Status PluginInstance::SetBeatInfo(float bpm, float barPhase) {
  if (!alive()) return Dead("beat information");
  return Check("beat information (code 38)", library_->SetBeatInfo(handle_, bpm, barPhase));
}

Status PluginInstance::SetHostInfo(const std::string& name, const std::string& version) {
  if (!alive()) return Dead("host information");
  return Check("host information (code 39)",
               library_->SetHostInfo(handle_, name.c_str(), version.c_str()));
}

Status PluginInstance::SetSampleRate(uint32_t rate) {
  if (!alive()) return Dead("sample rate");
  return Check("sample rate (code 40)", library_->SetSampleRate(handle_, rate));
}

Status PluginInstance::Resize(const ffgl::Viewport& viewport) {
  if (!alive()) return Dead("resize");
  Status status = Check("resize (code 23)", library_->Resize(handle_, viewport));
  // The stored size changes only on success, so after a refused resize viewport() still reports
  // the last size the plug-in accepted.
  if (status.ok()) viewport_ = viewport;
  return status;
}

Status PluginInstance::Connect() {
  if (!alive()) return Dead("connect");
  return Check("connect (code 21)", library_->Connect(handle_));
}

Status PluginInstance::Disconnect() {
  if (!alive()) return Dead("disconnect");
  return Check("disconnect (code 22)", library_->Disconnect(handle_));
}

Status PluginInstance::ProcessFrame(const std::vector<const ffgl::TextureDesc*>& inputs,
                                    uint32_t hostFbo) {
  if (!alive()) return Dead("process frame");
  if (GLContext::CurrentNativeHandle() == nullptr) {
    return Status::Error("process frame: no OpenGL context is current on this thread");
  }
  // Dropping null entries moves later inputs up: {A, null, B} reaches the plug-in as two inputs,
  // with B at position 1.
  std::vector<ffgl::TextureDesc*> pointers;
  for (const ffgl::TextureDesc* input : inputs) {
    // The structure is declared without const, as the binary interface has it; the
    // plug-in only reads it.
    if (input != nullptr) pointers.push_back(const_cast<ffgl::TextureDesc*>(input));
  }
  ffgl::ProcessOpenGLData data{};
  data.inputTextureCount = static_cast<uint32_t>(pointers.size());
  data.inputTextures = pointers.empty() ? nullptr : pointers.data();
  data.hostFbo = hostFbo;
  return Check("process frame (code 17)", library_->ProcessOpenGL(handle_, data));
}

Status PluginInstance::ProcessFrame(const ffgl::TextureDesc& input, uint32_t hostFbo) {
  return ProcessFrame(std::vector<const ffgl::TextureDesc*>{&input}, hostFbo);
}

Status PluginInstance::DeInstantiate() {
  if (!alive()) return Dead("de-instantiate");
  const uint64_t answer = library_->DeInstantiate(handle_);
  // Cleared whatever the answer was, so after a FAIL the destructor does not send code 19 a second
  // time.
  handle_ = nullptr;  // the plug-in owns the object's fate now; never call it again
  return Check("de-instantiate (code 19)", answer);
}

bool PluginInstance::ReadParameters(std::vector<ParameterRecord>* out, std::string* error) const {
  if (!alive()) {
    if (error) *error = "read parameters: the instance was already de-instantiated";
    return false;
  }
  return library_->ReadParameters(out, error, handle_);
}

std::string PluginInstance::DisplayName(uint32_t index) const {
  // Empty is also the result when the plug-in does not answer code 51 with success, so check
  // alive() to tell the two apart.
  if (!alive()) return std::string();
  return library_->ParameterDisplayNameText(handle_, index);
}

}  // namespace hostkit
