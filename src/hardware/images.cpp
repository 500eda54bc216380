// The ROM image ("pilot.rom", device byte order) and the RAM image ("pilot%d.ram",
// 16-bit words stored least significant byte first).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "hardware/memory.h"

static_assert(std::endian::native == std::endian::little,
              "the RAM image is read and written as host words");

const char* const MemoryErrorText[4] = {
    "",
    "Pilot.ROM file not found",
    "Error loading Pilot.ROM file",
    "Error loading Pilot.RAM file",
};

namespace {

std::string rom_file_name = "pilot.rom";
std::string ram_file_name;

// Largest RAM the address map can hold below the ROM without overlapping it.
constexpr uint32_t MaxRamKb = 8192;

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

size_t ReadUpTo(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

// Opens (creating if needed) the RAM file and extends it with zeros to ram_bytes.
bool PrepareRamFile(const std::string& name, uint32_t ram_bytes) {
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && uint64_t(st.st_size) < ram_bytes) {
    static const char zeros[8192] = {};
    ok = ::lseek(fd, 0, SEEK_END) >= 0;
    for (uint64_t size = uint64_t(st.st_size); ok && size < ram_bytes;) {
      size_t chunk = size_t(std::min<uint64_t>(sizeof zeros, ram_bytes - size));
      ok = WriteAll(fd, zeros, chunk);
      size += chunk;
    }
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace

void SetRomFileName(const char* path) { rom_file_name = path; }
const char* RomFileName() { return rom_file_name.c_str(); }
const char* RamFileName() { return ram_file_name.c_str(); }

int MemoryInit(uint32_t ram_kb) {
  if (ram_kb == 0 || !std::has_single_bit(ram_kb)) return RamLoadError;
  if (ram_kb > MaxRamKb) {
    std::fprintf(stderr, "tandemo: a RAM size of %u KB is more than the device's %u KB\n",
                 ram_kb, MaxRamKb);
    return RamLoadError;
  }
  uint32_t ram_bytes = ram_kb * 1024;
  ram_file_name = "pilot" + std::to_string(ram_kb) + ".ram";
  if (!PrepareRamFile(ram_file_name, ram_bytes)) return RamLoadError;

  int fd = ::open(ram_file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return RamLoadError;
  std::unique_ptr<uint16_t[]> ram(new (std::nothrow) uint16_t[ram_bytes / 2]());
  if (!ram) {
    ::close(fd);
    return RamLoadError;
  }
  ReadUpTo(fd, ram.get(), ram_bytes);
  ::close(fd);

  InstallRam(std::move(ram), ram_bytes);
  BuildBankTable();
  return LoadRomImage();
}

int LoadRomImage() {
  std::unique_ptr<uint16_t[]> rom(new (std::nothrow) uint16_t[RomBytes / 2]);
  if (!rom) return RomLoadError;
  int fd = ::open(rom_file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return RomNotFound;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ReadUpTo(fd, rom.get(), RomBytes) == RomBytes;
  ::close(fd);
  if (!ok) return RomLoadError;
  for (uint32_t k = 0; k < RomBytes / 2; ++k) rom[k] = uint16_t((rom[k] >> 8) | (rom[k] << 8));
  InstallRom(std::move(rom));
  return MemoryOk;
}

bool SaveRamImage() {
  if (ram_file_name.empty() || !RamImage) return false;
  // Write a complete new file beside the image and only then put it in the image's place,
  // so that a crash or a full disk never leaves a half-written image behind.
  std::string temp = ram_file_name + ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const char* failed = nullptr;
  int error = 0;
  if (fd < 0) {
    failed = "create";
    error = errno;
  } else {
    if (!WriteAll(fd, RamImage, RamBytes)) failed = "write", error = errno;
    else if (::fsync(fd) != 0) failed = "flush", error = errno;
    if (::close(fd) != 0 && !failed) failed = "close", error = errno;
    if (!failed && ::rename(temp.c_str(), ram_file_name.c_str()) != 0)
      failed = "replace", error = errno;
    if (failed) ::unlink(temp.c_str());
  }
  if (failed) {
    std::fprintf(stderr, "tandemo: could not %s the RAM image %s: %s\n", failed,
                 ram_file_name.c_str(), error ? std::strerror(error) : "short write");
    return false;
  }
  return true;
}
