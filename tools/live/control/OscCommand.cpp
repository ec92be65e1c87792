/*
 * Turns one received OSC message into a checked command without touching the model. ReadOscCommand
 * picks the kind by path, tests the arguments with OneNumber or OneText where the kind needs them,
 * and fills in the fields that kind uses. A mismatch returns through Ignored, which leaves the
 * default kind kIgnored and adds the reason. Whether a named parameter or preset exists is not
 * checked here.
 */
#include "OscCommand.h"

#include <cmath>

#include "LiveModel.h"

namespace noxlive {
namespace {

constexpr const char* kParamPrefix = "/nox/param/";

std::string TypeTags(const OscMessage& m) {
  std::string tags;
  for (const OscArgument& a : m.arguments) tags += a.type;
  return tags.empty() ? std::string("none") : tags;
}

OscCommand Ignored(const OscMessage& m, const std::string& why) {
  OscCommand c;
  c.why = "OSC " + m.path + " (" + TypeTags(m) + "): " + why;
  return c;
}

// True and false tags count as numbers, so a T starts a recording like a 1. NaN and infinity are
// refused.
bool OneNumber(const OscMessage& m) {
  return m.arguments.size() == 1 && m.arguments[0].IsNumber() &&
         std::isfinite(m.arguments[0].number);
}

bool OneText(const OscMessage& m) {
  return m.arguments.size() == 1 && m.arguments[0].IsText() && !m.arguments[0].text.empty();
}

}  // namespace

OscCommand ReadOscCommand(const OscMessage& m) {
  // Such a packet has no path or arguments to describe, so its reason is passed on as it is.
  if (!m.malformed.empty()) {
    OscCommand c;
    c.why = m.malformed;
    return c;
  }
  OscCommand c;
  if (m.path.rfind(kParamPrefix, 0) == 0) {
    c.name = m.path.substr(std::string(kParamPrefix).size());
    if (c.name.empty() || c.name.find('/') != std::string::npos) {
      return Ignored(m, "expected /nox/param/NAME");
    }
    if (OneNumber(m)) {
      // Numbers become text so that both argument forms reach the model by the same route.
      c.value = NumberText(float(m.arguments[0].number));
    } else if (OneText(m)) {
      c.value = m.arguments[0].text;
    } else {
      return Ignored(m, "expected one number or one text");
    }
    c.kind = OscCommand::Kind::kParameter;
  } else if (m.path == "/nox/preset") {
    if (!OneText(m)) return Ignored(m, "expected the preset's name as text");
    c.kind = OscCommand::Kind::kPreset;
    c.name = m.arguments[0].text;
  } else if (m.path == "/nox/tap") {
    // Arguments are not looked at: a tap counts with or without them.
    c.kind = OscCommand::Kind::kTap;
  } else if (m.path == "/nox/bpm") {
    if (!OneNumber(m)) return Ignored(m, "expected one number");
    c.kind = OscCommand::Kind::kBpm;
    c.number = m.arguments[0].number;
  } else if (m.path == "/nox/record") {
    if (!OneNumber(m)) return Ignored(m, "expected 1 to start or 0 to stop");
    c.kind = OscCommand::Kind::kRecord;
    c.on = m.arguments[0].number != 0.0;
  } else {
    return Ignored(m,
                   "unknown address (nox-live knows /nox/param/NAME, /nox/preset, /nox/tap, "
                   "/nox/bpm, /nox/record)");
  }
  return c;
}

}  // namespace noxlive
