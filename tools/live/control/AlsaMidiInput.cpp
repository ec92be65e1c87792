/*
 * Receives MIDI through an ALSA sequencer port and hands it over as MidiEvent values. The
 * constructor opens the sequencer, makes the port and then starts a thread that runs Read. That
 * thread converts and stamps events and appends them to queue_, which Take empties from the
 * caller's thread; mutex_ guards the queue, and stop_ tells the thread to end.
 */
#include "AlsaMidiInput.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <chrono>

#include "ToolError.h"

namespace noxlive {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ALSA's library prints its own lines on standard error; ours says the same in one.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Answers false for events that are to be skipped. Clock and transport events set only the kind,
// leaving the other fields as they were.
bool Convert(const snd_seq_event_t& in, MidiEvent* out) {
  using Kind = MidiEvent::Kind;
  switch (in.type) {
    case SND_SEQ_EVENT_CONTROLLER:
      out->kind = Kind::kControlChange;
      // ALSA counts channels from 0, MidiEvent from 1.
      out->channel = in.data.control.channel + 1;
      out->number = int(in.data.control.param);
      out->value = in.data.control.value;
      return out->number >= 0 && out->number < 128;
    case SND_SEQ_EVENT_NOTEON:
    case SND_SEQ_EVENT_NOTEOFF:
      out->kind = in.type == SND_SEQ_EVENT_NOTEON ? Kind::kNoteOn : Kind::kNoteOff;
      out->channel = in.data.note.channel + 1;
      out->number = in.data.note.note;
      out->value = in.data.note.velocity;
      return true;
    case SND_SEQ_EVENT_CLOCK:
      out->kind = Kind::kClock;
      return true;
    case SND_SEQ_EVENT_START:
      out->kind = Kind::kStart;
      return true;
    case SND_SEQ_EVENT_CONTINUE:
      out->kind = Kind::kContinue;
      return true;
    case SND_SEQ_EVENT_STOP:
      out->kind = Kind::kStop;
      return true;
    default:
      return false;
  }
}

}  // namespace

AlsaMidiInput::AlsaMidiInput() {
  snd_lib_error_set_handler(QuietAlsa);
  snd_seq_t* seq = nullptr;
  // Non-blocking, so that Read can empty the input and get an error code back instead of hanging
  // when nothing is left.
  const int opened = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
  if (opened < 0) {
    throw noxrender::ToolError(std::string("no ALSA sequencer to take MIDI from (") +
                               snd_strerror(opened) + ")");
  }
  seq_ = seq;
  snd_seq_set_client_name(seq, "nox-live");
  port_ =
      snd_seq_create_simple_port(seq, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (port_ < 0) {
    const std::string why = snd_strerror(port_);
    // The destructor does not run when a constructor throws, so the handle is closed here.
    snd_seq_close(seq);
    throw noxrender::ToolError("cannot make a MIDI input port on the ALSA sequencer (" + why + ")");
  }
  client_ = snd_seq_client_id(seq);
  // Started last, because Read uses seq_ at once.
  reader_ = std::thread([this] { Read(); });
}

AlsaMidiInput::~AlsaMidiInput() {
  // The order matters: the thread sees the flag after at most one poll timeout of about 100 ms if
  // idle, and the handle may close only once it has stopped reading.
  stop_ = true;
  reader_.join();
  snd_seq_close(static_cast<snd_seq_t*>(seq_));
}

std::string AlsaMidiInput::address() const {
  return std::to_string(client_) + ":" + std::to_string(port_);
}

std::vector<MidiEvent> AlsaMidiInput::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<MidiEvent> taken;
  // Swapping keeps the lock short, so the reader is hardly held up.
  taken.swap(queue_);
  return taken;
}

void AlsaMidiInput::Read() {
  auto* seq = static_cast<snd_seq_t*>(seq_);
  std::vector<pollfd> fds(size_t(snd_seq_poll_descriptors_count(seq, POLLIN)));
  snd_seq_poll_descriptors(seq, fds.data(), unsigned(fds.size()), POLLIN);
  while (!stop_) {
    // Woken a few times a second to see whether the program is ending.
    if (::poll(fds.data(), nfds_t(fds.size()), 100) <= 0) continue;
    for (;;) {
      snd_seq_event_t* in = nullptr;
      const int got = snd_seq_event_input(seq, &in);
      if (got == -ENOSPC) continue;  // the input overran: older events were lost
      if (got < 0 || in == nullptr) break;
      MidiEvent e;
      // Stamped before the lock is taken, so that waiting for Take cannot shift the time.
      e.seconds = Now();
      if (!Convert(*in, &e)) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      // A flood between two frames is bounded: beyond this the oldest are dropped.
      if (queue_.size() >= 4096) queue_.erase(queue_.begin());
      queue_.push_back(e);
    }
  }
}

}  // namespace noxlive
