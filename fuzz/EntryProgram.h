// Turns arbitrary bytes into a sequence of host calls of the plug-in entry and runs
// them in a real GL context. Shared by the fuzz target and by the replay of saved
// inputs in the reliability tests, so a crash found by fuzzing replays identically.
//
// Input format: a stream of operations, each starting with one byte.
//   0x00..0xDF  a plugMain call with code (byte mod 56) (0..51 plus unknown codes);
//   0xE0..0xEF  the host sets its viewport (before the next frame) from the next bytes;
//   0xF0..0xFF  a plugMain call with an arbitrary 32-bit code from the next 4 bytes.
// A call then reads its handle (null, one of four instance slots, a handle already
// given back, or a made-up one) and its input: an index or number for codes that take
// one, and for codes that take a structure a well-formed structure (or sometimes a null
// pointer) whose fields come from the following bytes: indices, special floats (NaN,
// infinities, huge, negative), viewports, texture descriptions, text pointers. Missing
// bytes read as 0. Frames, instantiations and operations per input are capped so an
// input costs at most a second or two on a software rasteriser.
//
// Invariants checked after every call: no GL error pending, the host's frame buffers
// and viewport in place, no program current, texture unit 0 active. At the end of an
// input every instance still alive is de-instantiated and the plug-in de-initialised.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FFGLTypes.h"

namespace entryfuzz {

using EntryFn = uint64_t (*)(uint32_t code, uint64_t input, void* instance);

// What the host owns in the GL context the program runs in.
struct Environment {
  EntryFn entry = nullptr;
  uint32_t outputFbo = 0;  // the host's frame buffer, drawn into
  uint32_t readFbo = 0;    // bound for reading while the plug-in runs
  uint32_t outputWidth = 0;
  uint32_t outputHeight = 0;
  ffgl::TextureDesc input{};  // a real texture with its true description
  // Called with a description when an invariant breaks.
  std::function<void(const std::string&)> violation;
};

struct Limits {
  int operations = 48;
  int frames = 2;
  int instantiations = 3;
};

// Counts over all runs, for reports.
struct Tally {
  uint64_t calls = 0;
  uint64_t frames = 0;
  uint64_t instantiations = 0;
};

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(U8()) << (8 * i);
    return v;
  }
  uint64_t U64() { return uint64_t(U32()) | (uint64_t(U32()) << 32); }

  // Small values most of the time (every option index and range lies within -8..8),
  // otherwise a special value or raw bits.
  float Float() {
    const uint8_t selector = U8();
    switch (selector % 8) {
      case 0: {
        static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                         -std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::max(),
                                         std::numeric_limits<float>::lowest(),
                                         std::numeric_limits<float>::denorm_min(),
                                         -0.0f,
                                         1e30f,
                                         -1e30f,
                                         2147483648.0f,
                                         -2147483904.0f,
                                         4294967296.0f,
                                         0.5f,
                                         0.999f,
                                         1.0001f};
        return kSpecial[U8() % (sizeof kSpecial / sizeof kSpecial[0])];
      }
      case 1: {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
      }
      default:
        return float(int8_t(U8())) / 16.0f;
    }
  }

  double Double() {
    const uint8_t selector = U8();
    switch (selector % 4) {
      case 0: {
        static const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          1e300,
                                          -1e300,
                                          -5.0,
                                          0.0,
                                          std::numeric_limits<double>::denorm_min(),
                                          9.2233720368547758e18,
                                          4096.0};
        return kSpecial[U8() % (sizeof kSpecial / sizeof kSpecial[0])];
      }
      case 1: {
        const uint64_t bits = U64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
      }
      default:
        return double(int16_t(U8() | (U8() << 8))) / 64.0;
    }
  }

  // A parameter, element or capability index: mostly plausible, sometimes far off.
  uint32_t Index() {
    const uint8_t selector = U8();
    if (selector < 200) return selector % 32;
    static const uint32_t kSpecial[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 24, 25, 1000, 64};
    if (selector < 240) return kSpecial[selector % (sizeof kSpecial / sizeof kSpecial[0])];
    return U32();
  }

  // A viewport or texture dimension.
  uint32_t Dimension() {
    const uint8_t selector = U8();
    if (selector < 200) return U8();
    static const uint32_t kSpecial[] = {0, 1, 0xFFFFFFFFu, 0x80000000u, 1920, 1080, 4096, 16385};
    return kSpecial[selector % (sizeof kSpecial / sizeof kSpecial[0])];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class Program {
 public:
  Program(const Environment& env, const Limits& limits, Tally* tally)
      : env_(env), limits_(limits), tally_(tally) {}

  void Run(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    hostViewport_[0] = 0;
    hostViewport_[1] = 0;
    hostViewport_[2] = int(env_.outputWidth);
    hostViewport_[3] = int(env_.outputHeight);
    for (int op = 0; op < limits_.operations && !in.Empty(); ++op) {
      const uint8_t b = in.U8();
      if (b < 0xE0) {
        Call(b % 56, in);
      } else if (b < 0xF0) {
        // Somewhere inside the host's frame buffer, never larger than it.
        hostViewport_[0] = in.U8() % 8;
        hostViewport_[1] = in.U8() % 8;
        hostViewport_[2] = 1 + in.U8() % int(env_.outputWidth);
        hostViewport_[3] = 1 + in.U8() % int(env_.outputHeight);
      } else {
        Call(in.U32(), in);
      }
    }
    CleanUp();
  }

 private:
  struct Slot {
    void* handle = nullptr;
    ffgl::Viewport reported{};
  };

  static uint64_t Bits(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

  // Codes whose input is a pointer to a structure the host prepared.
  static bool TakesStructure(uint32_t code) {
    switch (code) {
      case ffgl::kSetParameter:
      case ffgl::kProcessOpenGL:
      case ffgl::kInstantiateGL:
      case ffgl::kSetTime:
      case ffgl::kResize:
      case ffgl::kGetElementName:
      case ffgl::kGetElementValue:
      case ffgl::kSetElementValue:
      case ffgl::kSetBeatInfo:
      case ffgl::kSetHostInfo:
      case ffgl::kGetRange:
      case ffgl::kGetThumbnail:
      case ffgl::kGetFileExtension:
      case ffgl::kGetParameterEvents:
      case ffgl::kGetElementIndex:
      case ffgl::kGetParameterGroup:
      case ffgl::kGetParameterDisplayName:
        return true;
      default:
        return false;
    }
  }

  void Violation(const std::string& what) {
    if (env_.violation) env_.violation(what);
  }

  void PrepareHost() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, env_.outputFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, env_.readFbo);
    glViewport(hostViewport_[0], hostViewport_[1], hostViewport_[2], hostViewport_[3]);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  void CheckHost(uint32_t code) {
    const std::string where = " after code " + std::to_string(code);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) Violation("GL error " + std::to_string(error) + where);
    GLint draw = 0, read = 0, program = 0, unit = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (GLuint(draw) != env_.outputFbo || GLuint(read) != env_.readFbo)
      Violation("frame buffer bindings changed" + where);
    if (program != 0) Violation("a program is left current" + where);
    if (unit != GL_TEXTURE0)
      Violation("texture unit " + std::to_string(unit - GL_TEXTURE0) + " left active" + where);
    if (!std::equal(viewport, viewport + 4, hostViewport_)) Violation("viewport changed" + where);
  }

  void* PickHandle(ByteReader& in) {
    const uint8_t selector = in.U8() % 8;
    if (selector == 0) return nullptr;
    if (selector <= 4) return slots_[selector - 1].handle;
    if (selector == 5) return stale_;
    // Made up by the host: points at memory, but at no instance.
    if (selector == 6) return &madeUp_;
    return slots_[0].handle;
  }

  Slot* SlotOf(void* handle) {
    if (!handle) return nullptr;
    for (Slot& s : slots_)
      if (s.handle == handle) return &s;
    return nullptr;
  }

  ffgl::Viewport ReadViewport(ByteReader& in) {
    ffgl::Viewport v{};
    v.x = in.Dimension();
    v.y = in.Dimension();
    v.width = in.Dimension();
    v.height = in.Dimension();
    return v;
  }

  const char* ReadText(ByteReader& in, std::string& storage) {
    const uint8_t length = in.U8();
    if (length == 0xFF) return nullptr;
    storage.clear();
    for (int i = 0; i < length % 24; ++i) storage.push_back(char(in.U8() | 1));
    return storage.c_str();
  }

  // Field height as a reported viewport makes it (480 texels wide, same aspect).
  static double FieldRows(const ffgl::Viewport& v) {
    return 480.0 * std::max(1.0, double(v.height)) / std::max(1.0, double(v.width));
  }

  // Frames cost real rasterising time; fields that GL can allocate but that are
  // hundreds of megabytes large are a cost question, not a different code path.
  bool AffordableFrame(void* handle) {
    if (frames_ >= limits_.frames) return false;
    const Slot* slot = SlotOf(handle);
    if (!slot) return true;  // refused by the entry before any GL work
    const double rows = FieldRows(slot->reported);
    return rows <= 2048.0 || rows > 16384.0;
  }

  ffgl::TextureDesc ReadTexture(ByteReader& in) {
    ffgl::TextureDesc d = env_.input;
    switch (in.U8() % 4) {
      case 0:
        break;  // the truth
      case 1:   // a picture of another size in the same texture
        d.width = in.Dimension();
        d.height = in.Dimension();
        break;
      case 2:  // any sizes at all
        d.width = in.Dimension();
        d.height = in.Dimension();
        d.hardwareWidth = in.Dimension();
        d.hardwareHeight = in.Dimension();
        break;
      default:  // no texture
        d.handle = 0;
        d.hardwareWidth = in.Dimension();
        d.hardwareHeight = in.Dimension();
        break;
    }
    // Allocations GL grants at a gigabyte or more are a host's mistake the plug-in
    // cannot see, and not worth the fuzzer's memory.
    if (d.hardwareWidth > 4096 && d.hardwareWidth <= 16384) d.hardwareWidth = 4096;
    if (d.hardwareHeight > 4096 && d.hardwareHeight <= 16384) d.hardwareHeight = 4096;
    return d;
  }

  void Call(uint32_t code, ByteReader& in) {
    void* handle = PickHandle(in);
    const bool nullStructure = in.U8() % 16 == 0;
    uint64_t input = 0;

    // Storage for every structure a code may point at; lives until the call returns.
    ffgl::SetParameterData setParameter{};
    ffgl::ProcessOpenGLData frame{};
    ffgl::TextureDesc textures[3]{};
    ffgl::TextureDesc* texturePointers[3] = {nullptr, nullptr, nullptr};
    ffgl::Viewport viewport{};
    double seconds = 0.0;
    ffgl::ElementRef element{};
    ffgl::SetElementValueData elementValue{};
    ffgl::BeatInfo beat{};
    ffgl::HostInfo host{};
    std::string hostName, hostVersion;
    ffgl::RangeData range{};
    ffgl::ThumbnailData thumbnail{};
    ffgl::ParamEvent events[8]{};
    ffgl::ParamEventsData eventData{};
    char text[64];
    std::memset(text, 0x5A, sizeof text);
    ffgl::TextBufferData textBuffer{};

    switch (code) {
      case ffgl::kSetParameter: {
        setParameter.index = in.Index();
        const float value = in.Float();
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        setParameter.value.raw = bits;
        input = Bits(&setParameter);
        break;
      }
      case ffgl::kProcessOpenGL: {
        if (!AffordableFrame(handle)) return;
        frame.inputTextureCount = in.U8() % 4;
        for (uint32_t i = 0; i < 3; ++i) {
          textures[i] = ReadTexture(in);
          texturePointers[i] = in.U8() % 8 == 0 ? nullptr : &textures[i];
        }
        frame.inputTextures = in.U8() % 16 == 0 ? nullptr : texturePointers;
        frame.hostFbo = in.U8() % 4 == 0 ? in.U32() : env_.outputFbo;
        input = Bits(&frame);
        if (SlotOf(handle) && !nullStructure) {
          ++frames_;
          ++tally_->frames;
        }
        break;
      }
      case ffgl::kInstantiateGL:
        if (instantiations_ >= limits_.instantiations) return;
        ++instantiations_;
        viewport = ReadViewport(in);
        input = Bits(&viewport);
        break;
      case ffgl::kResize:
        viewport = ReadViewport(in);
        input = Bits(&viewport);
        break;
      case ffgl::kSetTime:
        seconds = in.Double();
        input = Bits(&seconds);
        break;
      case ffgl::kGetElementName:
      case ffgl::kGetElementValue:
      case ffgl::kGetFileExtension:
      case ffgl::kGetElementIndex:
        element.index = in.Index();
        element.element = in.Index();
        input = Bits(&element);
        break;
      case ffgl::kSetElementValue:
        elementValue.index = in.Index();
        elementValue.element = in.Index();
        elementValue.value = in.Float();
        input = Bits(&elementValue);
        break;
      case ffgl::kSetBeatInfo:
        beat.bpm = in.Float();
        beat.barPhase = in.Float();
        input = Bits(&beat);
        break;
      case ffgl::kSetHostInfo:
        host.name = ReadText(in, hostName);
        host.version = ReadText(in, hostVersion);
        input = Bits(&host);
        break;
      case ffgl::kGetRange:
        range.index = in.Index();
        range.min = in.Float();
        range.max = in.Float();
        input = Bits(&range);
        break;
      case ffgl::kGetThumbnail:
        thumbnail.width = in.U32();
        thumbnail.height = in.U32();
        thumbnail.pixels = in.U8() % 2 ? text : nullptr;
        input = Bits(&thumbnail);
        break;
      case ffgl::kGetParameterEvents:
        eventData.count = in.U8() % 9;
        eventData.events = in.U8() % 4 == 0 ? nullptr : events;
        input = Bits(&eventData);
        break;
      case ffgl::kGetParameterGroup:
      case ffgl::kGetParameterDisplayName:
        textBuffer.index = in.Index();
        textBuffer.buffer = in.U8() % 8 == 0 ? nullptr : text;
        textBuffer.size = in.U8() % (sizeof text + 1);
        input = Bits(&textBuffer);
        break;
      default:
        // Codes that take an index, a number or nothing: anything goes.
        input = in.U8() % 4 == 0 ? in.U64() : in.Index();
        break;
    }
    if (nullStructure && TakesStructure(code)) input = 0;

    PrepareHost();
    const uint64_t answer = env_.entry(code, input, handle);
    ++tally_->calls;
    CheckHost(code);

    if (code == ffgl::kInstantiateGL && answer != ffgl::kFail && answer != 0) {
      ++tally_->instantiations;
      void* created = reinterpret_cast<void*>(static_cast<uintptr_t>(answer));
      Slot* free = nullptr;
      for (Slot& s : slots_)
        if (!s.handle && !free) free = &s;
      if (free) {
        free->handle = created;
        free->reported = viewport;
      } else {
        Destroy(created);
      }
    } else if (code == ffgl::kResize && input != 0) {
      if (Slot* slot = SlotOf(handle)) slot->reported = viewport;
    } else if (code == ffgl::kDeInstantiateGL) {
      if (Slot* slot = SlotOf(handle)) {
        stale_ = slot->handle;
        *slot = Slot{};
      }
    }
  }

  void Destroy(void* handle) {
    PrepareHost();
    env_.entry(ffgl::kDeInstantiateGL, 0, handle);
    ++tally_->calls;
    CheckHost(ffgl::kDeInstantiateGL);
    stale_ = handle;
  }

  void CleanUp() {
    for (Slot& s : slots_) {
      if (s.handle) Destroy(s.handle);
      s = Slot{};
    }
    PrepareHost();
    env_.entry(ffgl::kDeInitialise, 0, nullptr);
    ++tally_->calls;
    CheckHost(ffgl::kDeInitialise);
  }

  const Environment& env_;
  Limits limits_;
  Tally* tally_;
  Slot slots_[4];
  void* stale_ = nullptr;
  int frames_ = 0;
  int instantiations_ = 0;
  GLint hostViewport_[4] = {0, 0, 0, 0};
  alignas(16) uint8_t madeUp_[256] = {};
};

}  // namespace entryfuzz
