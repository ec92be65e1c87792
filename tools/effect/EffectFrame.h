// One frame through the plug-in, as every host here draws it: the host's time and
// beat sent, the output cleared to transparent, the input processed into it, and the
// picture read back.
#pragma once

#include "Image.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PluginInstance.h"
#include "Status.h"

namespace noxrender {

// Where in its four-beat bar the host is at `seconds` at `bpm`: 0 to below 1.
double BarPhase(double seconds, double bpm);

// Sends the time and the beat, then processes `input` into the cleared `target`,
// which stays bound. Answers the first failure.
hostkit::Status DrawEffect(hostkit::PluginInstance& instance, const hostkit::InputTexture& input,
                           hostkit::OutputTarget& target, double seconds, double bpm);
// The same for a host that keeps its own bar (taps, MIDI clock): the phase as given.
hostkit::Status DrawEffect(hostkit::PluginInstance& instance, const hostkit::InputTexture& input,
                           hostkit::OutputTarget& target, double seconds, double bpm,
                           double barPhase);

// The target's picture: premultiplied RGBA, top row first.
Image ReadEffect(const hostkit::OutputTarget& target);

}  // namespace noxrender
