#pragma once

namespace platform {

// One stable handle per GL context: the key under which programs and pooled targets
// are shared. Null when no context is current on the calling thread.
void* CurrentGLContext();

}  // namespace platform
