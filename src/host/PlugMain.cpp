/*
 * Answers the host's single entry call by passing the function code through three dispatchers in
 * turn. The first serves codes that need only the plug-in description or a lazily built prototype,
 * the second reads parameter records from the instance or else the prototype, and the third needs
 * a live instance. Handles count as live only while they are in the instance list, which
 * instantiation fills last and de-instantiation clears before destroying the object. Answers
 * travel as 64-bit values holding a status, a number, float bits or a pointer, so the failure
 * value depends on the code.
 */
#include "host/PlugMain.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "base/gl/HostStateKeeper.h"
#include "host/CFFGLPlugin.h"
#include "host/GLLoader.h"
#include "host/PluginInfo.h"
#include "host/TextBufferRecord.h"

namespace {

using ffgl::kFail;
using ffgl::kSuccess;

// Process-wide state of the entry.
// Owned here so that a host unloading the library without de-initialising does not
// leak it; it holds no GL object, so destroying it at unload needs no context.
std::unique_ptr<CFFGLPlugin> gPrototype;
ffgl::LogFn gLogFunction = nullptr;
// Instances handed out and not yet destroyed: a handle the host made up or already
// gave back is refused instead of being dereferenced.
std::vector<CFFGLPlugin*> gInstances;
// Hosts with several outputs call from several threads, one context each: the two
// lists above are made, looked up and changed under this lock (never held across GL).
std::mutex gEntryMutex;

uint64_t PointerBits(const void* p) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

template <typename T>
T* InputPointer(uint64_t input) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(input));
}

// Only the low 32 bits carry the number; whatever the host leaves in the upper half is dropped.
uint32_t InputIndex(uint64_t input) { return static_cast<uint32_t>(input & 0xFFFFFFFFu); }

// Carries the bit pattern, not the numeric value: 1.0f is returned as 0x3F800000 with the upper 32
// bits zero.
uint64_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

float FloatFromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Compares the address only and never reads through it, so a stale or made-up handle just gives
// null. The lock covers the lookup alone: the host must not destroy an instance while another call
// on it is still running.
CFFGLPlugin* LiveInstance(void* handle) {
  if (!handle) return nullptr;
  auto* plugin = static_cast<CFFGLPlugin*>(handle);
  std::lock_guard<std::mutex> lock(gEntryMutex);
  return std::find(gInstances.begin(), gInstances.end(), plugin) != gInstances.end() ? plugin
                                                                                     : nullptr;
}

void ForgetInstance(CFFGLPlugin* plugin) {
  std::lock_guard<std::mutex> lock(gEntryMutex);
  gInstances.erase(std::remove(gInstances.begin(), gInstances.end(), plugin), gInstances.end());
}

// Builds the prototype on first need, so queries work whether or not the host initialised first.
// The factory runs with the entry lock held, and that mutex is not recursive: a plug-in
// constructor must not call back into the entry.
bool EnsurePrototype() {
  const PluginInfo* info = RegisteredPluginInfo();
  if (!info) return false;
  std::lock_guard<std::mutex> lock(gEntryMutex);
  if (gPrototype) return true;
  CFFGLPlugin* created = nullptr;
  // A factory may report failure and still have set the pointer, so it is deleted here; deleting
  // null does nothing.
  if (info->Factory()(&created) != FF_SUCCESS || !created) {
    delete created;
    return false;
  }
  gPrototype.reset(created);
  return true;
}

const CFFGLPluginManager* InstanceOrPrototype(CFFGLPlugin* instance) {
  if (instance) return instance;
  return EnsurePrototype() ? gPrototype.get() : nullptr;
}

// Builds an instance in a fixed order: defaults first, then the GL loader, then InitGL, and
// registration last. Until the final release the unique_ptr owns the object, so each early return
// destroys it. The host's context must be current, since the loader and InitGL work on it.
uint64_t Instantiate(const ffgl::Viewport* viewport) {
  const PluginInfo* info = RegisteredPluginInfo();
  if (!info || !viewport) return kFail;
  if (!EnsurePrototype()) return kFail;
  CFFGLPlugin* created = nullptr;
  if (info->Factory()(&created) != FF_SUCCESS || !created) {
    delete created;
    return kFail;
  }
  std::unique_ptr<CFFGLPlugin> plugin(created);
  const auto& records = gPrototype->ParamInfos();
  // The defaults come from the prototype's records. Lookup goes by the index field rather than the
  // position in the deque, so an index without a record is skipped.
  for (uint32_t i = 0; i < records.size(); ++i) {
    const ParamInfo* record = gPrototype->FindParamInfo(i);
    if (!record) continue;
    const FFResult r = ffgl::IsTextType(record->type)
                           ? plugin->SetTextParameter(i, record->defaultText.c_str())
                           : plugin->SetFloatParameter(i, record->defaultValue);
    // No GL set-up has run at this point, so there is no DeInitGL to call; destroying the object
    // is enough.
    if (r == FF_FAIL) return kFail;
  }
  if (!EnsureGLLoader()) return kFail;
  {
    // The keeper lives for this block only and also spans the DeInitGL that cleans up after a
    // partly finished InitGL.
    const ffglex::HostStateKeeper keeper;
    if (plugin->InitGL(viewport) != FF_SUCCESS) {
      plugin->DeInitGL();
      return kFail;
    }
  }
  {
    std::lock_guard<std::mutex> lock(gEntryMutex);
    // Only a fully initialised instance becomes a valid handle. The pointer is released after
    // this, so if push_back throws the object still has an owner.
    gInstances.push_back(plugin.get());
  }
  return PointerBits(plugin.release());
}

// Expects a handle already checked by LiveInstance. The result of Disconnect is ignored, because
// the instance goes away in either case.
uint64_t DeInstantiate(CFFGLPlugin* plugin) {
  if (plugin->Connected()) {
    plugin->Disconnect();
    plugin->SetConnected(false);
  }
  // Leaves the list before anything is torn down, so a later call with this handle is refused
  // rather than reaching a half-destroyed object.
  ForgetInstance(plugin);
  {
    const ffglex::HostStateKeeper keeper;
    plugin->DeInitGL();
    // Deleted inside the keeper's block, so GL calls made by member destructors fall within its
    // lifetime too.
    delete plugin;
  }
  return kSuccess;
}

// Serves a two-step exchange: with a null events array it only counts the records with pending
// events and clears nothing, then with an array it writes them and clears what it wrote.
uint64_t ParameterEvents(CFFGLPlugin* plugin, ffgl::ParamEventsData* data) {
  plugin->PrepareParameterEvents();
  auto& records = plugin->ParamInfos();
  if (!data->events) {
    data->count = static_cast<uint32_t>(std::count_if(
        records.begin(), records.end(), [](const ParamInfo& r) { return r.pendingEvents != 0; }));
    return kSuccess;
  }
  uint32_t written = 0;
  for (ParamInfo& record : records) {
    // The count field holds the capacity on entry. With three records pending and room for two,
    // the first two are written and cleared, and the third stays pending for the next call.
    if (written >= data->count) break;
    if (record.pendingEvents == 0) continue;
    data->events[written].index = record.index;
    data->events[written].flags = record.pendingEvents;
    record.pendingEvents = 0;
    ++written;
  }
  data->count = written;
  return kSuccess;
}

// Copies the first min(length, size) bytes and nothing else: no terminating NUL, the
// rest of the host's buffer as the host prepared it.
uint64_t CopyText(const std::string& text, const ffgl::TextDestination& to) {
  // Text longer than the host's buffer is cut and still reported as success; an empty text leaves
  // the buffer untouched.
  const size_t n = std::min<size_t>(text.size(), to.size);
  if (n > 0) std::memcpy(to.buffer, text.data(), n);
  return kSuccess;
}

// Codes that answer from the plug-in description or the prototype.
uint64_t DispatchGlobal(uint32_t code, uint64_t input, bool& handled) {
  // Set up front so that a failed answer still counts as handled; only the default of the second
  // switch passes a code on to the next dispatcher.
  handled = true;
  switch (code) {
    case ffgl::kGetInfo: {
      const PluginInfo* info = RegisteredPluginInfo();
      return info ? PointerBits(info->BasicInfo()) : 0;
    }
    case ffgl::kGetExtendedInfo: {
      const PluginInfo* info = RegisteredPluginInfo();
      return info ? PointerBits(info->ExtendedInfo()) : 0;
    }
    case ffgl::kInitialiseV2:
      return EnsurePrototype() ? kSuccess : kFail;
    case ffgl::kDeInitialise:
      if (!RegisteredPluginInfo()) return kFail;
      {
        std::lock_guard<std::mutex> lock(gEntryMutex);
        // Text pointers handed out from the prototype's records end here. Live instances are not
        // touched, and the next query that needs a prototype builds a new one.
        gPrototype.reset();
      }
      return kSuccess;
    case ffgl::kInstantiateGL:
      return Instantiate(InputPointer<const ffgl::Viewport>(input));
    case ffgl::kGetThumbnail: {
      auto* thumb = InputPointer<ffgl::ThumbnailData>(input);
      // Zero sizes go with the failure, so a host that reads the record anyway finds an empty
      // picture.
      if (thumb) thumb->width = thumb->height = 0;
      return kFail;
    }
    default:
      break;
  }

  // Everything below reads the prototype's records.
  switch (code) {
    // This switch only filters. Codes meant for the later dispatchers leave before
    // EnsurePrototype, so they do not build a prototype here.
    case ffgl::kGetNumParameters:
    case ffgl::kGetParameterName:
    case ffgl::kGetParameterDefault:
    case ffgl::kGetPluginCaps:
    case ffgl::kGetParameterType:
    case ffgl::kGetParameterUsage:
    case ffgl::kGetShortName:
    case ffgl::kGetRange:
    case ffgl::kGetNumFileExtensions:
    case ffgl::kGetFileExtension:
    case ffgl::kGetNumElementIndices:
    case ffgl::kGetElementIndex:
    case ffgl::kGetParameterGroup:
      break;
    default:
      handled = false;
      return kFail;
  }
  if (!EnsurePrototype()) {
    // These two codes answer with a text pointer, so their failure is null; kFail would look like
    // an address.
    return code == ffgl::kGetParameterName || code == ffgl::kGetFileExtension ? 0 : kFail;
  }
  const CFFGLPlugin& proto = *gPrototype;
  const uint32_t index = InputIndex(input);
  switch (code) {
    case ffgl::kGetNumParameters:
      return proto.ParamInfos().size();
    case ffgl::kGetParameterName: {
      const ParamInfo* r = proto.FindParamInfo(index);
      return r ? PointerBits(r->name.c_str()) : 0;
    }
    case ffgl::kGetParameterDefault: {
      const ParamInfo* r = proto.FindParamInfo(index);
      if (!r) return kFail;
      // The same code answers in two forms, chosen by the type: a pointer for file and text
      // parameters, float bits otherwise, so a default of 0.5 comes back as 0x3F000000.
      return ffgl::IsTextType(r->type) ? PointerBits(r->defaultText.c_str())
                                       : FloatBits(r->defaultValue);
    }
    case ffgl::kGetPluginCaps:
      // For this code the input is a capability number, not a parameter index.
      switch (index) {
        case ffgl::kCapSetTime:
          return 1;
        case ffgl::kCapMinInputFrames:
          // A negative count cast to 64 bits unsigned would turn into a huge number, so it is
          // raised to 0 first.
          return static_cast<uint64_t>(std::max(proto.MinInputs(), 0));
        case ffgl::kCapMaxInputFrames:
          return static_cast<uint64_t>(std::max(proto.MaxInputs(), 0));
        default:
          return 0;
      }
    case ffgl::kGetParameterType: {
      const ParamInfo* r = proto.FindParamInfo(index);
      return r ? static_cast<uint32_t>(r->type) : kFail;
    }
    case ffgl::kGetParameterUsage: {
      const ParamInfo* r = proto.FindParamInfo(index);
      return r ? static_cast<uint32_t>(r->usage) : kFail;
    }
    case ffgl::kGetShortName:
      // Goes through gPrototype because GetShortName is not const and proto is a const reference.
      return PointerBits(gPrototype->GetShortName());
    case ffgl::kGetRange: {
      auto* range = InputPointer<ffgl::RangeData>(input);
      if (!range) return kFail;
      const ParamInfo* r = proto.FindParamInfo(range->index);
      // An unknown index still succeeds and gets the range 0 to 1, the same as a fresh record's.
      range->min = r ? r->min : 0.0f;
      range->max = r ? r->max : 1.0f;
      return kSuccess;
    }
    case ffgl::kGetNumFileExtensions: {
      const ParamInfo* r = proto.FindParamInfo(index);
      return r ? r->fileExtensions.size() : 0;
    }
    case ffgl::kGetFileExtension: {
      // A text answer: null, never the FAIL pattern a host would read as an address.
      auto* ref = InputPointer<const ffgl::ElementRef>(input);
      if (!ref) return 0;
      const ParamInfo* r = proto.FindParamInfo(ref->index);
      if (!r || ref->element >= r->fileExtensions.size()) return 0;
      return PointerBits(r->fileExtensions[ref->element].c_str());
    }
    case ffgl::kGetNumElementIndices: {
      const ParamInfo* r = proto.FindParamInfo(index);
      return r ? r->elementIndices.size() : 0;
    }
    case ffgl::kGetElementIndex: {
      auto* ref = InputPointer<const ffgl::ElementRef>(input);
      if (!ref) return kFail;
      const ParamInfo* r = proto.FindParamInfo(ref->index);
      // The element is a position in the list, so the last valid one is size - 1; with an empty
      // list every position fails.
      if (!r || ref->element >= r->elementIndices.size()) return kFail;
      return r->elementIndices[ref->element];
    }
    case ffgl::kGetParameterGroup: {
      ffgl::TextDestination to{};
      if (!ffgl::ReadTextDestination(InputPointer<const void>(input), &to)) return kFail;
      const ParamInfo* r = proto.FindParamInfo(to.index);
      if (!r) return kFail;
      return CopyText(r->group, to);
    }
  }
  return kFail;
}

// Codes that read records of the instance when there is one, else of the prototype.
uint64_t DispatchRecords(uint32_t code, uint64_t input, CFFGLPlugin* instance, bool& handled) {
  handled = true;
  switch (code) {
    case ffgl::kGetNumElements:
    case ffgl::kGetElementName:
    case ffgl::kGetElementValue:
    case ffgl::kGetParameterVisibility:
      break;
    default:
      handled = false;
      return kFail;
  }
  const bool pointerAnswer = code == ffgl::kGetElementName;
  // An instance's own records come first because they can drift from the prototype's, for example
  // after kSetElementValue. A refused handle arrives here as null and reads the prototype.
  const CFFGLPluginManager* records = InstanceOrPrototype(instance);
  if (!records) return pointerAnswer ? 0 : kFail;
  switch (code) {
    case ffgl::kGetNumElements: {
      const ParamInfo* r = records->FindParamInfo(InputIndex(input));
      // Zero means a parameter without elements, while kFail means there is no such parameter.
      return r ? r->elements.size() : kFail;
    }
    case ffgl::kGetParameterVisibility: {
      const ParamInfo* r = records->FindParamInfo(InputIndex(input));
      return r ? (r->visible ? 1 : 0) : kFail;
    }
    default:
      break;
  }
  // The two codes left, element name and element value, both pass an ElementRef.
  auto* ref = InputPointer<const ffgl::ElementRef>(input);
  if (!ref) return pointerAnswer ? 0 : kFail;
  const ParamInfo* r = records->FindParamInfo(ref->index);
  const bool found = r && ref->element < r->elements.size();
  if (code == ffgl::kGetElementName)
    return found ? PointerBits(r->elements[ref->element].name.c_str()) : 0;
  return found ? FloatBits(r->elements[ref->element].value) : kFail;
}

uint64_t DispatchInstance(uint32_t code, uint64_t input, CFFGLPlugin* plugin) {
  const uint32_t index = InputIndex(input);
  switch (code) {
    case ffgl::kGetParameterDisplay:
      return PointerBits(plugin->GetParameterDisplay(index));
    case ffgl::kSetParameter: {
      auto* data = InputPointer<const ffgl::SetParameterData>(input);
      if (!data) return kFail;
      // The value is a union of float bits and a text pointer, and the record's type is what tells
      // which one the host filled in. An index without a record is treated as a float.
      const ParamInfo* record =
          EnsurePrototype() ? gPrototype->FindParamInfo(data->index) : nullptr;
      if (record && ffgl::IsTextType(record->type))
        return plugin->SetTextParameter(data->index, data->value.text);
      return plugin->SetFloatParameter(data->index, FloatFromBits(data->value.floatBits));
    }
    case ffgl::kGetParameter: {
      const ParamInfo* record = plugin->FindParamInfo(index);
      if (record && ffgl::IsTextType(record->type))
        return PointerBits(plugin->GetTextParameter(index));
      return FloatBits(plugin->GetFloatParameter(index));
    }
    case ffgl::kGetInputStatus:
      return plugin->GetInputStatus(index);
    case ffgl::kProcessOpenGL: {
      auto* data = InputPointer<const ffgl::ProcessOpenGLData>(input);
      if (!data) return kFail;
      // Covers hosts that send frames without a connect call. The result is not checked and the
      // flag is set regardless, so this runs once and not again until a disconnect clears the
      // flag.
      if (!plugin->Connected()) {
        plugin->Connect();
        plugin->SetConnected(true);
      }
      // Declared after the connect step and destroyed after ProcessOpenGL has returned, so it
      // spans exactly the drawing.
      const ffglex::HostStateKeeper keeper;
      return plugin->ProcessOpenGL(data);
    }
    case ffgl::kDeInstantiateGL:
      return DeInstantiate(plugin);
    case ffgl::kSetTime: {
      auto* seconds = InputPointer<const double>(input);
      if (!seconds) return kFail;
      plugin->SetTime(*seconds);
      return kSuccess;
    }
    case ffgl::kConnect: {
      const FFResult r = plugin->Connect();
      // The flag changes only on success: after a failed first connect it stays false, and the
      // next frame calls Connect again.
      if (r != FF_SUCCESS) return r;
      plugin->SetConnected(true);
      return kSuccess;
    }
    case ffgl::kDisconnect: {
      const FFResult r = plugin->Disconnect();
      if (r != FF_SUCCESS) return r;
      plugin->SetConnected(false);
      return kSuccess;
    }
    case ffgl::kResize: {
      auto* viewport = InputPointer<const ffgl::Viewport>(input);
      if (!viewport) return kFail;
      // Only the size is recorded (no GL, so no state keeper): targets follow it inside
      // the next frame's call.
      plugin->Resize(viewport);
      return kSuccess;
    }
    case ffgl::kSetElementValue: {
      auto* data = InputPointer<const ffgl::SetElementValueData>(input);
      if (!data) return kFail;
      ParamInfo* r = plugin->FindParamInfo(data->index);
      if (!r || data->element >= r->elements.size()) return kFail;
      // Changes this instance's record only; the prototype and other instances keep their values.
      r->elements[data->element].value = data->value;
      return kSuccess;
    }
    case ffgl::kSetBeatInfo: {
      auto* beat = InputPointer<const ffgl::BeatInfo>(input);
      if (!beat) return kFail;
      plugin->SetBeatInfo(beat->bpm, beat->barPhase);
      return kSuccess;
    }
    case ffgl::kSetHostInfo: {
      auto* host = InputPointer<const ffgl::HostInfo>(input);
      if (!host) return kFail;
      plugin->SetHostInfo(host->name, host->version);
      return kSuccess;
    }
    case ffgl::kSetSampleRate:
      // The rate travels in the input value itself, in the low 32 bits, not behind a pointer.
      plugin->SetSampleRate(index);
      return kSuccess;
    case ffgl::kGetParameterEvents: {
      auto* data = InputPointer<ffgl::ParamEventsData>(input);
      if (!data) return kFail;
      return ParameterEvents(plugin, data);
    }
    case ffgl::kGetParameterDisplayName: {
      ffgl::TextDestination to{};
      if (!ffgl::ReadTextDestination(InputPointer<const void>(input), &to)) return kFail;
      const ParamInfo* r = plugin->FindParamInfo(to.index);
      if (!r) return kFail;
      return CopyText(r->displayName, to);
    }
    default:
      return kFail;
  }
}

// The order matters: global codes are answered without looking at the handle, and record codes
// accept a null instance, so the check for a live instance comes only after both.
uint64_t Dispatch(uint32_t code, uint64_t input, void* handle) {
  bool handled = false;
  uint64_t result = DispatchGlobal(code, input, handled);
  if (handled) return result;

  CFFGLPlugin* instance = LiveInstance(handle);
  result = DispatchRecords(code, input, instance, handled);
  if (handled) return result;

  if (code == ffgl::kEnablePluginCap) return kFail;  // nothing here can be switched on
  if (!instance) return kFail;
  return DispatchInstance(code, input, instance);
}

}  // namespace

uint64_t DispatchPlugMain(uint32_t code, uint64_t input, void* instance) {
  // An exception must never unwind into the host.
  try {
    return Dispatch(code, input, instance);
  } catch (...) {
    return kFail;
  }
}

void StoreLogCallback(ffgl::LogFn fn) { gLogFunction = fn; }
