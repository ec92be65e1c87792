/*
 * Runs a liblo server thread on a UDP port and queues what it receives. OnMessage and OnError
 * build an OscMessage with its arrival time and call Push, while Take empties the queue for the
 * caller; the mutex guards that queue. OnError has no user pointer, so it finds the receiver
 * through gReceiver, and while that is null it leaves its text in gStartError for the
 * constructor's exception.
 */
#include "OscReceiver.h"

#include <lo/lo.h>

#include <atomic>
#include <chrono>

#include "ToolError.h"

namespace noxlive {
namespace {

// Atomic because the owner's thread sets it and liblo's thread reads it.
std::atomic<OscReceiver*> gReceiver{nullptr};
// What liblo said while the server was being made (a port in use, ...).
std::string gStartError;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void OnError(int number, const char* text, const char* where) {
  const std::string line = "liblo: " + std::string(text ? text : "error") +
                           (where ? std::string(" ") + where : std::string()) + ", " +
                           std::to_string(number);
  OscReceiver* receiver = gReceiver.load();
  if (receiver == nullptr) {
    gStartError = line;
    return;
  }
  OscMessage m;
  m.seconds = Now();
  m.malformed = "a packet that is not an OSC message (" + line + ")";
  receiver->Push(std::move(m));
}

int OnMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message,
              void* user) {
  OscMessage m;
  m.seconds = Now();
  m.path = path ? path : "";
  for (int i = 0; i < argc; ++i) {
    OscArgument a;
    a.type = types[i];
    switch (types[i]) {
      case LO_FLOAT:
        a.number = argv[i]->f;
        break;
      case LO_DOUBLE:
        a.number = argv[i]->d;
        break;
      case LO_INT32:
        a.number = argv[i]->i;
        break;
      case LO_INT64:
        a.number = double(argv[i]->h);
        break;
      case LO_TRUE:
        a.number = 1.0;
        break;
      case LO_FALSE:
        a.number = 0.0;
        break;
      case LO_STRING:
        // The member is the first character of text lying in the message itself, so its address is
        // the C string; the assignment copies it before the message goes away.
        a.text = &argv[i]->s;
        break;
      case LO_SYMBOL:
        a.text = &argv[i]->S;
        break;
      // Other types keep their tag with no value, so the argument count stays right and a refusal
      // can name the type.
      default:
        break;
    }
    m.arguments.push_back(std::move(a));
  }
  static_cast<OscReceiver*>(user)->Push(std::move(m));
  return 0;  // handled: no other method needs to see it
}

}  // namespace

OscReceiver::OscReceiver(int port) {
  gStartError.clear();
  const std::string portText = std::to_string(port);
  // A null port lets liblo choose a free one, which is why the number is asked back below.
  lo_server_thread thread =
      lo_server_thread_new_with_proto(port == 0 ? nullptr : portText.c_str(), LO_UDP, OnError);
  if (thread == nullptr) {
    throw noxrender::ToolError("cannot listen for OSC on UDP port " + portText +
                               ": it is in use or not allowed" +
                               (gStartError.empty() ? std::string() : " (" + gStartError + ")"));
  }
  thread_ = thread;
  port_ = lo_server_thread_get_port(thread);
  // Set before the thread starts, so an error from the first packet on goes to the queue and not
  // to gStartError.
  gReceiver.store(this);
  // Null for path and types matches every message; sorting them out is left to the reader of the
  // queue.
  lo_server_thread_add_method(thread, nullptr, nullptr, OnMessage, this);
  lo_server_thread_start(thread);
}

OscReceiver::~OscReceiver() {
  lo_server_thread thread = static_cast<lo_server_thread>(thread_);
  // Stopping waits for the thread to end, so no callback can still be using this object when the
  // pointer is cleared and the server freed.
  lo_server_thread_stop(thread);
  gReceiver.store(nullptr);
  lo_server_thread_free(thread);
}

std::vector<OscMessage> OscReceiver::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<OscMessage> taken;
  taken.swap(queue_);
  return taken;
}

void OscReceiver::Push(OscMessage message) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A flood between two frames is bounded: beyond this the oldest are dropped.
  constexpr size_t kMostQueued = 4096;
  if (queue_.size() >= kMostQueued) queue_.erase(queue_.begin());
  queue_.push_back(std::move(message));
}

}  // namespace noxlive
