#include "host/TextBufferRecord.h"

#include <cstring>

namespace ffgl {
namespace {

template <typename T>
T ReadAt(const unsigned char* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

}  // namespace

bool ReadTextDestination(const void* record, TextDestination* out) {
  if (!record) return false;
  const auto* bytes = static_cast<const unsigned char*>(record);
  // Byte 0: the index in both layouts. Bytes 8 to 15: the pointer (ours) or the size
  // with its padding (the other order). Bytes 16 to 23: the size and tail padding
  // (ours) or the pointer.
  const uint32_t index = ReadAt<uint32_t>(bytes, 0);
  const uint64_t slot8 = ReadAt<uint64_t>(bytes, 8);
  uint64_t address = slot8;
  uint32_t size = ReadAt<uint32_t>(bytes, 16);
  if (slot8 < kLowestPlausibleAddress) {
    const uint64_t slot16 = ReadAt<uint64_t>(bytes, 16);
    // A small number where our pointer goes and an address where our size goes: the
    // host's header has the two the other way round.
    if (slot16 >= kLowestPlausibleAddress) {
      address = slot16;
      size = static_cast<uint32_t>(slot8);
    }
  }
  if (address < kLowestPlausibleAddress || size == 0) return false;
  out->index = index;
  out->buffer = reinterpret_cast<char*>(static_cast<uintptr_t>(address));
  out->size = size;
  return true;
}

}  // namespace ffgl
