#pragma once
#include <functional>
#include <string>

#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "person/PersonNetwork.h"

namespace person {

// Finds and follows one person from frame to frame, entirely on the GPU: this frame's
// crop is drawn from the source picture, the network runs on it, the mask is mapped
// from the crop into a field target, and the crop for the next frame is worked out
// from this frame's presence and landmarks into the other of two one-texel targets,
// which the next frame's crop pass reads. Nothing is read back.
// With no person, each frame looks at the next of a few candidate squares covering the
// whole picture (PersonFollow: person_follow.frag.glsl), so a person who walks in is
// found within as many frames as there are candidates.
class PersonTracker {
 public:
  // Presence above which a person in a candidate square is taken up, and above which
  // one followed is kept.
  static constexpr float kFindPresence = 0.8f;
  static constexpr float kFollowPresence = 0.5f;

  bool Create(std::string& error);
  void Release();
  bool Created() const { return network_.Created(); }

  // Starts again from the first candidate (the whole picture).
  void Reset() { restart_ = true; }

  // One frame: `source` is the picture (sourceWidth x sourceHeight, bottom row first;
  // it fills `maxUV` of its texture, which a host may allocate larger), `mask` the
  // field target whose .r receives the mask (0 to 1). Inside a host state keeper.
  // `afterStage` (for the benchmark's costs per stage) is called after each of the
  // frame's stages with its name: "crop", "network", "mask", "follow".
  using StageHook = std::function<void(const char* stage)>;
  void Frame(GLuint source, int sourceWidth, int sourceHeight, const RenderTarget& mask,
             const float maxUV[2] = nullptr, const StageHook& afterStage = {});

  // The crop the last frame used and the one the next frame will use (one RGBA32F
  // texel: centre x, centre y, side in source pixels, y up; .w the search state).
  GLuint LastCropTexture() const { return state_[1 - current_].TextureId(); }
  GLuint NextCropTexture() const { return state_[current_].TextureId(); }
  const PersonNetwork& Network() const { return network_; }
  uint64_t GpuBytes() const;

 private:
  void WriteFirstCandidate(int sourceWidth, int sourceHeight);

  PersonNetwork network_;
  RenderTarget crop_;
  RenderTarget state_[2];
  int current_ = 0;  // the state the next frame reads
  bool restart_ = true;
  ScreenQuad quad_;
  ShaderProgram cropProgram_, followProgram_, maskProgram_;
};

}  // namespace person
