// Everything that steers nox-live from outside the panel's sliders: OSC, MIDI with
// its learnt map, the tempo and the presets on the number keys. OSC and MIDI arrive
// on threads of their own and are applied here, on the frame loop's thread, between
// frames; what is ignored is said in one line (a flood only counted).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LiveModel.h"
#include "MessageLimiter.h"
#include "MidiMap.h"
#include "OscCommand.h"
#include "PresetFolder.h"
#include "Tempo.h"

namespace noxlive {

class AlsaMidiInput;
class OscReceiver;

struct StageOptions {
  int oscPort = -1;  // -1: no OSC; 0: any free port
  bool midi = false;
  std::string presetFolder = ".";
  double bpm = 120.0;
};

// What the host loop carries out for a message.
struct StageRequests {
  std::optional<bool> record;  // start (true) or stop a recording
};

class StageControl {
 public:
  // `say`: one line for standard error and the panel's status. Opens the OSC port and
  // the MIDI port; a machine without a MIDI sequencer is said, once, and MIDI stays off.
  StageControl(const StageOptions& options, std::function<void(const std::string&)> say);
  ~StageControl();

  // A preset file: its settings into the model, its MIDI map replacing ours (a preset
  // without one keeps ours). Throws noxrender::ToolError.
  void LoadPreset(const std::string& path, LiveModel& model);
  // The lines a saved preset carries after its settings.
  std::string PresetAppendix() const;

  // OSC and MIDI that arrived since the last call, applied.
  StageRequests Poll(LiveModel& model);
  // One message, as Poll applies each (tests drive these directly).
  StageRequests Apply(const OscCommand& command, double seconds, LiveModel& model);
  void Apply(const MidiEvent& event, LiveModel& model);

  // Number keys 1 to 9.
  void PresetKey(int key, LiveModel& model);

  Tempo& tempo() { return tempo_; }
  MidiMap& midiMap() { return midiMap_; }
  const PresetFolder& presets() const { return presets_; }
  // OSC and MIDI messages handled so far, the ignored ones included.
  int64_t messages() const { return messages_; }
  // Whether fewer than `count` messages came so far while some could still come (a
  // scripted run waits for its messages, but not on a MIDI port that never opened).
  bool AwaitsMessages(int64_t count) const {
    return (osc_ != nullptr || midi_ != nullptr) && messages_ < count;
  }
  bool midiOn() const { return midi_ != nullptr; }
  // Why MIDI is off although --midi asked for it; empty otherwise.
  const std::string& midiOffReason() const { return midiOffReason_; }
  // "OSC on UDP 9000", "MIDI in 128:0" for the panel; empty when off.
  const std::string& oscAddress() const { return oscAddress_; }
  const std::string& midiAddress() const { return midiAddress_; }

 private:
  void Ignore(const std::string& why);

  std::function<void(const std::string&)> say_;
  Tempo tempo_;
  MidiMap midiMap_;
  PresetFolder presets_;
  MessageLimiter limiter_;
  std::unique_ptr<OscReceiver> osc_;
  std::unique_ptr<AlsaMidiInput> midi_;
  std::string oscAddress_;
  std::string midiAddress_;
  std::string midiOffReason_;
  int64_t messages_ = 0;
};

}  // namespace noxlive
