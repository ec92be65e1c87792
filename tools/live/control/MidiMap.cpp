/*
 * Applies MIDI controllers and notes to the model's parameters through a list of bindings, and
 * makes a new binding from the next pressed control while learning is armed. Handle either learns
 * the event or passes it to Move for each binding on the same control, and Move scales it to the
 * parameter's type and range. Bindings and last controller values are two vectors matched by
 * index, so SetBindings replaces both together, and learning and Forget go through it. Parameters
 * are looked up by name at each event; a binding whose parameter the model lacks stays in the list
 * and moves nothing.
 */
#include "MidiMap.h"

#include <algorithm>
#include <cmath>

#include "FFGLTypes.h"

namespace noxlive {
namespace {

bool IsControl(const MidiEvent& e) {
  return e.kind == MidiEvent::Kind::kControlChange || e.kind == MidiEvent::Kind::kNoteOn ||
         e.kind == MidiEvent::Kind::kNoteOff;
}

MidiBinding::Control ControlOf(const MidiEvent& e) {
  return e.kind == MidiEvent::Kind::kControlChange ? MidiBinding::Control::kController
                                                   : MidiBinding::Control::kNote;
}

// A note-on with velocity 0 is a note-off by MIDI's own rule.
bool IsNoteDown(const MidiEvent& e) { return e.kind == MidiEvent::Kind::kNoteOn && e.value > 0; }

int FindParameter(const LiveModel& model, const std::string& name) {
  const auto& ps = model.parameters();
  for (size_t i = 0; i < ps.size(); ++i) {
    if (ps[i].record.name == name) return int(i);
  }
  return -1;
}

}  // namespace

std::string DescribeControl(const MidiBinding& b) {
  return std::string(b.control == MidiBinding::Control::kController ? "CC " : "note ") +
         std::to_string(b.number) + " ch " + std::to_string(b.channel);
}

void MidiMap::SetBindings(std::vector<MidiBinding> bindings) {
  bindings_ = std::move(bindings);
  // -1 counts as below 64, so after a change of bindings the first controller value of 64 or more
  // can fire an event parameter.
  lastValue_.assign(bindings_.size(), -1);
}

void MidiMap::Forget(const std::string& parameter) {
  std::vector<MidiBinding> kept;
  for (const MidiBinding& b : bindings_) {
    if (b.parameter != parameter) kept.push_back(b);
  }
  SetBindings(std::move(kept));
}

std::string MidiMap::Handle(const MidiEvent& event, LiveModel& model) {
  if (!IsControl(event)) return {};
  const MidiBinding control{ControlOf(event), event.channel, event.number, {}};
  if (!learning_.empty()) {
    // A note is learnt when pressed; its release (and a controller's) waits.
    if (event.kind == MidiEvent::Kind::kNoteOff ||
        (event.kind == MidiEvent::Kind::kNoteOn && !IsNoteDown(event))) {
      return {};
    }
    MidiBinding learnt = control;
    learnt.parameter = learning_;
    // Learning ends with this event, which itself moves nothing; the next one already moves the
    // parameter.
    learning_.clear();
    std::vector<MidiBinding> kept;
    for (const MidiBinding& b : bindings_) {
      if (!b.SameControl(learnt)) kept.push_back(b);
    }
    kept.push_back(learnt);
    SetBindings(std::move(kept));
    // The new binding was pushed last. A controller learnt at 100 must first drop below 64 before
    // it can fire an event parameter.
    lastValue_.back() = event.kind == MidiEvent::Kind::kControlChange ? event.value : -1;
    return DescribeControl(learnt) + " -> " + learnt.parameter;
  }
  std::string moved;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    if (!bindings_[i].SameControl(control)) continue;
    Move(i, event, model);
    // Stored after Move, which still needs the previous value to see a crossing.
    if (event.kind == MidiEvent::Kind::kControlChange) lastValue_[i] = event.value;
    moved = bindings_[i].parameter;
  }
  return moved.empty() ? std::string() : DescribeControl(control) + " -> " + moved;
}

void MidiMap::Move(size_t which, const MidiEvent& event, LiveModel& model) {
  const int index = FindParameter(model, bindings_[which].parameter);
  if (index < 0) return;
  const ParameterState& p = model.parameters()[size_t(index)];
  const hostkit::ParameterRecord& r = p.record;
  // An option without elements is handled as a plain number: its last index would be -1, and a
  // note's step would take a remainder by zero.
  const bool option = r.type == ffgl::kTypeOption && !r.elements.empty();
  if (ffgl::IsTextType(r.type) || r.type == ffgl::kTypeBuffer) return;

  if (event.kind == MidiEvent::Kind::kControlChange) {
    const float t = float(std::clamp(event.value, 0, 127)) / 127.0f;
    const int before = lastValue_[which];
    if (option) {
      const int last = int(r.elements.size()) - 1;
      // Rounds to the nearest step: with three options, 0 to 31 give the first, 32 to 95 the
      // second and 96 to 127 the third.
      model.SetOption(size_t(index), int(std::lround(t * float(last))));
    } else if (r.type == ffgl::kTypeBoolean) {
      model.SetNumber(size_t(index), event.value >= 64 ? 1.0f : 0.0f);
    } else if (r.type == ffgl::kTypeEvent) {
      // Going 50, 70, 90 fires once, at 70; the value must fall below 64 to arm it again.
      if (event.value >= 64 && before < 64) model.SetNumber(size_t(index), 1.0f);
    } else {
      model.SetNumber(size_t(index), r.min + t * (r.max - r.min));
    }
    return;
  }

  const bool down = IsNoteDown(event);
  if (option) {
    // Wraps round: with three options, 2 is followed by 0.
    if (down) model.SetOption(size_t(index), (p.option + 1) % int(r.elements.size()));
  } else if (r.type == ffgl::kTypeBoolean) {
    if (down) model.SetNumber(size_t(index), p.value >= 0.5f ? 0.0f : 1.0f);
  } else if (r.type == ffgl::kTypeEvent) {
    if (down) model.SetNumber(size_t(index), 1.0f);
  } else {
    // Here the release counts too and drops the value to the bottom. The max and min keep "down"
    // at the larger number even if the range runs backwards.
    model.SetNumber(size_t(index), down ? std::max(r.min, r.max) : std::min(r.min, r.max));
  }
}

}  // namespace noxlive
