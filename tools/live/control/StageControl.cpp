/*
 * Brings OSC, MIDI and preset keys together and applies them to the model, the tempo and the MIDI
 * map. Poll takes what the two receivers have queued, OSC first, and sends each message through an
 * Apply overload; preset requests from OSC and from keys meet in LoadPreset. A recording is not
 * started here but handed back in StageRequests for the caller. Failures thrown as ToolError while
 * a command or key is applied are caught and told through say_, so they do not reach the frame
 * loop.
 */
#include "StageControl.h"

#include <fstream>
#include <sstream>

#include "AlsaMidiInput.h"
#include "MidiMapText.h"
#include "OscReceiver.h"
#include "Preset.h"
#include "ToolError.h"

namespace noxlive {
namespace {

// A message for one line of the terminal and of the panel.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

StageControl::StageControl(const StageOptions& options, std::function<void(const std::string&)> say)
    : say_(std::move(say)), presets_(options.presetFolder) {
  tempo_.SetBpm(options.bpm);
  if (options.oscPort >= 0) {
    // Not caught, unlike MIDI below: an OSC port that cannot be had ends the construction with the
    // receiver's ToolError.
    osc_ = std::make_unique<OscReceiver>(options.oscPort);
    oscAddress_ = "OSC on UDP port " + std::to_string(osc_->port());
    say_("listening for " + oscAddress_);
  }
  if (options.midi) {
    try {
      midi_ = std::make_unique<AlsaMidiInput>();
      midiAddress_ = "MIDI in at ALSA sequencer port " + midi_->address();
      say_(midiAddress_ + " (nox-live:in; connect a controller with aconnect)");
    } catch (const noxrender::ToolError& e) {
      midiOffReason_ = e.what();
      say_("warning: --midi: " + midiOffReason_ + "; MIDI is off");
    }
  }
}

// Defined here because the header only declares the two receiver classes, and the unique_ptrs need
// them complete to delete them.
StageControl::~StageControl() = default;

void StageControl::LoadPreset(const std::string& path, LiveModel& model) {
  // A bad preset changes nothing and is one line, wherever it was asked for: a
  // performer's session must outlive any file they pick.
  const std::vector<noxrender::ParameterSetting> settings = noxrender::ReadPreset(path);
  try {
    model.ApplyAll(settings);
  } catch (const noxrender::ToolError& e) {
    throw noxrender::ToolError("preset " + path + ": " + OneLine(e.what()), e.exitCode());
  } catch (const std::exception& e) {
    // Other exceptions become a ToolError too, since that is the one type PresetKey and Apply
    // catch.
    throw noxrender::ToolError("preset " + path + ": " + OneLine(e.what()));
  }
  // The file is read a second time because the map stands in comment lines, apart from the
  // settings.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  ParsedMidiMap map = ParseMidiMap(text.str());
  for (const std::string& problem : map.problems) say_("warning: preset " + path + " " + problem);
  std::vector<MidiBinding> known;
  for (const MidiBinding& b : map.bindings) {
    bool found = false;
    for (const ParameterState& p : model.parameters())
      found = found || p.record.name == b.parameter;
    if (found) {
      known.push_back(b);
    } else {
      say_("warning: preset " + path + " maps " + DescribeControl(b) + " to " + b.parameter +
           ", which this plug-in does not have; skipped");
    }
  }
  // Asks whether the file held readable bindings, not whether any were kept: if all name
  // parameters this plug-in lacks, the map ends up empty, while a preset without bindings leaves
  // the current map alone.
  if (!map.bindings.empty()) midiMap_.SetBindings(std::move(known));
}

std::string StageControl::PresetAppendix() const { return FormatMidiMap(midiMap_.bindings()); }

void StageControl::Ignore(const std::string& why) {
  const std::string line = limiter_.Next("ignored " + why);
  // An empty line from the limiter means there is nothing to say this time.
  if (!line.empty()) say_(line);
}

StageRequests StageControl::Poll(LiveModel& model) {
  StageRequests requests;
  if (osc_) {
    for (const OscMessage& m : osc_->Take()) {
      // Passes on the arrival time, so taps are measured from when they came in and not from the
      // frame that applies them.
      const StageRequests r = Apply(ReadOscCommand(m), m.seconds, model);
      // Copied only when set, so a later message of another kind does not wipe the request. Of a
      // start and a stop in one poll, the later one wins.
      if (r.record) requests.record = r.record;
    }
  }
  if (midi_) {
    for (const MidiEvent& e : midi_->Take()) Apply(e, model);
  }
  return requests;
}

StageRequests StageControl::Apply(const OscCommand& c, double seconds, LiveModel& model) {
  // Counted before anything can fail, so a scripted run waiting in AwaitsMessages also gets past
  // refused messages.
  ++messages_;
  StageRequests requests;
  try {
    switch (c.kind) {
      case OscCommand::Kind::kIgnored:
        Ignore(c.why);
        break;
      case OscCommand::Kind::kParameter:
        model.Apply({c.name, c.value});
        break;
      case OscCommand::Kind::kPreset: {
        const std::string path = presets_.Resolve(c.name);
        LoadPreset(path, model);
        say_("loaded " + path);
        break;
      }
      case OscCommand::Kind::kTap:
        tempo_.Tap(seconds);
        break;
      case OscCommand::Kind::kBpm:
        tempo_.SetBpm(c.number);
        break;
      case OscCommand::Kind::kRecord:
        requests.record = c.on;
        break;
    }
  } catch (const noxrender::ToolError& e) {
    // An unknown parameter or value, a preset that cannot be read: nothing changes.
    Ignore(std::string(c.kind == OscCommand::Kind::kPreset ? "OSC /nox/preset: "
                                                           : "OSC /nox/param/" + c.name + ": ") +
           e.what());
  }
  return requests;
}

void StageControl::Apply(const MidiEvent& event, LiveModel& model) {
  ++messages_;
  switch (event.kind) {
    case MidiEvent::Kind::kClock:
      tempo_.ClockTick(event.seconds);
      break;
    case MidiEvent::Kind::kStart:
      tempo_.ClockStart();
      break;
    case MidiEvent::Kind::kContinue:
      tempo_.ClockContinue();
      break;
    case MidiEvent::Kind::kStop:
      tempo_.ClockStop();
      break;
    default: {
      // Read before Handle, which clears the armed name when it learns; afterwards a learnt
      // control would look like an ordinary move.
      const bool learning = !midiMap_.learning().empty();
      const std::string what = midiMap_.Handle(event, model);
      // Ordinary moves are not announced, as a turning knob would send a line for each step.
      if (learning && !what.empty()) say_("learnt " + what);
      break;
    }
  }
}

void StageControl::PresetKey(int key, LiveModel& model) {
  std::string why;
  const std::string path = presets_.ForKey(key, &why);
  if (path.empty()) {
    say_(why);
    return;
  }
  try {
    LoadPreset(path, model);
    say_("loaded " + path + " (key " + std::to_string(key) + ")");
  } catch (const noxrender::ToolError& e) {
    say_(e.what());
  }
}

}  // namespace noxlive
