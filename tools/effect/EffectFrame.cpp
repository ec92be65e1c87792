/*
 * Takes one plug-in instance through a single frame: time and beat go in first, then the input is
 * processed into the cleared target, whose picture ReadEffect copies out.
 */
#include "EffectFrame.h"

#include <cmath>

namespace noxrender {

double BarPhase(double seconds, double bpm) {
  // At 120 bpm, 3 s is 6 beats or 1.5 bars, so the phase is 0.5; floor also keeps negative times
  // within 0 to 1.
  const double bars = seconds * bpm / 60.0 / 4.0;
  return bars - std::floor(bars);
}

hostkit::Status DrawEffect(hostkit::PluginInstance& instance, const hostkit::InputTexture& input,
                           hostkit::OutputTarget& target, double seconds, double bpm) {
  return DrawEffect(instance, input, target, seconds, bpm, BarPhase(seconds, bpm));
}

hostkit::Status DrawEffect(hostkit::PluginInstance& instance, const hostkit::InputTexture& input,
                           hostkit::OutputTarget& target, double seconds, double bpm,
                           double barPhase) {
  hostkit::Status status = instance.SetTime(seconds);
  if (status) status = instance.SetBeatInfo(float(bpm), float(barPhase));
  // A refused time or beat ends the frame before the target is bound or cleared.
  if (!status) return status;
  target.Bind();
  target.Clear(0.0f, 0.0f, 0.0f, 0.0f);
  return instance.ProcessFrame(input.Desc(), target.fbo());
}

Image ReadEffect(const hostkit::OutputTarget& target) {
  Image out;
  out.width = target.width();
  out.height = target.height();
  out.rgba = target.ReadRGBA8();
  FlipRows(out.width, out.height, &out.rgba);
  return out;
}

}  // namespace noxrender
