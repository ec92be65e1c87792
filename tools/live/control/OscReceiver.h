// OSC over UDP, received on liblo's own thread and queued; the frame loop takes the
// queue between frames, so no message ever waits for a frame or blocks one. One
// receiver at a time (liblo's error callback carries no context).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "OscMessage.h"

namespace noxlive {

class OscReceiver {
 public:
  // Listens on the UDP port (0: a free one). Throws noxrender::ToolError when the
  // port cannot be had.
  explicit OscReceiver(int port);
  ~OscReceiver();
  OscReceiver(const OscReceiver&) = delete;
  OscReceiver& operator=(const OscReceiver&) = delete;

  int port() const { return port_; }
  // Everything that arrived since the last call, oldest first.
  std::vector<OscMessage> Take();

  // Called on liblo's thread.
  void Push(OscMessage message);

 private:
  void* thread_ = nullptr;  // lo_server_thread
  int port_ = 0;
  std::mutex mutex_;
  std::vector<OscMessage> queue_;
};

}  // namespace noxlive
