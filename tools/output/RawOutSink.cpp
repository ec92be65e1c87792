/*
 * Sends pictures as bare RGBA bytes, with no header or separator between them. FramesOutput first
 * moves the real standard output to a new descriptor, and Take then writes there through WriteAll.
 */
#include "RawOutSink.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Pixels.h"
#include "ToolConsole.h"
#include "ToolError.h"

namespace noxrender {
namespace {

void WriteAll(int fd, const uint8_t* data, size_t size, int64_t framesDone) {
  while (size > 0) {
    // A pipe may take only part of the data; the loop goes on from the first byte not taken.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        if (InterruptRequested()) throw ToolError("interrupted", kExitInterrupted);
        continue;
      }
      if (errno == EPIPE) {
        // The frame's index equals the frames already sent: a failure in frame 3 follows frames 0,
        // 1 and 2.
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

// Standard output as the process was given it, moved aside once: fd 1 then writes to
// standard error.
static int FramesOutput() {
  // The static runs the swap once; a second one would duplicate standard error.
  static const int out = [] {
    // Text already buffered still belongs to the old output.
    std::fflush(stdout);
    const int kept = ::dup(STDOUT_FILENO);
    if (kept < 0) return int(STDOUT_FILENO);
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
      ::close(kept);
      return int(STDOUT_FILENO);
    }
    return kept;
  }();
  return out;
}

RawOutSink::RawOutSink(bool premultiplied) : premultiplied_(premultiplied), out_(FramesOutput()) {}

void RawOutSink::Take(const RenderedFrame& frame) {
  const std::vector<uint8_t>& rgba = frame.picture->rgba;
  if (premultiplied_) {
    WriteAll(out_, rgba.data(), rgba.size(), frame.index);
  } else {
    const std::vector<uint8_t> straight = hostkit::Unpremultiply(rgba);
    WriteAll(out_, straight.data(), straight.size(), frame.index);
  }
}

}  // namespace noxrender
