#pragma once

#include <cstdint>

#include "host/FFGLTypes.h"

// The whole host-facing entry: answers one function code. Never throws.
uint64_t DispatchPlugMain(uint32_t code, uint64_t input, void* instance);

// Stores the host's log function (the plug-in writes nothing through it).
void StoreLogCallback(ffgl::LogFn fn);
