/*
 * Loads a plug-in's shared library, looks up its plugMain and the optional SetLogCallback, and
 * sends the host's requests through plugMain. The wrappers pick a function code and pass their
 * argument either directly in the 64-bit input or as the address of a structure. The answers come
 * back as 64-bit values, which AsFloat and AsText decode into a number or a string pointer.
 * ReadParameters chains the query wrappers into a complete parameter table. The object owns the
 * module, so it has to outlive its instances and any pointer the plug-in answered.
 */
#include "PluginLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <utility>

namespace hostkit {
namespace {

// uintptr_t is unsigned, so a 32-bit address is zero-extended into the 64-bit slot rather than
// sign-extended.
uint64_t Pointer(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

#if defined(_WIN32)
// The error code is fetched first because FormatMessageA may replace the thread's last error. If
// the system has no text for it, length is 0 and only the number is reported.
std::string LoaderError() {
  const DWORD code = GetLastError();
  char text[512] = {};
  // Ignoring inserts is necessary because some system messages contain placeholders such as %1 and
  // no arguments are supplied for them.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text - 1, nullptr);
  // System messages usually end in a line break, which the loop below strips so the text fits
  // inside the parentheses.
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return "error " + std::to_string(code) + (message.empty() ? "" : " (" + message + ")");
}

// Converts in two passes: the first call, without a buffer, answers the number of wide characters,
// and the second fills a string of that size. Since the source length is given explicitly, the
// count includes no terminator; std::wstring adds its own. A failed conversion gives an empty
// string.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int count =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (count <= 0) return {};
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count);
  return wide;
}

// GetProcAddress answers a generic FARPROC; going through void* keeps GCC's
// function-cast warning quiet for what is a plain address.
void* Symbol(HMODULE module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(module, name));
}
#else
// dlerror clears its message as it returns it, so call this once per failure; a second call would
// find nothing.
std::string LoaderError() {
  const char* text = dlerror();
  return text ? text : "unknown reason";
}
#endif

}  // namespace

#if defined(_WIN32)
std::shared_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
  // The wide call accepts names outside the process's ANSI code page, which is why the UTF-8 path
  // is converted first.
  HMODULE module = LoadLibraryW(Wide(path).c_str());
  if (module == nullptr) {
    if (error) *error = "cannot load plug-in " + path + ": " + LoaderError();
    return nullptr;
  }
  void* entry = Symbol(module, "plugMain");
  if (entry == nullptr) {
    // The message is built before FreeLibrary, which could replace the last error that LoaderError
    // reads.
    if (error) *error = "plug-in " + path + " exports no plugMain: " + LoaderError();
    FreeLibrary(module);
    return nullptr;
  }
  // SetLogCallback is optional for a host; its absence is not an error.
  void* logEntry = Symbol(module, "SetLogCallback");
  auto plugMain = reinterpret_cast<ffgl::PlugMainFn>(entry);
  auto setLog = reinterpret_cast<ffgl::SetLogCallbackFn>(logEntry);
  // std::make_shared cannot reach the private constructor. From here on the object owns the module
  // and its destructor unloads it.
  return std::shared_ptr<PluginLibrary>(new PluginLibrary(path, module, plugMain, setLog));
}
#else
std::shared_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
  dlerror();  // drop any stale text so the messages below are about this load
  // RTLD_NOW makes an unresolved function show up here as a load error instead of at its first
  // call. RTLD_LOCAL keeps the plug-in's symbols out of the lookups of libraries loaded later,
  // which matters when several plug-ins each export plugMain.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error) *error = "cannot load plug-in " + path + ": " + LoaderError();
    return nullptr;
  }
  dlerror();
  void* entry = dlsym(handle, "plugMain");
  if (entry == nullptr) {
    // The text is taken before dlclose, which may set a dlerror message of its own.
    if (error) *error = "plug-in " + path + " exports no plugMain: " + LoaderError();
    dlclose(handle);
    return nullptr;
  }
  dlerror();
  void* logEntry = dlsym(handle, "SetLogCallback");
  dlerror();  // SetLogCallback is optional for a host; its absence is not an error
  auto plugMain = reinterpret_cast<ffgl::PlugMainFn>(entry);
  auto setLog = reinterpret_cast<ffgl::SetLogCallbackFn>(logEntry);
  return std::shared_ptr<PluginLibrary>(new PluginLibrary(path, handle, plugMain, setLog));
}
#endif

PluginLibrary::PluginLibrary(std::string path, void* handle, ffgl::PlugMainFn plugMain,
                             ffgl::SetLogCallbackFn setLogCallback)
    : path_(std::move(path)),
      handle_(handle),
      plugMain_(plugMain),
      setLogCallback_(setLogCallback) {}

// Unloading can unmap the plug-in's code and static data. PluginInstance holds a shared_ptr to
// this object so that this waits until its handle has been given back.
PluginLibrary::~PluginLibrary() {
#if defined(_WIN32)
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
#else
  if (handle_ != nullptr) dlclose(handle_);
#endif
}

void PluginLibrary::SetLogCallback(ffgl::LogFn fn) const {
  if (setLogCallback_ != nullptr) setLogCallback_(fn);
}

uint64_t PluginLibrary::Call(uint32_t code, uint64_t input, void* instance) const {
  return plugMain_(code, input, instance);
}

// The address travels as an integer, so the const of the parameter does not bind the plug-in:
// Range passes a structure here and reads the results out of it. Wrappers often pass a local,
// which is valid only until the call returns.
uint64_t PluginLibrary::CallWith(uint32_t code, const void* structure, void* instance) const {
  return plugMain_(code, Pointer(structure), instance);
}

// Only the low 32 bits carry the float. memcpy reinterprets them without breaking the aliasing
// rules; 0x3F800000, for instance, becomes 1.0f.
float PluginLibrary::AsFloat(uint64_t answer) {
  const uint32_t bits = static_cast<uint32_t>(answer);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The inverse of AsFloat: the bits fill the low half and the upper half is zero, so 0.5f becomes
// 0x3F000000.
uint64_t PluginLibrary::FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The text is not copied. A caller that keeps it must copy it while the plug-in is loaded, as
// ReadParameters does by assigning it to a std::string.
const char* PluginLibrary::AsText(uint64_t answer) {
  if (answer == 0 || answer == ffgl::kFail) return nullptr;
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(answer));
}

// ---- Codes answered without an instance.

const ffgl::PluginInfoBlock* PluginLibrary::Info() const {
  // Null stands for both a 0 and a FAIL answer, so test the result before reading the block.
  const uint64_t answer = Call(ffgl::kGetInfo, 0, nullptr);
  if (answer == 0 || answer == ffgl::kFail) return nullptr;
  return reinterpret_cast<const ffgl::PluginInfoBlock*>(static_cast<uintptr_t>(answer));
}

const ffgl::PluginExtendedInfoBlock* PluginLibrary::ExtendedInfo() const {
  const uint64_t answer = Call(ffgl::kGetExtendedInfo, 0, nullptr);
  if (answer == 0 || answer == ffgl::kFail) return nullptr;
  return reinterpret_cast<const ffgl::PluginExtendedInfoBlock*>(static_cast<uintptr_t>(answer));
}

// Load does not send this code and the destructor does not send kDeInitialise, so both calls are
// up to the user of the class.
uint64_t PluginLibrary::Initialise() const { return Call(ffgl::kInitialiseV2, 0, nullptr); }
uint64_t PluginLibrary::DeInitialise() const { return Call(ffgl::kDeInitialise, 0, nullptr); }
uint64_t PluginLibrary::ParameterCount() const { return Call(ffgl::kGetNumParameters, 0, nullptr); }
uint64_t PluginLibrary::ParameterName(uint32_t index) const {
  return Call(ffgl::kGetParameterName, index, nullptr);
}
uint64_t PluginLibrary::ParameterDefault(uint32_t index) const {
  return Call(ffgl::kGetParameterDefault, index, nullptr);
}
uint64_t PluginLibrary::ParameterType(uint32_t index) const {
  return Call(ffgl::kGetParameterType, index, nullptr);
}
uint64_t PluginLibrary::Capability(uint32_t capability) const {
  return Call(ffgl::kGetPluginCaps, capability, nullptr);
}
uint64_t PluginLibrary::ParameterUsage(uint32_t index) const {
  return Call(ffgl::kGetParameterUsage, index, nullptr);
}
uint64_t PluginLibrary::ShortName() const { return Call(ffgl::kGetShortName, 0, nullptr); }

uint64_t PluginLibrary::Range(uint32_t index, float* min, float* max) const {
  // The plug-in fills in min and max. They are copied out whatever it answers, so after a failure
  // they hold 0 or whatever was written, and the answer must be checked before they are used.
  ffgl::RangeData range{index, 0.0f, 0.0f};
  const uint64_t answer = CallWith(ffgl::kGetRange, &range, nullptr);
  if (min) *min = range.min;
  if (max) *max = range.max;
  return answer;
}

uint64_t PluginLibrary::Thumbnail(ffgl::ThumbnailData* data) const {
  return CallWith(ffgl::kGetThumbnail, data, nullptr);
}
uint64_t PluginLibrary::FileExtensionCount(uint32_t index) const {
  return Call(ffgl::kGetNumFileExtensions, index, nullptr);
}
uint64_t PluginLibrary::FileExtension(uint32_t index, uint32_t number) const {
  // ElementRef serves several codes: its second field holds an extension number here, a position
  // for ElementIndex and an element for ElementName and ElementValue.
  const ffgl::ElementRef ref{index, number};
  return CallWith(ffgl::kGetFileExtension, &ref, nullptr);
}
uint64_t PluginLibrary::ElementIndexCount(uint32_t index) const {
  return Call(ffgl::kGetNumElementIndices, index, nullptr);
}
uint64_t PluginLibrary::ElementIndex(uint32_t index, uint32_t position) const {
  const ffgl::ElementRef ref{index, position};
  return CallWith(ffgl::kGetElementIndex, &ref, nullptr);
}
uint64_t PluginLibrary::ParameterGroup(uint32_t index, char* buffer, uint32_t size) const {
  ffgl::TextBufferData data{index, buffer, size};
  return CallWith(ffgl::kGetParameterGroup, &data, nullptr);
}

std::string PluginLibrary::ParameterGroupText(uint32_t index) const {
  char buffer[256] = {};
  // The plug-in is told of 255 of the 256 zeroed bytes, so text that fills them without a
  // terminator is still ended by the last zero. A refused query gives the same empty string as a
  // parameter without a group.
  if (ParameterGroup(index, buffer, sizeof buffer - 1) != ffgl::kSuccess) return std::string();
  return std::string(buffer);
}

// ---- Instance or prototype.

uint64_t PluginLibrary::ElementCount(uint32_t index, void* instance) const {
  return Call(ffgl::kGetNumElements, index, instance);
}
uint64_t PluginLibrary::ElementName(uint32_t index, uint32_t element, void* instance) const {
  const ffgl::ElementRef ref{index, element};
  return CallWith(ffgl::kGetElementName, &ref, instance);
}
uint64_t PluginLibrary::ElementValue(uint32_t index, uint32_t element, void* instance) const {
  const ffgl::ElementRef ref{index, element};
  return CallWith(ffgl::kGetElementValue, &ref, instance);
}
uint64_t PluginLibrary::Visibility(uint32_t index, void* instance) const {
  return Call(ffgl::kGetParameterVisibility, index, instance);
}

// ---- Instance codes.

uint64_t PluginLibrary::Instantiate(const ffgl::Viewport& viewport) const {
  // No instance exists yet, so the handle is null. The answer is the new handle itself rather than
  // kSuccess, which is why PluginInstance::Create tests it against FAIL and 0.
  return CallWith(ffgl::kInstantiateGL, &viewport, nullptr);
}
uint64_t PluginLibrary::DeInstantiate(void* instance) const {
  return Call(ffgl::kDeInstantiateGL, 0, instance);
}
uint64_t PluginLibrary::ParameterDisplay(void* instance, uint32_t index) const {
  return Call(ffgl::kGetParameterDisplay, index, instance);
}

uint64_t PluginLibrary::SetParameter(void* instance, uint32_t index, float value) const {
  ffgl::SetParameterData data{};
  data.index = index;
  // raw is cleared before floatBits is written; in the opposite order the float would be wiped
  // wherever the two share storage.
  data.value.raw = 0;
  data.value.floatBits = static_cast<uint32_t>(FloatBits(value));
  return CallWith(ffgl::kSetParameter, &data, instance);
}

// Sends the same code as SetParameter but fills the text member. The parameter's type is not
// checked here, so the caller must pick the wrapper that fits it.
uint64_t PluginLibrary::SetTextParameter(void* instance, uint32_t index, const char* text) const {
  ffgl::SetParameterData data{};
  data.index = index;
  data.value.text = text;
  return CallWith(ffgl::kSetParameter, &data, instance);
}

uint64_t PluginLibrary::GetParameter(void* instance, uint32_t index) const {
  return Call(ffgl::kGetParameter, index, instance);
}
uint64_t PluginLibrary::InputStatus(void* instance, uint32_t input) const {
  return Call(ffgl::kGetInputStatus, input, instance);
}
uint64_t PluginLibrary::ProcessOpenGL(void* instance, const ffgl::ProcessOpenGLData& data) const {
  return CallWith(ffgl::kProcessOpenGL, &data, instance);
}
uint64_t PluginLibrary::SetTime(void* instance, double seconds) const {
  // The time goes by address because the plug-in expects a pointer to a double, whereas
  // SetSampleRate puts its integer directly into the input.
  return CallWith(ffgl::kSetTime, &seconds, instance);
}
uint64_t PluginLibrary::Connect(void* instance) const { return Call(ffgl::kConnect, 0, instance); }
uint64_t PluginLibrary::Disconnect(void* instance) const {
  return Call(ffgl::kDisconnect, 0, instance);
}
uint64_t PluginLibrary::Resize(void* instance, const ffgl::Viewport& viewport) const {
  return CallWith(ffgl::kResize, &viewport, instance);
}
uint64_t PluginLibrary::SetElementValue(void* instance, uint32_t index, uint32_t element,
                                        float value) const {
  // The float is an ordinary structure member here, so it needs no FloatBits conversion.
  const ffgl::SetElementValueData data{index, element, value};
  return CallWith(ffgl::kSetElementValue, &data, instance);
}
uint64_t PluginLibrary::SetBeatInfo(void* instance, float bpm, float barPhase) const {
  const ffgl::BeatInfo beat{bpm, barPhase};
  return CallWith(ffgl::kSetBeatInfo, &beat, instance);
}
uint64_t PluginLibrary::SetHostInfo(void* instance, const char* name, const char* version) const {
  const ffgl::HostInfo info{name, version};
  return CallWith(ffgl::kSetHostInfo, &info, instance);
}
uint64_t PluginLibrary::SetSampleRate(void* instance, uint32_t rate) const {
  return Call(ffgl::kSetSampleRate, rate, instance);
}
uint64_t PluginLibrary::ParameterEvents(void* instance, ffgl::ParamEventsData* data) const {
  return CallWith(ffgl::kGetParameterEvents, data, instance);
}
uint64_t PluginLibrary::EnableCapability(void* instance, uint32_t capability) const {
  return Call(ffgl::kEnablePluginCap, capability, instance);
}
uint64_t PluginLibrary::ParameterDisplayName(void* instance, uint32_t index, char* buffer,
                                             uint32_t size) const {
  ffgl::TextBufferData data{index, buffer, size};
  return CallWith(ffgl::kGetParameterDisplayName, &data, instance);
}

std::string PluginLibrary::ParameterDisplayNameText(void* instance, uint32_t index) const {
  char buffer[256] = {};
  // One byte is held back as in ParameterGroupText, so the result stays terminated even if the
  // plug-in uses the whole size it was given.
  if (ParameterDisplayName(instance, index, buffer, sizeof buffer - 1) != ffgl::kSuccess) {
    return std::string();
  }
  return std::string(buffer);
}

// ---- The whole parameter table.

bool PluginLibrary::ReadParameters(std::vector<ParameterRecord>* out, std::string* error,
                                   void* instance) const {
  // Failures leave through this helper, which stores the reason if the caller wants one. Records
  // finished before the failure stay in the output, so its contents form a full table only when
  // the result is true.
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Unlike error, out is used without a null test and must point to a vector. Earlier contents are
  // discarded even if the read then fails.
  out->clear();
  const uint64_t count = ParameterCount();
  if (count == ffgl::kFail) return fail("the plug-in cannot count its parameters (code 4: FAIL)");
  // The limit keeps a garbage answer from driving a huge loop and also ensures that the 32-bit
  // index can reach count.
  if (count > 4096) return fail("implausible parameter count " + std::to_string(count));

  for (uint32_t i = 0; i < count; ++i) {
    const std::string where = "parameter " + std::to_string(i) + ": ";
    ParameterRecord record;
    record.index = i;

    const char* name = AsText(ParameterName(i));
    if (name == nullptr) return fail(where + "no name (code 5)");
    record.name = name;

    const uint64_t type = ParameterType(i);
    // FAIL is tested on the full 64-bit answer, before the cast to int32_t can drop the upper
    // bits.
    if (type == ffgl::kFail) return fail(where + "no type (code 15)");
    record.type = static_cast<int32_t>(type);

    // Code 6 answers a text pointer or float bits depending on the type, so the type has to be
    // read first. A 0 is a missing text for a text type but the valid default 0.0f for a numeric
    // one.
    const uint64_t def = ParameterDefault(i);
    if (ffgl::IsTextType(record.type)) {
      const char* text = AsText(def);
      if (text == nullptr) return fail(where + "no default text (code 6)");
      record.defaultText = text;
    } else {
      if (def == ffgl::kFail) return fail(where + "no default (code 6)");
      record.defaultValue = AsFloat(def);
    }

    // The range is required of text parameters too; a plug-in that refuses it for one of them
    // fails the whole read.
    if (Range(i, &record.min, &record.max) != ffgl::kSuccess) {
      return fail(where + "no range (code 41)");
    }

    // A parameter without elements must answer 0, which skips the loop, and not FAIL. Count, names
    // and values are asked of the same instance so that they describe one state.
    const uint64_t elements = ElementCount(i, instance);
    if (elements == ffgl::kFail) return fail(where + "no element count (code 31)");
    if (elements > 4096) return fail(where + "implausible element count");
    for (uint32_t e = 0; e < elements; ++e) {
      ParameterRecord::Element element;
      const char* elementName = AsText(ElementName(i, e, instance));
      if (elementName == nullptr) {
        return fail(where + "element " + std::to_string(e) + " has no name (code 35)");
      }
      element.name = elementName;
      const uint64_t value = ElementValue(i, e, instance);
      if (value == ffgl::kFail) {
        return fail(where + "element " + std::to_string(e) + " has no value (code 36)");
      }
      element.value = AsFloat(value);
      record.elements.push_back(element);
    }

    const uint64_t usage = ParameterUsage(i);
    if (usage == ffgl::kFail) return fail(where + "no usage (code 32)");
    record.usage = static_cast<uint32_t>(usage);

    const uint64_t visible = Visibility(i, instance);
    if (visible == ffgl::kFail) return fail(where + "no visibility (code 45)");
    record.visible = visible != 0;

    // Group and display name are optional: a refused query leaves the string empty and the read
    // goes on.
    record.group = ParameterGroupText(i);
    if (instance != nullptr) record.displayName = ParameterDisplayNameText(instance, i);
    // The record is moved from here and must not be read afterwards; the next pass builds a fresh
    // one with default values.
    out->push_back(std::move(record));
  }
  return true;
}

}  // namespace hostkit
