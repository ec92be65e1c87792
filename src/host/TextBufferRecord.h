// The record of codes 50 and 51 as the host laid it out. Our header puts the buffer
// pointer at byte 8 and its size at byte 16; a host built from a header that declares
// the two the other way round sends the size at byte 8 and the pointer at byte 16.
// Taken as ours, such a record points the copy at an address below 64 KiB and the
// host crashes, so the reader tells the two apart by which slot can hold a pointer.
#pragma once

#include <cstdint>

namespace ffgl {

// Where the copy goes, once the record has been read and found usable.
struct TextDestination {
  uint32_t index;
  char* buffer;
  uint32_t size;
};

// No mapping of a user process starts below this: a value under it in the pointer slot
// is a small number (a size), never an address.
constexpr uint64_t kLowestPlausibleAddress = 65536;

// Reads the 24-byte record at `record`. False (nothing to write to) when the record is
// null, the buffer is null or implausible in either layout, or the size is 0.
bool ReadTextDestination(const void* record, TextDestination* out);

}  // namespace ffgl
