// The application file as the device's database manager receives it: the file read from
// disk, checked, and wrapped in the image block that the host window shows to the device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The block starts with a 6-byte header: the block size B (low 16 bits, high byte first),
// 0xF0, the number of spare bytes after the file (0 or 1), and a zero word. The file's
// bytes follow, and one spare byte when the file's length is odd, so that B is even.
constexpr size_t ImageBlockHeaderBytes = 6;
// The largest block whose size fits the header's 16-bit field.
constexpr size_t ImageBlockMaxBytes = 0xFFFE;
// The largest file that both fits that field and the 1 MB host window. Larger files are
// installed record by record (database_install.h).
size_t MaxApplicationFileBytes();
// The most data one chunk of the device's storage holds, and so the largest record,
// resource or information block: a chunk's size field, like the block's, has 16 bits.
constexpr size_t ChunkMaxDataBytes = ImageBlockMaxBytes - ImageBlockHeaderBytes;
// The largest file read for installation: more than the largest device's memory.
constexpr size_t MaxDatabaseFileBytes = 16u << 20;

// Offset of the file's first byte (the database name) inside the block.
constexpr uint32_t ImageBlockFileOffset = ImageBlockHeaderBytes;

// Builds the block for the file's bytes; the file must not be longer than
// MaxApplicationFileBytes().
std::vector<uint8_t> BuildImageBlock(const std::vector<uint8_t>& file);

// The layout of a database image's fixed header.
constexpr size_t DatabaseNameBytes = 32;
constexpr size_t DatabaseHeaderBytes = 78;

// Checks that the bytes form a database image the device can take apart safely: a whole
// header, a name that ends with its zero byte inside its field, a record or resource list
// inside the file and every offset inside the file, in ascending order. Returns null when
// the image is sound, else the reason in words ("its name has no terminating zero byte").
const char* CheckDatabaseImage(const std::vector<uint8_t>& file);

// The database name held at the start of the image (up to its zero byte).
std::string DatabaseImageName(const std::vector<uint8_t>& file);

// Reads an application file whole. On failure returns false with the reason in words
// (the system's text for an open error, "it is a folder", "it is too large ...").
bool ReadApplicationFile(const std::string& path, std::vector<uint8_t>* bytes,
                         std::string* reason);
