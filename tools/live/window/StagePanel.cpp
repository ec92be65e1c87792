/*
 * Draws the controls for tempo, MIDI, OSC and preset keys as collapsible groups, each filled in
 * only while its header is open. Edits go straight to the tempo and the MIDI map that StageControl
 * hands out by reference. The parameter chosen for learning and the cached preset list stay in
 * StagePanelState from frame to frame. `now` serves both as the time of a tap and as the age check
 * for that list, so it must come from one steady clock.
 */
#include "StagePanel.h"

#include <imgui.h>

#include <cstdio>
#include <string>

namespace noxlive {
namespace {

const char* Label(const hostkit::ParameterRecord& r) {
  return r.displayName.empty() ? r.name.c_str() : r.displayName.c_str();
}

void DrawTempo(StageControl& stage, double now) {
  Tempo& tempo = stage.tempo();
  float bpm = float(tempo.bpm());
  ImGui::PushItemWidth(ImGui::GetFontSize() * 6.0f);
  // Only Enter applies the value: typing 128 would otherwise set 1 and then 12 on the way, both
  // raised to the slowest tempo.
  if (ImGui::InputFloat("BPM", &bpm, 0.0f, 0.0f, "%.1f", ImGuiInputTextFlags_EnterReturnsTrue)) {
    tempo.SetBpm(bpm);
  }
  ImGui::PopItemWidth();
  ImGui::SameLine();
  if (ImGui::Button("Tap (T)")) tempo.Tap(now);
  char beat[48];
  // A phase of 0.5 reads "beat 3 of 4", since 0.5 * 4 + 1 = 3.
  std::snprintf(beat, sizeof beat, "beat %d of %d%s", tempo.beat(), Tempo::kBeatsPerBar,
                tempo.followsClock()  ? ", MIDI clock"
                : tempo.heldByClock() ? ", stopped"
                                      : "");
  ImGui::ProgressBar(float(tempo.barPhase()), ImVec2(-1.0f, 0.0f), beat);
}

void DrawMidi(StageControl& stage, LiveModel& model, StagePanelState& state) {
  if (!stage.midiOn()) {
    // An empty reason is taken to mean MIDI was not asked for, so the text names the option.
    // Either way nothing below touches the map.
    if (stage.midiOffReason().empty()) {
      ImGui::TextDisabled("MIDI off (start with --midi)");
    } else {
      ImGui::TextWrapped("MIDI off: %s", stage.midiOffReason().c_str());
    }
    return;
  }
  ImGui::TextWrapped("%s", stage.midiAddress().c_str());
  MidiMap& map = stage.midiMap();
  size_t& chosen = state.learnChoice;
  auto& parameters = model.parameters();
  // The choice outlives the frame while the list may have become shorter, so an index past its end
  // goes back to the first. With no parameters it stays 0, and the check below keeps it from being
  // used.
  if (chosen >= parameters.size()) chosen = 0;
  if (!parameters.empty()) {
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x * 0.6f);
    if (ImGui::BeginCombo("##learn", Label(parameters[chosen].record))) {
      for (size_t i = 0; i < parameters.size(); ++i) {
        if (ImGui::Selectable(Label(parameters[i].record), i == chosen)) chosen = i;
      }
      ImGui::EndCombo();
    }
    ImGui::PopItemWidth();
    ImGui::SameLine();
    if (map.learning().empty()) {
      // The map is given the parameter's name, not the label shown in the list.
      if (ImGui::Button("Learn")) map.Learn(parameters[chosen].record.name);
    } else if (ImGui::Button("Cancel")) {
      map.CancelLearn();
    }
  }
  if (!map.learning().empty()) {
    ImGui::TextWrapped("move a control or press a note for %s", map.learning().c_str());
  }
  // Forgetting waits until the loop is done, because it may change the bindings being walked.
  std::string forget;
  for (size_t i = 0; i < map.bindings().size(); ++i) {
    const MidiBinding& b = map.bindings()[i];
    // The buttons all read "x", so the index tells them apart.
    ImGui::PushID(int(i));
    if (ImGui::SmallButton("x")) forget = b.parameter;
    ImGui::PopID();
    ImGui::SameLine();
    ImGui::Text("%s -> %s", DescribeControl(b).c_str(), b.parameter.c_str());
  }
  if (!forget.empty()) map.Forget(forget);
}

void DrawPresetKeys(const StageControl& stage, StagePanelState& state, double now) {
  // The folder is listed at most about once a second, not every frame: after a listing at 10.0,
  // frames up to 11.0 reuse it. A negative time forces a listing.
  if (state.presetsListedAt < 0.0 || now - state.presetsListedAt > 1.0) {
    state.presets = stage.presets().List();
    state.presetsListedAt = now;
  }
  ImGui::TextWrapped("folder %s", stage.presets().folder().c_str());
  if (state.presets.empty()) ImGui::TextDisabled("no .preset files there");
  // Only nine number keys exist, so later files are not shown.
  for (size_t i = 0; i < state.presets.size() && i < 9; ++i) {
    const size_t slash = state.presets[i].rfind('/');
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which shows the whole name.
    ImGui::Text("%zu  %s", i + 1, state.presets[i].substr(slash + 1).c_str());
  }
}

}  // namespace

// Text only: a key that changes its action needs its line here changed too.
const char* StageKeyList() {
  return "Space      play / pause\n"
         "Right      single step\n"
         "1 ... 9    load the preset on that key\n"
         "T          tap the tempo\n"
         "Esc, q     quit (asked first while recording)\n"
         "Ctrl+Q     quit\n";
}

void DrawStageSection(StageControl& stage, LiveModel& model, StagePanelState& state, double now) {
  if (ImGui::CollapsingHeader("Tempo", ImGuiTreeNodeFlags_DefaultOpen)) DrawTempo(stage, now);
  if (ImGui::CollapsingHeader("MIDI and OSC", ImGuiTreeNodeFlags_DefaultOpen)) {
    DrawMidi(stage, model, state);
    // Drawn with MIDI on or off, as DrawMidi's early return leaves only that function.
    if (stage.oscAddress().empty()) {
      ImGui::TextDisabled("OSC off (start with --osc PORT)");
    } else {
      ImGui::TextWrapped("%s", stage.oscAddress().c_str());
    }
  }
  if (ImGui::CollapsingHeader("Presets on keys 1-9", ImGuiTreeNodeFlags_DefaultOpen)) {
    DrawPresetKeys(stage, state, now);
  }
  if (ImGui::CollapsingHeader("Keys", ImGuiTreeNodeFlags_DefaultOpen)) {
    ImGui::TextUnformatted(StageKeyList());
  }
}

}  // namespace noxlive
