// A loaded FFGL 2.1 plug-in file, seen exactly as a host sees it: the two exported
// functions and nothing else. Every function code has a typed wrapper that answers
// the raw plugMain result, so callers can check FAIL and edge cases themselves;
// codes that act on an instance take the handle explicitly (null is allowed and is
// passed through unchanged).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FFGLTypes.h"
#include "ParameterRecord.h"

namespace hostkit {

class PluginLibrary {
 public:
  // Loads the file with RTLD_NOW | RTLD_LOCAL. On failure answers null with the
  // loader's reason in *error.
  static std::shared_ptr<PluginLibrary> Load(const std::string& path, std::string* error);

  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const std::string& path() const { return path_; }
  bool HasLogCallbackExport() const { return setLogCallback_ != nullptr; }
  // Passes the function to the plug-in's SetLogCallback (ignored if not exported).
  void SetLogCallback(ffgl::LogFn fn) const;

  uint64_t Call(uint32_t code, uint64_t input, void* instance) const;
  uint64_t CallWith(uint32_t code, const void* structure, void* instance) const;

  // Interpreting answers.
  static bool IsFail(uint64_t answer) { return answer == ffgl::kFail; }
  static float AsFloat(uint64_t answer);
  static uint64_t FloatBits(float value);
  // A text pointer answer, or null when the answer is 0 or FAIL.
  static const char* AsText(uint64_t answer);

  // ---- Codes answered without an instance.
  const ffgl::PluginInfoBlock* Info() const;                       // 0
  const ffgl::PluginExtendedInfoBlock* ExtendedInfo() const;       // 13
  uint64_t Initialise() const;                                     // 34
  uint64_t DeInitialise() const;                                   // 2
  uint64_t ParameterCount() const;                                 // 4
  uint64_t ParameterName(uint32_t index) const;                    // 5: text pointer
  uint64_t ParameterDefault(uint32_t index) const;                 // 6: float bits or text pointer
  uint64_t ParameterType(uint32_t index) const;                    // 15
  uint64_t Capability(uint32_t capability) const;                  // 10
  uint64_t ParameterUsage(uint32_t index) const;                   // 32
  uint64_t ShortName() const;                                      // 33
  uint64_t Range(uint32_t index, float* min, float* max) const;    // 41
  uint64_t Thumbnail(ffgl::ThumbnailData* data) const;             // 42
  uint64_t FileExtensionCount(uint32_t index) const;               // 43
  uint64_t FileExtension(uint32_t index, uint32_t number) const;   // 44: text pointer
  uint64_t ElementIndexCount(uint32_t index) const;                // 47
  uint64_t ElementIndex(uint32_t index, uint32_t position) const;  // 48
  uint64_t ParameterGroup(uint32_t index, char* buffer, uint32_t size) const;  // 50
  std::string ParameterGroupText(uint32_t index) const;

  // ---- Codes answered by an instance or, with a null handle, by the prototype.
  uint64_t ElementCount(uint32_t index, void* instance = nullptr) const;  // 31
  uint64_t ElementName(uint32_t index, uint32_t element,
                       void* instance = nullptr) const;  // 35: text pointer
  uint64_t ElementValue(uint32_t index, uint32_t element,
                        void* instance = nullptr) const;                // 36: float bits
  uint64_t Visibility(uint32_t index, void* instance = nullptr) const;  // 45

  // ---- Codes acting on an instance.
  uint64_t Instantiate(const ffgl::Viewport& viewport) const;                         // 18
  uint64_t DeInstantiate(void* instance) const;                                       // 19
  uint64_t ParameterDisplay(void* instance, uint32_t index) const;                    // 7
  uint64_t SetParameter(void* instance, uint32_t index, float value) const;           // 8
  uint64_t SetTextParameter(void* instance, uint32_t index, const char* text) const;  // 8
  uint64_t GetParameter(void* instance, uint32_t index) const;                        // 9
  uint64_t InputStatus(void* instance, uint32_t input) const;                         // 16
  uint64_t ProcessOpenGL(void* instance, const ffgl::ProcessOpenGLData& data) const;  // 17
  uint64_t SetTime(void* instance, double seconds) const;                             // 20
  uint64_t Connect(void* instance) const;                                             // 21
  uint64_t Disconnect(void* instance) const;                                          // 22
  uint64_t Resize(void* instance, const ffgl::Viewport& viewport) const;              // 23
  uint64_t SetElementValue(void* instance, uint32_t index, uint32_t element,
                           float value) const;                                        // 37
  uint64_t SetBeatInfo(void* instance, float bpm, float barPhase) const;              // 38
  uint64_t SetHostInfo(void* instance, const char* name, const char* version) const;  // 39
  uint64_t SetSampleRate(void* instance, uint32_t rate) const;                        // 40
  uint64_t ParameterEvents(void* instance, ffgl::ParamEventsData* data) const;        // 46
  uint64_t EnableCapability(void* instance, uint32_t capability) const;               // 49
  uint64_t ParameterDisplayName(void* instance, uint32_t index, char* buffer,
                                uint32_t size) const;  // 51
  // Code 51 through a cleared buffer; empty if the plug-in answers FAIL.
  std::string ParameterDisplayNameText(void* instance, uint32_t index) const;

  // Every parameter as the host sees it, in index order. Display names need an
  // instance (code 51); with a null handle they stay empty. Any query that a valid
  // parameter must answer but does not makes the whole read fail with a reason.
  bool ReadParameters(std::vector<ParameterRecord>* out, std::string* error,
                      void* instance = nullptr) const;

 private:
  PluginLibrary(std::string path, void* handle, ffgl::PlugMainFn plugMain,
                ffgl::SetLogCallbackFn setLogCallback);

  std::string path_;
  void* handle_;
  ffgl::PlugMainFn plugMain_;
  ffgl::SetLogCallbackFn setLogCallback_;
};

}  // namespace hostkit
