// Small .prc images for tests, and the block the host shows to the device at 0x00010000:
// a 6-byte chunk header (size, 0xF0, size adjustment, 0) in front of the file's bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace firmware_test {

// Builds resource files in memory and wraps a file's bytes in a chunk for the device. MakePrc lays
// out header, entry table and data through Put16 and Put32, which write big-endian into bytes that
// must already exist; Get16 and Get32 read such fields back. ImageBlock takes the finished file.
struct PrcResource {
  std::string type;  // four characters
  uint16_t id;
  std::vector<uint8_t> data;
};

inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x >> 8);
  v[at + 1] = uint8_t(x);
}
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  Put16(v, at, x >> 16);
  Put16(v, at + 2, x);
}
inline uint32_t Get16(const std::vector<uint8_t>& v, size_t at) { return v[at] << 8 | v[at + 1]; }
inline uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  return Get16(v, at) << 16 | Get16(v, at + 2);
}

inline std::vector<uint8_t> MakePrc(const std::string& name, const std::vector<PrcResource>& rs,
                                    const std::string& type = "appl", uint16_t attributes = 1) {
  std::vector<uint8_t> v(78 + 10 * rs.size() + 2, 0);
  for (size_t i = 0; i < name.size() && i < 32; ++i) v[i] = uint8_t(name[i]);
  Put16(v, 32, attributes);
  for (int i = 0; i < 4; ++i) v[60 + i] = uint8_t(type[size_t(i)]);
  for (int i = 0; i < 4; ++i) v[64 + i] = uint8_t("test"[i]);
  Put16(v, 76, uint32_t(rs.size()));
  for (size_t r = 0; r < rs.size(); ++r) {
    size_t e = 78 + 10 * r;
    for (int i = 0; i < 4; ++i) v[e + size_t(i)] = uint8_t(rs[r].type[size_t(i)]);
    Put16(v, e + 4, rs[r].id);
    // The vector's current end is where this data will start, so the offset is stored before the
    // insert; with one resource it is 78 + 10 + 2 = 90.
    Put32(v, e + 6, uint32_t(v.size()));
    v.insert(v.end(), rs[r].data.begin(), rs[r].data.end());
  }
  return v;
}

inline std::vector<uint8_t> ImageBlock(const std::vector<uint8_t>& file) {
  // Rounds header plus file up to an even size: 5 file bytes give b = 12 and an adjustment of 1, 4
  // give 10 and 0.
  size_t n = file.size(), b = (n + 6 + 1) & ~size_t(1);
  std::vector<uint8_t> block(b, 0);
  block[0] = uint8_t(b >> 8);
  block[1] = uint8_t(b);
  block[2] = 0xF0;
  block[3] = uint8_t(b - 6 - n);
  std::copy(file.begin(), file.end(), block.begin() + 6);
  return block;
}

}  // namespace firmware_test
