#include "RawOutSink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Pixels.h"
#include "ToolConsole.h"
#include "ToolError.h"

namespace noxrender {
namespace {

void WriteAll(const uint8_t* data, size_t size, int64_t framesDone) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        if (InterruptRequested()) throw ToolError("interrupted", kExitInterrupted);
        continue;
      }
      if (errno == EPIPE) {
        throw ToolError("standard output was closed by its reader after " +
                        std::to_string(framesDone) + (framesDone == 1 ? " frame" : " frames"));
      }
      throw ToolError(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    data += n;
    size -= size_t(n);
  }
}

}  // namespace

void RawOutSink::Take(const RenderedFrame& frame) {
  const std::vector<uint8_t>& rgba = frame.picture->rgba;
  if (premultiplied_) {
    WriteAll(rgba.data(), rgba.size(), frame.index);
  } else {
    const std::vector<uint8_t> straight = hostkit::Unpremultiply(rgba);
    WriteAll(straight.data(), straight.size(), frame.index);
  }
}

}  // namespace noxrender
