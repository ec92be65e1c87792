// The subject key of one mask source at one field size, as a frame runs it with the
// motion field off: the background key's own passes (Background only), then the mask
// pass with the blurs and smoothing. Each part is timed on its own (glFinish and the
// wall clock), and the blurs and smoothing alone once more, so the mask pass's own cost
// is the difference. The field's r can be read back for quality measures.
#pragma once

#include <GL/glew.h>

#include <cstring>
#include <vector>

#include "EmbeddedGlsl.h"
#include "FieldWork.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/ScreenQuad.h"
#include "person/PersonKey.h"
#include "pipeline/BackgroundKey.h"
#include "pipeline/MaskField.h"
#include "pipeline/SubjectKey.h"

namespace fieldbench {

struct KeyTimes {
  double background = 0;  // the background key's passes (0 for other sources)
  // The person tracker's stages (0 for other sources): the crop drawn from the picture,
  // the network, its mask mapped to the field, the next crop worked out, the edge refined.
  double personCrop = 0, personNetwork = 0, personMask = 0, personFollow = 0, personEdge = 0;
  double Person() const {
    return personCrop + personNetwork + personMask + personFollow + personEdge;
  }
  double maskField = 0;  // mask pass, blurs and smoothing
  double blurs = 0;      // blurs and smoothing alone
  double MaskPass() const { return maskField - blurs; }
  double Total() const { return background + Person() + maskField; }
};

class KeyWork {
 public:
  bool Init(int w, int h) {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    w_ = w;
    h_ = h;
    return quad_.Initialise() && MakeMaskField(mask_, w, h);
  }

  // One frame of the key at the source's defaults ("Luma_Key" 0.12, "Key_Softness" 0.2
  // unless `level` says otherwise), edge smoothing off. `dt` is the host's frame step.
  KeyTimes Frame(MaskMode mode, GLuint input, float dt, float level = 0.12f) {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    SubjectKey key;
    key.mode = mode;
    key.level = level;
    KeyTimes t;
    LapTimer laps;
    if (mode == MaskMode::kBackground) {
      BackgroundKey::Inputs in{};
      in.inputTexture = input;
      in.maxUV[0] = in.maxUV[1] = 1.0f;
      in.fieldWidth = w_;
      in.fieldHeight = h_;
      in.key = key;
      in.dt = dt;
      in.learn = false;
      in.scratch[0] = &mask_.maskWork[0];
      in.scratch[1] = &mask_.maskWork[1];
      if (background_.Run(quad_, glsl::pipeline_passthrough_vert, in))
        key.fieldKey = background_.Key();
      else
        key.mode = MaskMode::kAlpha;
      laps.Lap(t.background);
    }
    if (mode == MaskMode::kPerson) {
      const person::PersonKey::Inputs in{input, w_, h_, {1.0f, 1.0f}, w_, h_};
      const auto stage = [&](const char* name) {
        laps.Lap(std::strcmp(name, "crop") == 0      ? t.personCrop
                 : std::strcmp(name, "network") == 0 ? t.personNetwork
                 : std::strcmp(name, "mask") == 0    ? t.personMask
                 : std::strcmp(name, "follow") == 0  ? t.personFollow
                                                     : t.personEdge);
      };
      if (person_.Run(quad_, in, true, stage) == person::PersonKey::Outcome::kKeyed)
        key.fieldKey = person_.Key();
      else
        key.mode = MaskMode::kAlpha;
    }
    const MaskField::Inputs maskIn{input, {1.0f, 1.0f}, w_, h_, key, FieldSmoothingRate(0.0f, dt)};
    mask_.Run(quad_, maskIn);
    laps.Lap(t.maskField);
    // The blurs again on the same raw mask: what the mask pass adds is the difference.
    // Edge smoothing off follows at once, so the field stays this frame's.
    mask_.RunBlurs(quad_, maskIn);
    laps.Lap(t.blurs);
    return t;
  }

  // The field's r after the last frame, rows from the bottom.
  std::vector<float> MaskR() const {
    const RenderTarget& field = mask_.Current();
    std::vector<float> rgba(size_t(w_) * size_t(h_) * 4);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, field.FramebufferId());
    glReadPixels(0, 0, w_, h_, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    std::vector<float> r(size_t(w_) * size_t(h_));
    for (size_t i = 0; i < r.size(); ++i) r[i] = rgba[i * 4];
    return r;
  }

  void Release() {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    background_.Release();
    person_.Release();
    mask_.Release();
    quad_.Release();
  }

 private:
  int w_ = 0, h_ = 0;
  ScreenQuad quad_;
  MaskField mask_;
  BackgroundKey background_;
  person::PersonKey person_;
};

}  // namespace fieldbench
