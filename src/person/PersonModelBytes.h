#pragma once
#include <cstddef>
#include <cstdint>

namespace person {

// The person model file (pose_landmark_lite.tflite), embedded at build time.
struct ModelBytes {
  const uint8_t* data;
  size_t size;
};
ModelBytes EmbeddedModelBytes();

// The sha256 of the embedded file, as the build checked it (lower-case hex).
const char* EmbeddedModelSha256();

}  // namespace person
