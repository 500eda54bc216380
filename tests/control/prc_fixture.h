// Small Palm resource database images for the installation tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PrcResource {
  uint32_t type;
  uint16_t id;
  std::vector<uint8_t> data;
};

inline void PutBig(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.at(at + size_t(i)) = uint8_t(v >> (8 * (bytes - 1 - i)));
}

// A resource database image with the given name and resources, laid out as the usual tools
// write it: header, resource list, two gap bytes, then the resource data in list order.
inline std::vector<uint8_t> MakePrc(const std::string& name, const std::vector<PrcResource>& resources,
                                    uint32_t creator = 0x54455354 /* 'TEST' */) {
  const size_t list_end = 78 + 10 * resources.size();
  std::vector<uint8_t> b(list_end + 2, 0);
  for (size_t i = 0; i < name.size() && i < 32; ++i) b[i] = uint8_t(name[i]);
  PutBig(b, 32, 0x0001, 2);              // resource database
  PutBig(b, 34, 1, 2);                   // version
  PutBig(b, 60, 0x6170706C, 4);          // type 'appl'
  PutBig(b, 64, creator, 4);
  PutBig(b, 76, uint32_t(resources.size()), 2);
  size_t offset = b.size();
  for (size_t i = 0; i < resources.size(); ++i) {
    size_t entry = 78 + 10 * i;
    PutBig(b, entry, resources[i].type, 4);
    PutBig(b, entry + 4, resources[i].id, 2);
    PutBig(b, entry + 6, uint32_t(offset), 4);
    offset += resources[i].data.size();
  }
  for (const PrcResource& r : resources) b.insert(b.end(), r.data.begin(), r.data.end());
  return b;
}

// A small application image: one code resource of the given size.
inline std::vector<uint8_t> MakeApp(const std::string& name, size_t code_bytes = 16) {
  std::vector<uint8_t> code(code_bytes, 0x4E);
  return MakePrc(name, {{0x636F6465 /* 'code' */, 1, code}});
}
