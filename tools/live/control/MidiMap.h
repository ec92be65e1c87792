// MIDI learn and the learnt controls. Learning: arm a parameter, move a control, and
// that control moves the parameter from then on (a control moves one parameter; a
// parameter may have several controls). A controller's 0 to 127 spans the
// parameter's range (option lists in steps, switches at the middle, events fire
// when crossing it upwards); a note steps an option list to its next option,
// toggles a switch, fires an event, and holds a number at its top while down.
#pragma once

#include <string>
#include <vector>

#include "LiveModel.h"
#include "MidiBinding.h"
#include "MidiEvent.h"

namespace noxlive {

class MidiMap {
 public:
  // The next controller or note pressed is bound to this parameter (its name).
  void Learn(const std::string& parameter) { learning_ = parameter; }
  void CancelLearn() { learning_.clear(); }
  const std::string& learning() const { return learning_; }

  // A controller or note event: learnt when armed, else it moves its parameters.
  // Answers what happened for the panel ("CC 7 on channel 1 -> Size"), or empty
  // when the event moved nothing.
  std::string Handle(const MidiEvent& event, LiveModel& model);

  const std::vector<MidiBinding>& bindings() const { return bindings_; }
  void SetBindings(std::vector<MidiBinding> bindings);
  void Forget(const std::string& parameter);

 private:
  // Moves binding `which`'s parameter for the event.
  void Move(size_t which, const MidiEvent& event, LiveModel& model);

  std::vector<MidiBinding> bindings_;
  std::string learning_;
  std::vector<int> lastValue_;  // per binding: the controller's last value, -1 unknown
};

// "CC 7 ch 1", "note 60 ch 10".
std::string DescribeControl(const MidiBinding& binding);

}  // namespace noxlive
