/*
 * Loads a database file from the host, checks its structure and wraps it in a memory block with
 * the storage heap's 6-byte chunk header. The steps share no state beyond the byte vector passed
 * between them. ReadApplicationFile fills it, CheckDatabaseImage tests the header and the entry
 * list, and BuildImageBlock copies it behind the chunk header. The builder does no checks of its
 * own, so the file should pass the check and the limit of MaxApplicationFileBytes first. Failures
 * are reported as short English phrases that complete a message.
 */
#include "control/application_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "hardware/memory.h"

namespace {

// Database files are big-endian on every host: 00 01 02 03 reads as 0x00010203. There is no bounds
// check, so the caller must know that at + 3 lies inside the vector.
uint32_t Long(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}
uint32_t Word(const std::vector<uint8_t>& b, size_t at) { return (uint32_t(b[at]) << 8) | b[at + 1]; }

constexpr size_t AttributesOffset = 32;
constexpr size_t AppInfoOffset = 52;
constexpr size_t SortInfoOffset = 56;
constexpr size_t EntryCountOffset = 76;
constexpr uint32_t ResourceDatabaseAttribute = 0x0001;
constexpr size_t ResourceEntryBytes = 10;  // type, id, offset
constexpr size_t RecordEntryBytes = 8;     // offset, attributes, unique id
constexpr size_t ResourceEntryOffsetField = 6;
constexpr size_t RecordEntryOffsetField = 0;

struct FileCloser {
  // unique_ptr does not call this for a null pointer, so a failed fopen needs no special case.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

size_t MaxApplicationFileBytes() {
  // The block of a file of N bytes is N + 6 rounded up to even; it must fit both limits.
  size_t block_limit = std::min<size_t>(ImageBlockMaxBytes, HostWindowBytes);
  return block_limit - ImageBlockHeaderBytes;
}

std::vector<uint8_t> BuildImageBlock(const std::vector<uint8_t>& file) {
  const size_t n = file.size();
  // Rounds up to an even size. A file of 5 bytes gives (5 + 6 + 1) & ~1 = 12 with an adjustment of
  // 12 - 6 - 5 = 1; a file of 4 gives 10 and 0. The size must fit 16 bits, since two bytes of it
  // are stored.
  const size_t size = (n + ImageBlockHeaderBytes + 1) & ~size_t(1);
  std::vector<uint8_t> block(size, 0);
  block[0] = uint8_t(size >> 8);
  block[1] = uint8_t(size);
  // The lock count in the high four bits is 15. Bytes 4 and 5 keep their zeros, meaning a chunk
  // without a handle.
  block[2] = 0xF0;
  block[3] = uint8_t(size - ImageBlockHeaderBytes - n);
  std::copy(file.begin(), file.end(), block.begin() + ImageBlockHeaderBytes);
  return block;
}

const char* CheckDatabaseImage(const std::vector<uint8_t>& file) {
  const size_t size = file.size();
  if (size < DatabaseHeaderBytes) return "it ends inside its database header";
  const uint8_t* name_end = static_cast<const uint8_t*>(std::memchr(file.data(), 0, DatabaseNameBytes));
  if (!name_end) return "its name has no terminating zero byte";
  if (name_end == file.data()) return "its name is empty";

  const bool resources = Word(file, AttributesOffset) & ResourceDatabaseAttribute;
  const size_t entry_bytes = resources ? ResourceEntryBytes : RecordEntryBytes;
  const size_t offset_field = resources ? ResourceEntryOffsetField : RecordEntryOffsetField;
  const size_t count = Word(file, EntryCountOffset);
  const size_t list_end = DatabaseHeaderBytes + count * entry_bytes;
  // Must precede the loop below, which reads the entries without further bounds checks.
  if (list_end > size) return "its resource list runs past the end of the file";

  // An offset equal to the file size is accepted, so a last item of zero length passes.
  auto inside = [&](uint32_t offset) { return offset >= list_end && offset <= size; };
  for (size_t field : {AppInfoOffset, SortInfoOffset}) {
    uint32_t offset = Long(file, field);
    // Zero means that the database has no such block.
    if (offset != 0 && !inside(offset)) return "its application information lies outside the file";
  }
  uint32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t offset = Long(file, DatabaseHeaderBytes + i * entry_bytes + offset_field);
    if (!inside(offset)) return "a resource lies outside the file";
    // Equal offsets are allowed and describe an empty entry; a falling offset would give the entry
    // before it a negative length.
    if (offset < previous) return "its resources are not in ascending order";
    previous = offset;
  }
  return nullptr;
}

std::string DatabaseImageName(const std::vector<uint8_t>& file) {
  // The limit makes this work on unchecked input too: a short file or a name without a zero byte
  // yields what is there.
  size_t limit = std::min(file.size(), DatabaseNameBytes);
  size_t length = 0;
  while (length < limit && file[length] != 0) ++length;
  return std::string(file.begin(), file.begin() + length);
}

bool ReadApplicationFile(const std::string& path, std::vector<uint8_t>* bytes,
                         std::string* reason) {
  bytes->clear();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *reason = std::strerror(errno);
    return false;
  }
  struct stat info {};
  // The open stream is examined, not the path, so the answer concerns the very file that is read
  // below. Opening a folder for reading can succeed, which is why its type is tested here.
  if (::fstat(::fileno(file.get()), &info) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    *reason = "it is a folder, not a file";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *reason = "it is not a regular file";
    return false;
  }
  // Tested before the resize, so a huge file does not cause a huge allocation.
  if (uint64_t(info.st_size) > MaxDatabaseFileBytes) {
    *reason = "it is too large to install (" + std::to_string(info.st_size) +
              " bytes; no device has more than " + std::to_string(MaxDatabaseFileBytes >> 20) +
              " MB of memory)";
    return false;
  }
  // An empty file passes this function with an empty vector; CheckDatabaseImage then rejects it as
  // too short.
  bytes->resize(size_t(info.st_size));
  size_t got = std::fread(bytes->data(), 1, bytes->size(), file.get());
  // One byte more than expected means the file grew while being read.
  int extra = std::fgetc(file.get());
  if (got != bytes->size() || extra != EOF) {
    *reason = std::ferror(file.get()) ? std::strerror(errno) : "its size changed while it was read";
    // Partly read data is dropped, so the vector is empty after each reported failure.
    bytes->clear();
    return false;
  }
  return true;
}
