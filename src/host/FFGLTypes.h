// Binary interface between an FFGL 2.1 host and a plug-in: function codes, result
// values and the structures the host passes through plugMain. Laid out exactly as
// hosts lay them out on 64-bit platforms (pointers 8 bytes, natural alignment).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ffgl {

constexpr uint64_t kSuccess = 0;
constexpr uint64_t kFail = 0xFFFFFFFFu;

using PlugMainFn = uint64_t (*)(uint32_t code, uint64_t input, void* instance);
using LogFn = void (*)(const char* text);
using SetLogCallbackFn = void (*)(LogFn);

enum Code : uint32_t {
  kGetInfo = 0,
  kInitialise = 1,
  kDeInitialise = 2,
  kProcessFrame = 3,
  kGetNumParameters = 4,
  kGetParameterName = 5,
  kGetParameterDefault = 6,
  kGetParameterDisplay = 7,
  kSetParameter = 8,
  kGetParameter = 9,
  kGetPluginCaps = 10,
  kInstantiate = 11,
  kDeInstantiate = 12,
  kGetExtendedInfo = 13,
  kProcessFrameCopy = 14,
  kGetParameterType = 15,
  kGetInputStatus = 16,
  kProcessOpenGL = 17,
  kInstantiateGL = 18,
  kDeInstantiateGL = 19,
  kSetTime = 20,
  kConnect = 21,
  kDisconnect = 22,
  kResize = 23,
  kGetNumElements = 31,
  kGetParameterUsage = 32,
  kGetShortName = 33,
  kInitialiseV2 = 34,
  kGetElementName = 35,
  kGetElementValue = 36,
  kSetElementValue = 37,
  kSetBeatInfo = 38,
  kSetHostInfo = 39,
  kSetSampleRate = 40,
  kGetRange = 41,
  kGetThumbnail = 42,
  kGetNumFileExtensions = 43,
  kGetFileExtension = 44,
  kGetParameterVisibility = 45,
  kGetParameterEvents = 46,
  kGetNumElementIndices = 47,
  kGetElementIndex = 48,
  kEnablePluginCap = 49,
  kGetParameterGroup = 50,
  kGetParameterDisplayName = 51,
};

enum Capability : uint32_t {
  kCapSetTime = 5,
  kCapMinInputFrames = 10,
  kCapMaxInputFrames = 11,
  kCapTopLeftTextureOrientation = 16,
};

enum ParamType : int32_t {
  kTypeBoolean = 0,
  kTypeEvent = 1,
  kTypeRed = 2,
  kTypeGreen = 3,
  kTypeBlue = 4,
  kTypeStandard = 10,
  kTypeOption = 11,
  kTypeBuffer = 12,
  kTypeFile = 14,
  kTypeText = 100,
  kTypeHue = 200,
  kTypeSaturation = 201,
  kTypeBrightness = 202,
  kTypeAlpha = 203,
};

inline bool IsTextType(int32_t type) { return type == kTypeFile || type == kTypeText; }

// Code 0.
struct PluginInfoBlock {
  uint32_t apiMajor;
  uint32_t apiMinor;
  char uniqueId[4];
  char name[16];
  uint32_t pluginType;
};

// Code 13.
struct PluginExtendedInfoBlock {
  uint32_t pluginMajor;
  uint32_t pluginMinor;
  const char* description;
  const char* about;
  uint32_t dataSize;
  const void* data;
};

// Codes 18 and 23.
struct Viewport {
  uint32_t x;
  uint32_t y;
  uint32_t width;
  uint32_t height;
};

// A texture the host hands in: the picture occupies width x height texels of a
// texture allocated at hardwareWidth x hardwareHeight.
struct TextureDesc {
  uint32_t width;
  uint32_t height;
  uint32_t hardwareWidth;
  uint32_t hardwareHeight;
  uint32_t handle;
};

// Code 17.
struct ProcessOpenGLData {
  uint32_t inputTextureCount;
  TextureDesc** inputTextures;
  uint32_t hostFbo;
};

// Code 8: the value is a float in its first four bytes or a text pointer.
struct SetParameterData {
  uint32_t index;
  union {
    uint32_t floatBits;
    const char* text;
    uint64_t raw;
  } value;
};

// Code 41.
struct RangeData {
  uint32_t index;
  float min;
  float max;
};

// Codes 35, 36, 44 (extension number in element) and 48 (position in element).
struct ElementRef {
  uint32_t index;
  uint32_t element;
};

// Code 37.
struct SetElementValueData {
  uint32_t index;
  uint32_t element;
  float value;
};

// Code 38.
struct BeatInfo {
  float bpm;
  float barPhase;
};

// Code 39.
struct HostInfo {
  const char* name;
  const char* version;
};

// Code 42.
struct ThumbnailData {
  uint32_t width;
  uint32_t height;
  void* pixels;
};

// One entry written by code 46.
struct ParamEvent {
  uint32_t index;
  uint64_t flags;
};

// Code 46.
struct ParamEventsData {
  uint32_t count;
  ParamEvent* events;
};

// Codes 50 and 51, as our header lays them out. The entry reads the record through
// host/TextBufferRecord.h, which also takes hosts that send the size before the pointer.
struct TextBufferData {
  uint32_t index;
  char* buffer;
  uint32_t size;
};

static_assert(sizeof(PluginInfoBlock) == 32, "basic info block is 32 bytes");
static_assert(offsetof(PluginInfoBlock, uniqueId) == 8, "id at byte 8");
static_assert(offsetof(PluginInfoBlock, name) == 12, "name at byte 12");
static_assert(offsetof(PluginInfoBlock, pluginType) == 28, "type at byte 28");
static_assert(sizeof(PluginExtendedInfoBlock) == 40, "extended block is 40 bytes");
static_assert(offsetof(PluginExtendedInfoBlock, dataSize) == 24, "data size at byte 24");
static_assert(offsetof(PluginExtendedInfoBlock, data) == 32, "data size is padded");
static_assert(sizeof(ParamEvent) == 16, "a parameter event is 16 bytes");
static_assert(sizeof(SetParameterData) == 16, "set-parameter record is 16 bytes");
static_assert(offsetof(SetParameterData, value) == 8, "value after 4 bytes of padding");
static_assert(offsetof(TextBufferData, buffer) == 8, "buffer after 4 bytes of padding");
static_assert(sizeof(TextureDesc) == 20, "texture description is five uint32");

}  // namespace ffgl
