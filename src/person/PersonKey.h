#pragma once

#include <cstdint>
#include <string>

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "person/PersonTracker.h"

namespace person {

// The person as the frame's subject key: the tracker, made on the first frame that asks
// for it (an instance that never keys on a person builds nothing), runs on the frame's
// picture and maps the person's mask to field size; one more pass refines its edge from
// the picture at that size (person_edge.frag.glsl) into the field-size target that the
// mask pass reads as it reads the background key's.
class PersonKey {
 public:
  struct Inputs {
    GLuint inputTexture;
    int pictureWidth;
    int pictureHeight;
    float maxUV[2];
    int fieldWidth;
    int fieldHeight;
  };

  enum class Outcome {
    kKeyed,    // Key() holds this frame's mask
    kRefused,  // the driver refused memory: nothing is held, a later frame may ask again
    kFailed,   // a program or the model cannot be made here: asking again cannot help
  };

  // Makes what is missing (when `mayAllocate`) and runs the tracker. Inside a host state
  // keeper. After kRefused or kFailed, Reason() says what.
  // `afterStage` (the benchmark's) also hears "edge" after the refinement.
  Outcome Run(const ScreenQuad& quad, const Inputs& in, bool mayAllocate,
              const PersonTracker::StageHook& afterStage = {});

  // Colour distance (RGB, 0 to 1) at which a neighbour's say in the refined edge falls
  // to 1/e: camera noise stays well inside it, the step from a body to its backdrop
  // mostly outside.
  static constexpr float kColourSpread = 0.12f;

  // The person's mask of the last run, field size, filtered nearest, .r 0 to 1.
  GLuint Key() const { return key_.TextureId(); }
  const std::string& Reason() const { return reason_; }
  const PersonTracker& Tracker() const { return tracker_; }
  bool Made() const { return tracker_.Created() && key_.Created(); }
  // The refinement's own reads, for tests: the mapped mask before it.
  GLuint RawKey() const { return raw_.TextureId(); }
  // Bytes of GPU memory this instance holds for it, the share of the context's weight
  // table included.
  uint64_t Bytes() const;
  // Drops everything (de-instantiation); a failure is forgotten with it.
  void Release();

 private:
  bool Make(const Inputs& in);

  PersonTracker tracker_;
  RenderTarget raw_;  // the mask as mapped from the crop
  RenderTarget key_;  // with its edge refined
  ShaderProgram edgeProgram_;
  std::string reason_;
  bool failed_ = false;
  int pictureSize_[2] = {0, 0};
};

}  // namespace person
