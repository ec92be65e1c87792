// Most footage a performer brings (a live camera, a phone clip, a film) is opaque.
// Nox Tessel then finds its subject only through one of the keys of Mask Source;
// keyed on alpha, or with a key that takes in every pixel, the whole picture is the
// subject, and the body features (the Person scope lines, debris breaking off the
// outline, the motion reveal, inertia) have no outline to follow and do nothing
// visible. The tools look at the first frame they feed, and when that is the case say
// so once, naming a source that would find a subject in this footage.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Image.h"
#include "InertParameters.h"
#include "ParameterRecord.h"

namespace noxrender {

// What one frame says about keying it: whether it is opaque, how its brightness and
// its screens' leads are spread, and which Mask Source would find a subject in it.
struct FrameSurvey {
  bool opaque = false;
  // The input is one still picture (the caller knows): nothing in it ever moves, so the
  // background key, which finds what moves against the stage it learns, finds nothing.
  bool still = false;
  uint64_t pixels = 0;
  // Pixels by luma (Rec. 601, as the plug-in's keys measure it), 0..255, and by how
  // far green or blue leads the brighter other channel, -255..255 at index lead + 255.
  std::array<uint32_t, 256> luma{};
  std::array<uint32_t, 511> greenLead{};
  std::array<uint32_t, 511> blueLead{};

  // The Mask Source option label to use, why (for the message) and, for the keys
  // whose level depends on the footage, a Luma Key level that separates it (< 0: the
  // default level does).
  std::string suggestedSource;
  std::string reason;
  // What to try where the footage is not what the suggestion assumes (empty: nothing).
  std::string otherwise;
  float suggestedLevel = -1.0f;
};

// Looks at every pixel of a straight RGBA frame (top row first); `still` when the input
// is that one picture.
FrameSurvey SurveyFrame(const Image& straight, bool still = false);

// The advice for one frame's survey and one run's parameter values (the sweep of a
// render holds several runs; the advice stands only if it holds in every one).
// Nothing unless the plug-in has Nox Tessel's Mask Source, the frame is opaque, Scope
// is Person and the chosen source takes in nearly the whole picture or nearly none of
// it, or is the background key on a still picture. `commandLine` words the
// remedy as --set options (nox-render) instead of panel settings (nox-live).
std::optional<std::string> OpaqueInputAdvice(const std::vector<hostkit::ParameterRecord>& records,
                                             const std::vector<ParameterValues>& runs,
                                             const FrameSurvey& survey, bool commandLine);

}  // namespace noxrender
