// MIDI learn from plain events: a learnt controller spans the parameter's range, a
// note steps, toggles, fires or holds; the map goes into the preset as lines that
// readers of settings skip, and comes back with it. The ALSA port is tried where the
// machine has a sequencer.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "AlsaMidiInput.h"
#include "FFGLTypes.h"
#include "LiveModel.h"
#include "MidiMap.h"
#include "MidiMapText.h"
#include "Preset.h"
#include "SampleParameters.h"
#include "StageControl.h"
#include "ToolError.h"
#include "ToolRun.h"

namespace noxlive {
namespace {

using Kind = MidiEvent::Kind;

// Adds to the sample records an event and a number whose range crosses zero, kinds that the tables
// below need. The indexes 3 and 4 are written by hand, so a change to what SampleParameters
// returns has to be checked against them.
std::vector<hostkit::ParameterRecord> Records() {
  std::vector<hostkit::ParameterRecord> records = SampleParameters();
  hostkit::ParameterRecord learn;
  learn.index = 3;
  learn.name = "Learn_Bg";
  learn.type = ffgl::kTypeEvent;
  hostkit::ParameterRecord depth;
  depth.index = 4;
  depth.name = "Depth";
  depth.type = ffgl::kTypeStandard;
  depth.min = -2.0f;
  depth.max = 2.0f;
  records.push_back(learn);
  records.push_back(depth);
  return records;
}

// The arguments run number, value, channel, while the event itself holds the channel first: CC(1,
// 0, 3) is controller 1 at value 0 on channel 3.
MidiEvent CC(int number, int value, int channel = 1) {
  return {Kind::kControlChange, channel, number, value, 0.0};
}
// Velocity 100 stands for an ordinary press. Passing 0 gives the note-on that the tests below
// expect to count as a release.
MidiEvent NoteOn(int note, int velocity = 100, int channel = 1) {
  return {Kind::kNoteOn, channel, note, velocity, 0.0};
}
MidiEvent NoteOff(int note, int channel = 1) { return {Kind::kNoteOff, channel, note, 0, 0.0}; }

// Looks the parameter up by name. An unknown name marks the test as failed but lets it run on with
// 0, so a step that expects 0 cannot pass by a misspelt name.
float ValueOf(const LiveModel& model, const std::string& name) {
  for (const ParameterState& p : model.parameters()) {
    if (p.record.name == name) return p.value;
  }
  ADD_FAILURE() << "no parameter " << name;
  return 0.0f;
}

// Each row learns one control and then plays its steps in order on the same model and map, so a
// step's expected value can depend on the ones before it.
TEST(MidiMapTest, ALearntControlMovesItsParameterAsItsKindSays) {
  struct Step {
    MidiEvent event;
    float value;  // the parameter's value after it (options: the option's value)
  };
  // Size runs from 0.1 to 1.0, so controller value 64 gives 0.1 + 0.9 * 64 / 127, about 0.55.
  // Material has options 0 to 2, and value 31 is still option 0. The note row expects 0, 1, 2 from
  // three presses, which covers the wrap as long as Material starts on option 2. In the last row
  // the control is learnt at 100, already above the middle, so 110 must not fire; it has to drop
  // to 20 before 90 crosses upwards.
  struct Case {
    const char* name;
    const char* parameter;
    MidiEvent learnt;
    std::vector<Step> steps;
  } cases[] = {
      {"a controller spans a range",
       "Size",
       CC(7, 40),
       {{CC(7, 0), 0.1f}, {CC(7, 127), 1.0f}, {CC(7, 64), 0.1f + 0.9f * 64.0f / 127.0f}}},
      {"a controller spans a range below zero",
       "Depth",
       CC(1, 0, 3),
       {{CC(1, 0, 3), -2.0f}, {CC(1, 127, 3), 2.0f}}},
      {"a controller steps through an option list",
       "Material",
       CC(20, 5),
       {{CC(20, 0), 0.0f}, {CC(20, 64), 1.0f}, {CC(20, 127), 2.0f}, {CC(20, 31), 0.0f}}},
      {"a controller switches at its middle",
       "Studio_3D",
       CC(64, 0),
       {{CC(64, 64), 1.0f}, {CC(64, 63), 0.0f}, {CC(64, 127), 1.0f}}},
      {"a note steps an option list round",
       "Material",
       NoteOn(36),
       {{NoteOn(36), 0.0f}, {NoteOff(36), 0.0f}, {NoteOn(36), 1.0f}, {NoteOn(36), 2.0f}}},
      {"a note toggles a switch",
       "Studio_3D",
       NoteOn(40),
       {{NoteOn(40), 1.0f}, {NoteOff(40), 1.0f}, {NoteOn(40), 0.0f}}},
      {"a note holds a number at its top while down",
       "Size",
       NoteOn(50),
       {{NoteOn(50), 1.0f}, {NoteOff(50), 0.1f}, {NoteOn(50, 90), 1.0f}, {NoteOn(50, 0), 0.1f}}},
      {"a note fires an event", "Learn_Bg", NoteOn(60), {{NoteOn(60), 1.0f}}},
      {"a controller fires an event when it crosses its middle upwards",
       "Learn_Bg",
       CC(80, 100),
       {{CC(80, 110), 0.0f}, {CC(80, 20), 0.0f}, {CC(80, 90), 1.0f}}},
  };
  // A new model and map for each row keep bindings and values from leaking into the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveModel model(Records());
    MidiMap map;
    map.Learn(c.parameter);
    // Read before the learning event is handled, so the comparison below would catch a learning
    // move that also sets the parameter.
    const float before = ValueOf(model, c.parameter);
    // The event that completes learning returns a non-empty text and ends the learning state;
    // later events then act on the binding.
    EXPECT_FALSE(map.Handle(c.learnt, model).empty());
    EXPECT_TRUE(map.learning().empty());
    EXPECT_EQ(ValueOf(model, c.parameter), before) << "the learning move itself moves nothing";
    for (size_t i = 0; i < c.steps.size(); ++i) {
      map.Handle(c.steps[i].event, model);
      EXPECT_FLOAT_EQ(ValueOf(model, c.parameter), c.steps[i].value) << "step " << i;
      // An event fires once: the host loop sends it back to rest after the frame.
      for (ParameterState& p : model.parameters()) {
        if (p.record.type == ffgl::kTypeEvent) p.value = 0.0f;
      }
    }
  }
}

// Size is bound to controller 7 on channel 2, and each of the three events differs from that in
// one respect: the channel, the number or the kind. Size must stay at 0.5; a wrong match on value
// 127 would show as 1.0.
TEST(MidiMapTest, OnlyTheLearntControlMovesAParameter) {
  LiveModel model(Records());
  MidiMap map;
  map.Learn("Size");
  map.Handle(CC(7, 10, 2), model);
  const MidiEvent others[] = {CC(7, 127, 1), CC(8, 127, 2), NoteOn(7, 100, 2)};
  for (const MidiEvent& e : others) {
    EXPECT_TRUE(map.Handle(e, model).empty());
    EXPECT_FLOAT_EQ(ValueOf(model, "Size"), 0.5f);
  }
}

// Follows one map through its states: releases leave it waiting, a press binds, and learning the
// same note again moves it to the new parameter.
TEST(MidiMapTest, LearningWaitsForAPressAndTakesTheControlFromItsLastParameter) {
  LiveModel model(Records());
  MidiMap map;
  map.Learn("Size");
  EXPECT_TRUE(map.Handle(NoteOff(36), model).empty()) << "a release is not learnt";
  EXPECT_TRUE(map.Handle(NoteOn(36, 0), model).empty()) << "nor a note-on of velocity 0";
  // The two refused events must not have ended the learning, or the press that follows would bind
  // nothing.
  EXPECT_EQ(map.learning(), "Size");
  EXPECT_EQ(map.Handle(NoteOn(36), model), "note 36 ch 1 -> Size");
  map.Learn("Material");
  map.Handle(NoteOn(36), model);
  // One binding, not two: note 36 was taken from Size when Material learnt it, so a control drives
  // a single parameter.
  ASSERT_EQ(map.bindings().size(), 1u);
  EXPECT_EQ(map.bindings()[0].parameter, "Material");
  map.Learn("Material");
  // A controller at value 0 is learnt, unlike a note-on of velocity 0, because 0 is an ordinary
  // position for a controller.
  map.Handle(CC(9, 0), model);
  EXPECT_EQ(map.bindings().size(), 2u) << "a parameter may have more than one control";
  // Forgetting goes by parameter and drops both of its controls, the note and the controller.
  map.Forget("Material");
  EXPECT_TRUE(map.bindings().empty());
}

// The fields are control, channel, number, parameter. The rows cover both kinds of control and the
// edges of the ranges: channels 1 and 16, and controller number 0.
const std::vector<MidiBinding> kBindings = {
    {MidiBinding::Control::kController, 1, 7, "Size"},
    {MidiBinding::Control::kNote, 10, 36, "Material"},
    {MidiBinding::Control::kController, 16, 0, "Studio_3D"},
};

// One text goes through both parsers. The settings reader must pass over the map lines and the
// marker line, and the map reader must pass over the settings without reporting them as problems.
TEST(MidiMapTest, TheMapTravelsInThePresetAndReadersOfSettingsSkipIt) {
  const std::vector<noxrender::ParameterSetting> settings = {{"Size", "0.25"},
                                                             {"Material", "Glass"}};
  const std::string text =
      noxrender::FormatPreset("Nox Tessel preset", settings, FormatMidiMap(kBindings)) +
      noxrender::kPresetMarkerLine + "\n";
  // nox-render --preset and an nox-live without MIDI read the settings only.
  const auto read = noxrender::ParsePreset(text, "look.preset");
  ASSERT_EQ(read.size(), settings.size()) << text;
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, settings[i].name);
    EXPECT_EQ(read[i].value, settings[i].value);
  }
  const ParsedMidiMap map = ParseMidiMap(text);
  EXPECT_TRUE(map.problems.empty());
  ASSERT_EQ(map.bindings.size(), kBindings.size()) << text;
  for (size_t i = 0; i < kBindings.size(); ++i) {
    // SameControl is checked apart from the parameter name, so a failure tells whether the control
    // or its target was lost.
    EXPECT_TRUE(map.bindings[i].SameControl(kBindings[i])) << i;
    EXPECT_EQ(map.bindings[i].parameter, kBindings[i].parameter);
  }
}

TEST(MidiMapTest, MalformedMapLinesAreNamedAndSkipped) {
  struct Case {
    const char* name;
    const char* line;
  } cases[] = {{"no parameter", "#midi CC 7 ch 1 ="},
               {"controller out of range", "#midi CC 128 ch 1 = Size"},
               {"channel 0", "#midi CC 7 ch 0 = Size"},
               {"unknown control", "#midi pitch 7 ch 1 = Size"},
               {"no channel", "#midi note 60 = Size"},
               {"a word too many", "#midi note 60 ch 1 extra = Size"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedMidiMap map = ParseMidiMap(
        std::string("# preset\nSize = 0.3\n#midi CC 1 ch 1 = Depth\n") + c.line + "\n");
    ASSERT_EQ(map.bindings.size(), 1u);
    ASSERT_EQ(map.problems.size(), 1u);
    // rfind with position 0 tests for a prefix: the message has to open with the line's number,
    // counted from 1, and a quote.
    EXPECT_EQ(map.problems[0].rfind("line 4 \"", 0), 0u) << map.problems[0];
  }
}

// Takes a map from learning through a file into a second StageControl and a new model, then loads
// another preset over it.
TEST(MidiMapTest, ASavedPresetBringsItsMapBackWithItsSettings) {
  noxtools::TempDir dir;
  const std::string path = dir / "look.preset";
  std::vector<std::string> said;
  StageOptions options;
  options.presetFolder = dir.path();
  // Both controls report into the same list, so the later check that it is empty covers saving as
  // well as loading.
  StageControl saving(options, [&](const std::string& line) { said.push_back(line); });
  LiveModel played(Records());
  for (const MidiBinding& b : kBindings) {
    // The map is built by learning, as a player would do it. Learning moves no value, so the
    // preset's Size comes from the 0.75 applied afterwards.
    saving.midiMap().Learn(b.parameter);
    saving.midiMap().Handle(b.control == MidiBinding::Control::kNote
                                ? NoteOn(b.number, 100, b.channel)
                                : CC(b.number, 0, b.channel),
                            played);
  }
  played.Apply({"Size", "0.75"});
  noxrender::WritePreset(path, "test preset", played.PresetSettings(), saving.PresetAppendix());

  StageControl loading(options, [&](const std::string& line) { said.push_back(line); });
  LiveModel fresh(Records());
  loading.LoadPreset(path, fresh);
  EXPECT_FLOAT_EQ(ValueOf(fresh, "Size"), 0.75f);
  ASSERT_EQ(loading.midiMap().bindings().size(), kBindings.size());
  // Size stands at 0.75 after loading, so reaching 1.0 shows that the loaded binding works and is
  // not merely listed.
  loading.Apply(CC(7, 127, 1), fresh);
  EXPECT_FLOAT_EQ(ValueOf(fresh, "Size"), 1.0f);
  EXPECT_TRUE(said.empty());

  // A map naming a parameter this plug-in lacks: the rest is loaded, the stranger named.
  noxtools::WriteFileBytes(dir / "other.preset",
                           "# other\n#midi CC 2 ch 1 = Gone\n#midi CC 3 ch 1 = Size\n");
  loading.LoadPreset(dir / "other.preset", fresh);
  // The second preset replaces the map: the three earlier bindings are gone, Gone is refused, and
  // CC 3 for Size is left.
  ASSERT_EQ(loading.midiMap().bindings().size(), 1u);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "warning: preset " + (dir / "other.preset") +
                         " maps CC 2 ch 1 to Gone, which this plug-in does not have; skipped");
}

// A real sequencer port where the machine has one: a controller's events arrive as
// the mapping's plain events.
TEST(MidiMapTest, AnAlsaSequencerPortDeliversControllerNoteAndClock) {
  // Checked before the input is constructed, so a machine without a sequencer skips the test
  // instead of failing in it.
  if (::access("/dev/snd/seq", R_OK | W_OK) != 0) {
    std::printf("this machine has no ALSA sequencer (/dev/snd/seq); the port is not tried\n");
    GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq) on this machine";
  }
  AlsaMidiInput input;
  snd_seq_t* sender = nullptr;
  ASSERT_EQ(snd_seq_open(&sender, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
  const int out = snd_seq_create_simple_port(sender, "out", SND_SEQ_PORT_CAP_READ,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC);
  ASSERT_GE(out, 0);
  snd_seq_addr_t to{};
  ASSERT_EQ(snd_seq_parse_address(sender, &to, input.address().c_str()), 0);
  ASSERT_EQ(snd_seq_connect_to(sender, out, to.client, to.port), 0);
  // The event goes to the port's subscribers, past any queue and output buffer, so no flush is
  // needed. fill runs last and sets the type and data.
  auto send = [&](auto fill) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_source(&ev, out);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    fill(&ev);
    snd_seq_event_output_direct(sender, &ev);
  };
  // ALSA counts channels from 0 and MidiEvent from 1, so channel 2 here arrives as 3, and 9 in the
  // next line as 10.
  send([](snd_seq_event_t* e) { snd_seq_ev_set_controller(e, 2, 7, 99); });
  send([](snd_seq_event_t* e) { snd_seq_ev_set_noteon(e, 9, 36, 100); });
  send([](snd_seq_event_t* e) { e->type = SND_SEQ_EVENT_CLOCK; });
  std::vector<MidiEvent> got;
  // Guards a hang only; the events are normally there at once.
  for (int i = 0; i < 500 && got.size() < 3; ++i) {
    // One Take may return any part of the three events, so they are gathered in order over up to
    // 500 rounds of 10 ms, about five seconds.
    for (const MidiEvent& e : input.Take()) got.push_back(e);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  snd_seq_close(sender);
  // Stops the test here if events are missing, since the lines below index the list directly.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].kind, Kind::kControlChange);
  EXPECT_EQ(got[0].channel, 3);
  EXPECT_EQ(got[0].number, 7);
  EXPECT_EQ(got[0].value, 99);
  EXPECT_EQ(got[1].kind, Kind::kNoteOn);
  EXPECT_EQ(got[1].channel, 10);
  EXPECT_EQ(got[1].number, 36);
  EXPECT_EQ(got[2].kind, Kind::kClock);
}

}  // namespace
}  // namespace noxlive
