// The ROM image ("pilot.rom", device byte order) and the RAM image ("pilot%d.ram",
// 16-bit words stored least significant byte first).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "hardware/memory.h"
#include "hardware/ram_image_lock.h"
#include "hardware/whole_file.h"

static_assert(std::endian::native == std::endian::little,
              "the RAM image is read and written as host words");

// StartupErrorMessage indexes this by error code, so the order must follow the code values and a
// code must lie in 0..3.
const char* const MemoryErrorText[4] = {
    "",
    "Pilot.ROM file not found",
    "Error loading Pilot.ROM file",
    "Error loading Pilot.RAM file",
};

namespace {

std::string rom_file_name = "pilot.rom";
// Stays empty until MemoryInit has accepted a RAM size; SaveRamImage reads empty as nothing to
// save.
std::string ram_file_name;
std::string error_reason;     // why the last MemoryInit failed, with the file's path
std::string last_save_error;  // why the last save of the RAM image failed
// Also guards last_save_error, which a save on one thread may change while another reads it.
std::mutex save_mutex;        // one writer of the image at a time (exit and periodic saves)

// Largest RAM the address map can hold below the ROM without overlapping it.
constexpr uint32_t MaxRamKb = 8192;

// A single write may take only part of the data, so the loop goes on from where it stopped. A
// signal that interrupts the call is no failure.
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

// Returns how much arrived before the end of the file or an error; the count alone doesn't tell
// the two apart.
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

// The path as a user can find it again: relative names get the current folder in front.
std::string FullPath(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  char folder[4096];
  if (!::getcwd(folder, sizeof folder)) return name;
  return std::string(folder) + "/" + name;
}

// Records the reason and passes the code through, so that a failing step can report and leave in
// one return statement.
int Fail(int error, std::string reason) {
  error_reason = std::move(reason);
  return error;
}

std::string Reason(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Opens (creating if needed) the RAM file and extends it with zeros to ram_bytes. On failure
// error_reason says why.
bool PrepareRamFile(const std::string& name, uint32_t ram_bytes) {
  const std::string path = FullPath(name);
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_reason = Reason("could not open the RAM image " + path + " for writing", errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error_reason = "the RAM image " + path + " is not a regular file";
    return false;
  }
  bool ok = true;
  // A file that is already long enough is left untouched, surplus included. For 1024 KB (1,048,576
  // bytes), a file of 1,000,000 bytes lacks 48,576: five chunks of 8192 bytes and a last one of
  // 7,616.
  if (uint64_t(st.st_size) < ram_bytes) {
    static const char zeros[8192] = {};
    // The descriptor starts at offset 0, so without this seek the zeros would overwrite the saved
    // RAM instead of following it.
    ok = ::lseek(fd, 0, SEEK_END) >= 0;
    for (uint64_t size = uint64_t(st.st_size); ok && size < ram_bytes;) {
      size_t chunk = size_t(std::min<uint64_t>(sizeof zeros, ram_bytes - size));
      ok = WriteAll(fd, zeros, chunk);
      size += chunk;
    }
    if (!ok) error_reason = Reason("could not extend the RAM image " + path, errno ? errno : ENOSPC);
  }
  // Closing can report a write error that surfaced late. When extending already failed, its reason
  // is kept.
  if (::close(fd) != 0 && ok) {
    error_reason = Reason("could not extend the RAM image " + path, errno);
    ok = false;
  }
  return ok;
}

}  // namespace

void SetRomFileName(const char* path) { rom_file_name = path; }
const char* RomFileName() { return rom_file_name.c_str(); }
const char* RamFileName() { return ram_file_name.c_str(); }

const char* MemoryErrorReason() { return error_reason.c_str(); }

std::string StartupErrorMessage(int error) {
  std::string text = MemoryErrorText[error];
  if (!error_reason.empty()) text += "\n" + error_reason;
  return text;
}

std::string RamSizeProblem(uint32_t ram_kb) {
  if (ram_kb == 0 || !std::has_single_bit(ram_kb))
    return "a RAM size of " + std::to_string(ram_kb) + " KB is not a power of two";
  if (ram_kb > MaxRamKb)
    return "a RAM size of " + std::to_string(ram_kb) + " KB is more than the device's " +
           std::to_string(MaxRamKb) + " KB";
  return "";
}

// Each step relies on the one before: the size names the file, the lock covers it, and the
// extension gives it full length before it is read. RAM is installed and the bank table built
// before the ROM is loaded, so a ROM failure returns with the RAM already in place.
int MemoryInit(uint32_t ram_kb) {
  error_reason.clear();
  if (std::string problem = RamSizeProblem(ram_kb); !problem.empty())
    return Fail(RamLoadError, std::move(problem));
  // Cannot overflow: the size check allows at most 8192 KB, which is 8,388,608 bytes.
  uint32_t ram_bytes = ram_kb * 1024;
  ram_file_name = "pilot" + std::to_string(ram_kb) + ".ram";
  // The lock comes before the image is touched: a second process reads and writes nothing.
  std::string lock_message;
  if (!TakeRamImageLock(FullPath(ram_file_name), &lock_message)) return Fail(RamLoadError, lock_message);
  // PrepareRamFile has set error_reason itself, so only the code is returned here.
  if (!PrepareRamFile(ram_file_name, ram_bytes)) return RamLoadError;

  int fd = ::open(ram_file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(RamLoadError, Reason("could not read the RAM image " + FullPath(ram_file_name), errno));
  // The trailing parentheses zero the words, so any part the read does not fill is zero rather
  // than leftover heap contents.
  std::unique_ptr<uint16_t[]> ram(new (std::nothrow) uint16_t[ram_bytes / 2]());
  if (!ram) {
    ::close(fd);
    return Fail(RamLoadError, "no memory for " + std::to_string(ram_kb) + " KB of device RAM");
  }
  ReadUpTo(fd, ram.get(), ram_bytes);
  ::close(fd);

  InstallRam(std::move(ram), ram_bytes);
  BuildBankTable();
  return LoadRomImage();
}

// The image is built in a private buffer and handed to InstallRom only once it is complete and
// swapped, so no failure here installs a partial ROM.
int LoadRomImage() {
  const std::string path = FullPath(rom_file_name);
  std::unique_ptr<uint16_t[]> rom(new (std::nothrow) uint16_t[RomBytes / 2]);
  if (!rom) return Fail(RomLoadError, "no memory for the ROM image");
  int fd = ::open(rom_file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(RomNotFound, Reason("could not open the ROM image " + path, errno));
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Reads no more than RomBytes, so a longer file is accepted and its tail ignored.
  size_t got = regular ? ReadUpTo(fd, rom.get(), RomBytes) : 0;
  ::close(fd);
  if (!regular) return Fail(RomLoadError, "the ROM image " + path + " is not a regular file");
  if (got != RomBytes)
    return Fail(RomLoadError, "the ROM image " + path + " holds " + std::to_string(got) +
                                  " bytes; a ROM image has at least " + std::to_string(RomBytes));
  // The file holds the high byte first. Bytes 12 34 (hex) load as 0x3412 on a little-endian host,
  // and the swap makes them 0x1234. The RAM image is already in host order and needs none.
  for (uint32_t k = 0; k < RomBytes / 2; ++k) rom[k] = uint16_t((rom[k] >> 8) | (rom[k] << 8));
  InstallRom(std::move(rom));
  return MemoryOk;
}

// The buffer must hold RamBytes bytes, whatever the path. The lock is held through the whole write
// and the update of the error text.
bool SaveRamImageFrom(const uint16_t* words, const std::string& path) {
  std::lock_guard<std::mutex> lock(save_mutex);
  WholeFileResult result = WriteWholeFile(path, words, RamBytes);
  if (result.ok) {
    last_save_error.clear();
    return true;
  }
  last_save_error = "could not save the RAM image " + FullPath(path) + ": " + result.message;
  std::fprintf(stderr, "tandemo: %s\n", last_save_error.c_str());
  return false;
}

bool SaveRamImage() {
  // Returns before last_save_error is touched, so RamImageSaveError then still tells the outcome
  // of an earlier save.
  if (ram_file_name.empty() || !RamImage) return false;
  return SaveRamImageFrom(RamImage, ram_file_name);
}

std::string RamImageSaveError() {
  // The text is copied out under the lock; a reference could change under the caller during the
  // next save.
  std::lock_guard<std::mutex> lock(save_mutex);
  return last_save_error;
}
