// A MIDI message as nox-live uses it, apart from where it came from, so that the
// mapping and the tempo can be driven by a sequencer port and by tests alike.
#pragma once

namespace noxlive {

struct MidiEvent {
  enum class Kind { kControlChange, kNoteOn, kNoteOff, kClock, kStart, kContinue, kStop };
  Kind kind = Kind::kControlChange;
  int channel = 1;       // 1 to 16
  int number = 0;        // controller or note, 0 to 127
  int value = 0;         // controller value or velocity, 0 to 127
  double seconds = 0.0;  // when it arrived, on a steady clock
};

}  // namespace noxlive
