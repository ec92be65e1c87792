// A MIDI input port on the ALSA sequencer ("nox-live:in") that controllers and other
// programs connect to (aconnect, a patchbay). A thread of its own reads the port and
// stamps each event as it arrives (MIDI clock needs the true spacing of its ticks,
// which a once-a-frame read would lose); the frame loop takes the queue.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MidiEvent.h"

namespace noxlive {

class AlsaMidiInput {
 public:
  // Throws noxrender::ToolError when the machine has no sequencer (/dev/snd/seq).
  AlsaMidiInput();
  ~AlsaMidiInput();
  AlsaMidiInput(const AlsaMidiInput&) = delete;
  AlsaMidiInput& operator=(const AlsaMidiInput&) = delete;

  // "128:0", as aconnect names it.
  std::string address() const;
  // Every event that arrived since the last call, oldest first; never waits.
  std::vector<MidiEvent> Take();

 private:
  void Read();

  void* seq_ = nullptr;  // snd_seq_t
  int client_ = 0;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<MidiEvent> queue_;
  std::thread reader_;
};

}  // namespace noxlive
