#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace person {

// A bounds-checked view of a flatbuffer. Model files are input like any other: every
// offset is checked against the buffer before it is followed, and the first fault is
// kept (later reads answer zeros) so a reader can walk a whole file and ask once at
// the end whether anything was wrong.
class FlatBuffer {
 public:
  FlatBuffer(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // A table: its position and the position and length of its field table.
  struct Table {
    uint32_t pos = 0;
    uint32_t vtable = 0;
    uint16_t vtableSize = 0;
    bool valid = false;
  };
  // A vector: the position of its first element and its element count.
  struct Vector {
    uint32_t pos = 0;
    uint32_t length = 0;
  };

  Table Root();
  Table TableAt(uint32_t pos);

  // The field's absolute position, or 0 where it is absent.
  uint32_t FieldPos(const Table& t, int field);

  uint8_t U8(const Table& t, int field, uint8_t fallback = 0);
  int32_t I32(const Table& t, int field, int32_t fallback = 0);
  uint32_t U32(const Table& t, int field, uint32_t fallback = 0);
  Table SubTable(const Table& t, int field);
  // A vector whose elements are elementSize bytes each; empty where absent.
  Vector VectorField(const Table& t, int field, uint32_t elementSize);
  std::string String(const Table& t, int field);

  // Element i of a vector of tables.
  Table TableElement(const Vector& v, uint32_t i);
  int32_t I32Element(const Vector& v, uint32_t i);

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  void Fail(const std::string& why);

  const uint8_t* Bytes(uint32_t pos) const { return data_ + pos; }
  size_t Size() const { return size_; }

 private:
  bool InBounds(uint64_t pos, uint64_t bytes) const;
  uint32_t ReadU32(uint32_t pos);
  uint16_t ReadU16(uint32_t pos);
  // Follows the unsigned offset stored at pos.
  uint32_t Follow(uint32_t pos);

  const uint8_t* data_;
  size_t size_;
  std::string error_;
};

}  // namespace person
