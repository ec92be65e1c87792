/*
 * Draws the panel anew each frame and turns what the user does into model changes or flags in the
 * returned PanelRequests. DrawPanel lays out the window from top to bottom, and DrawParameter
 * picks a widget for each visible parameter by its type. Playback and parameter edits reach the
 * model at once, while saving, loading, recording, the output window and quitting are only
 * requested. Paths being typed and the open quit question live in PanelState between frames.
 */
#include "LivePanel.h"

#include <imgui.h>

#include <cstdio>
#include <vector>

#include "FFGLTypes.h"

namespace noxlive {
namespace {

const char* Label(const hostkit::ParameterRecord& r) {
  return r.displayName.empty() ? r.name.c_str() : r.displayName.c_str();
}

void DrawParameter(LiveModel& model, size_t i) {
  ParameterState& p = model.parameters()[i];
  const hostkit::ParameterRecord& r = p.record;
  if (!r.visible) return;
  // The index serves as ID, so parameters with equal labels stay separate widgets. Hidden ones
  // return before the push, which keeps push and pop paired.
  ImGui::PushID(int(i));
  if (ffgl::IsTextType(r.type)) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", p.text.c_str());
    if (ImGui::InputText(Label(r), buffer, sizeof buffer)) model.SetText(i, buffer);
  } else if (r.type == ffgl::kTypeOption && !r.elements.empty()) {
    // An option without elements never gets here but falls through to the slider, so the list has
    // an entry to read. p.option must be a valid index into it.
    const char* current = r.elements[size_t(p.option)].name.c_str();
    if (ImGui::BeginCombo(Label(r), current)) {
      for (size_t k = 0; k < r.elements.size(); ++k) {
        const bool chosen = int(k) == p.option;
        if (ImGui::Selectable(r.elements[k].name.c_str(), chosen)) model.SetOption(i, int(k));
        if (chosen) ImGui::SetItemDefaultFocus();
      }
      ImGui::EndCombo();
    }
  } else if (r.type == ffgl::kTypeBoolean) {
    // The value is a float: 0.5 and up shows as on, and a click stores exactly 1 or 0.
    bool on = p.value >= 0.5f;
    if (ImGui::Checkbox(Label(r), &on)) model.SetNumber(i, on ? 1.0f : 0.0f);
  } else if (r.type == ffgl::kTypeEvent) {
    if (ImGui::Button(Label(r))) model.SetNumber(i, 1.0f);
  } else if (r.type != ffgl::kTypeBuffer) {
    // Every remaining type except a buffer gets a slider. A range given backwards, such as 1 to 0,
    // is drawn as 0 to 1.
    float value = p.value;
    if (ImGui::SliderFloat(Label(r), &value, std::min(r.min, r.max), std::max(r.min, r.max),
                           "%.3f")) {
      model.SetNumber(i, value);
    }
  }
  ImGui::PopID();
}

}  // namespace

PanelRequests DrawPanel(LiveModel& model, PanelState& state, float left, float width,
                        float height) {
  PanelRequests requests;
  ImGui::SetNextWindowPos(ImVec2(left, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::Begin("Effect", nullptr,
               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
  ImGui::TextUnformatted(state.title.c_str());

  if (ImGui::Button(model.playing ? "Pause" : "Play")) model.playing = !model.playing;
  ImGui::SameLine();
  if (ImGui::Button("Step")) {
    // Pausing first keeps normal playback from running on after the single step.
    model.playing = false;
    model.stepRequested = true;
  }
  ImGui::SameLine();
  ImGui::Checkbox("Loop", &model.loop);
  ImGui::Text("host %.1f ms/frame, %.1f fps", model.hostFrameMs, model.hostFps);
  ImGui::Text("plug-in %.2f ms/frame", model.pluginMs);
  if (!state.advice.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.8f, 0.3f, 1.0f));
    // Passed through "%s" so that a percent sign in the text is not taken as a format.
    ImGui::TextWrapped("%s", state.advice.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Separator();

  // The foot: a separator, two rows of fields and buttons and a status line or two.
  const ImGuiStyle& style = ImGui::GetStyle();
  // With a row of 23, a text line of 17, spacing 4 and padding 8, the foot takes 69 + 34 + 8 + 8 =
  // 119 pixels.
  const float row = ImGui::GetFrameHeightWithSpacing();
  const float foot = 3.0f * row + 2.0f * ImGui::GetTextLineHeightWithSpacing() +
                     style.ItemSpacing.y * 2.0f + style.WindowPadding.y;
  // A negative height makes the child end that far above the window's bottom, so the foot must be
  // measured before the child begins.
  ImGui::BeginChild("parameters", ImVec2(0.0f, -foot));
  ImGui::PushItemWidth(width * 0.5f);
  for (size_t i = 0; i < model.parameters().size(); ++i) DrawParameter(model, i);
  ImGui::PopItemWidth();
  if (ImGui::Button("Reset to defaults")) model.ResetToDefaults();
  // The callback is optional, and calling an empty std::function would throw.
  if (state.stageSection) state.stageSection();
  ImGui::EndChild();
  ImGui::Separator();

  ImGui::InputText("##preset", state.presetPath, sizeof state.presetPath);
  ImGui::SameLine();
  if (ImGui::Button("Save")) requests.savePreset = true;
  ImGui::SameLine();
  if (ImGui::Button("Load")) requests.loadPreset = true;
  ImGui::InputText("##record", state.recordPath, sizeof state.recordPath);
  ImGui::SameLine();
  if (ImGui::Button(state.recording ? "Stop" : "Record")) requests.toggleRecording = true;
  // The box edits a copy, so its tick follows the window's reported state and not the click.
  bool output = state.outputOpen;
  if (ImGui::Checkbox("Output window", &output)) requests.toggleOutput = true;
  if (!state.outputName.empty()) {
    ImGui::SameLine();
    ImGui::TextDisabled("%s", state.outputName.c_str());
  }
  if (!state.status.empty()) ImGui::TextWrapped("%s", state.status.c_str());

  // askQuit stays set while the question is up, so the popup is opened only if it is not open yet.
  if (state.askQuit && !ImGui::IsPopupOpen("Quit while recording?")) {
    ImGui::OpenPopup("Quit while recording?");
  }
  if (ImGui::BeginPopupModal("Quit while recording?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted("A take is being recorded.");
    if (ImGui::Button("Finish the take and quit (Enter)")) {
      requests.quit = true;
      state.askQuit = false;
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep playing (Esc)")) state.askQuit = false;
    // Also closes the question when askQuit was cleared outside this function.
    if (!state.askQuit) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::End();
  return requests;
}

}  // namespace noxlive
