/*
 * Decodes tables, vectors and strings from raw bytes by following the offsets stored in them. A
 * walk starts at the root table. A field number then becomes an absolute position through the
 * table's field table, and the typed getters read there or follow a further offset. The reads
 * share one error text: once it is set, the 16-bit and 32-bit reads return 0 and no new table
 * becomes valid, so callers may chain calls and test Failed() afterwards.
 */
#include "person/FlatBuffer.h"

#include <cstring>

namespace person {

void FlatBuffer::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
}

// The first test must come first: with pos at most size_, the subtraction cannot wrap. With size_
// 100, pos 98 and 4 bytes, 4 <= 2 is false.
bool FlatBuffer::InBounds(uint64_t pos, uint64_t bytes) const {
  return pos <= size_ && bytes <= size_ - pos;
}

uint32_t FlatBuffer::ReadU32(uint32_t pos) {
  if (Failed() || !InBounds(pos, 4)) {
    Fail("offset " + std::to_string(pos) + " lies outside the file");
    return 0;
  }
  uint32_t v;
  std::memcpy(&v, data_ + pos, 4);
  return v;  // flatbuffers are little-endian, as every machine we build for
}

uint16_t FlatBuffer::ReadU16(uint32_t pos) {
  if (Failed() || !InBounds(pos, 2)) {
    Fail("offset " + std::to_string(pos) + " lies outside the file");
    return 0;
  }
  uint16_t v;
  std::memcpy(&v, data_ + pos, 2);
  return v;
}

uint32_t FlatBuffer::Follow(uint32_t pos) {
  // Offsets count from the place they are stored; the 64-bit sum keeps a huge one from wrapping
  // back into the buffer.
  const uint64_t target = uint64_t(pos) + ReadU32(pos);
  if (Failed()) return 0;
  if (target >= size_) {
    Fail("an offset at " + std::to_string(pos) + " points outside the file");
    return 0;
  }
  return static_cast<uint32_t>(target);
}

FlatBuffer::Table FlatBuffer::Root() {
  if (size_ < 8) {
    Fail("the file is too short for a flatbuffer");
    return {};
  }
  return TableAt(Follow(0));
}

FlatBuffer::Table FlatBuffer::TableAt(uint32_t pos) {
  Table t;
  if (Failed()) return t;
  int32_t back;
  const uint32_t raw = ReadU32(pos);
  std::memcpy(&back, &raw, 4);
  // The distance is signed and subtracted, so a field table may lie before or after its table: pos
  // 100 with 20 stored gives 80.
  const int64_t vtable = int64_t(pos) - back;
  if (Failed() || vtable < 0 || !InBounds(uint64_t(vtable), 4)) {
    Fail("a table at " + std::to_string(pos) + " has its field table outside the file");
    return t;
  }
  t.pos = pos;
  t.vtable = static_cast<uint32_t>(vtable);
  // A field table opens with two 16-bit sizes, its own and the table's; the field entries follow
  // from byte 4.
  t.vtableSize = ReadU16(t.vtable);
  const uint16_t tableSize = ReadU16(t.vtable + 2);
  if (t.vtableSize < 4 || (t.vtableSize & 1) || !InBounds(t.vtable, t.vtableSize) ||
      !InBounds(pos, tableSize)) {
    Fail("a table at " + std::to_string(pos) + " has a malformed field table");
    return Table{};
  }
  t.valid = !Failed();
  return t;
}

uint32_t FlatBuffer::FieldPos(const Table& t, int field) {
  if (!t.valid || Failed()) return 0;
  // Field 3 has its entry at byte 10 and needs a field table of at least 12 bytes. A shorter one
  // means the field is absent, which is no error.
  const uint32_t entry = 4 + 2 * uint32_t(field);
  if (entry + 2 > t.vtableSize) return 0;
  const uint16_t off = ReadU16(t.vtable + entry);
  if (off == 0) return 0;
  // The table's size was checked, but a field may still reach past it; check the
  // field's own bytes where they are read.
  return t.pos + off;
}

uint8_t FlatBuffer::U8(const Table& t, int field, uint8_t fallback) {
  const uint32_t pos = FieldPos(t, field);
  if (pos == 0) return fallback;
  if (!InBounds(pos, 1)) {
    Fail("a field at " + std::to_string(pos) + " lies outside the file");
    return fallback;
  }
  return data_[pos];
}

int32_t FlatBuffer::I32(const Table& t, int field, int32_t fallback) {
  const uint32_t pos = FieldPos(t, field);
  if (pos == 0) return fallback;
  const uint32_t raw = ReadU32(pos);
  int32_t v;
  std::memcpy(&v, &raw, 4);
  return Failed() ? fallback : v;
}

uint32_t FlatBuffer::U32(const Table& t, int field, uint32_t fallback) {
  const uint32_t pos = FieldPos(t, field);
  if (pos == 0) return fallback;
  const uint32_t v = ReadU32(pos);
  return Failed() ? fallback : v;
}

FlatBuffer::Table FlatBuffer::SubTable(const Table& t, int field) {
  const uint32_t pos = FieldPos(t, field);
  // An absent subtable is an invalid Table without an error, and its getters then answer their
  // fallbacks.
  if (pos == 0) return {};
  return TableAt(Follow(pos));
}

FlatBuffer::Vector FlatBuffer::VectorField(const Table& t, int field, uint32_t elementSize) {
  const uint32_t pos = FieldPos(t, field);
  if (pos == 0) return {};
  const uint32_t start = Follow(pos);
  const uint32_t length = ReadU32(start);
  if (Failed()) return {};
  // The count sits in the four bytes before the elements. The product is taken in 64 bits so that
  // a large count cannot wrap and pass.
  if (!InBounds(uint64_t(start) + 4, uint64_t(length) * elementSize)) {
    Fail("a vector at " + std::to_string(start) + " of " + std::to_string(length) +
         " elements runs past the end of the file");
    return {};
  }
  return {start + 4, length};
}

// An absent string and an empty one both come back empty.
std::string FlatBuffer::String(const Table& t, int field) {
  const Vector v = VectorField(t, field, 1);
  if (v.length == 0) return {};
  return std::string(reinterpret_cast<const char*>(data_ + v.pos), v.length);
}

FlatBuffer::Table FlatBuffer::TableElement(const Vector& v, uint32_t i) {
  if (i >= v.length) {
    Fail("a table index lies past its vector");
    return {};
  }
  // Each element is an offset relative to its own slot: with v.pos 204, element 2 is read at 212
  // and followed from there.
  return TableAt(Follow(v.pos + 4 * i));
}

int32_t FlatBuffer::I32Element(const Vector& v, uint32_t i) {
  if (i >= v.length) {
    Fail("an element index lies past its vector");
    return 0;
  }
  const uint32_t raw = ReadU32(v.pos + 4 * i);
  int32_t value;
  std::memcpy(&value, &raw, 4);
  return value;
}

}  // namespace person
