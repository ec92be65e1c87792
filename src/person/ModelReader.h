#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "person/ModelGraph.h"

namespace person {

// Reads a .tflite model into its graph. The file is treated as hostile: a truncated or
// corrupt file, an operator this network does not use or shapes that do not fit their
// operators answer false with one line in `error`, never a crash. On success every
// tensor index is in range, every operator's inputs are computed before it runs, and
// every shape agrees with its operator, so runners can index without further checks.
bool ReadModel(const uint8_t* data, size_t size, ModelGraph& graph, std::string& error);

}  // namespace person
