// libFuzzer target: any bytes as a snapshot file, applied to a small machine the way
// --load-state and the window's "Load state" apply the file they read. The section
// checksums of each input are recomputed over whatever its frames hold first, so that
// changed bytes reach the section loaders instead of stopping at the checksum test. A
// refused snapshot must leave the machine exactly as it was; after an accepted one the
// machine is put back in its first state for the next input.
//
// The machine: the tiny looping ROM of the tests and 16 KB of RAM. Run with
// TANDEMO_FUZZ_SEEDS=FOLDER, the target writes that ROM there as tiny.rom, so that
// `tandemo --headless --rom tiny.rom --ram-size 16 --save-state FILE` makes the seeds.
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/problem_report.h"
#include "control/snapshot.h"
#include "cpu/cpu.h"
#include "fuzz_support.h"
#include "hardware/hardware.h"
#include "hardware/memory.h"
#include "tiny_rom.h"

namespace {

constexpr uint32_t RamKb = 16;
constexpr size_t HeaderBytes = 8 + 4;  // magic, version
constexpr size_t FrameBytes = 4 + 4 + 4;  // tag, length, CRC-32

std::vector<uint8_t> first_state;

void Discard(const char*) {}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Puts the right checksum behind every frame that fits in the input.
void RecomputeChecksums(std::vector<uint8_t>& bytes) {
  size_t at = HeaderBytes;
  while (bytes.size() >= at && bytes.size() - at >= FrameBytes) {
    uint32_t length = GetU32(bytes.data() + at + 4);
    if (length > bytes.size() - at - FrameBytes) break;
    // The CRC covers the tag and the length too, as the snapshot writer makes it.
    uint32_t crc = uint32_t(crc32(0, bytes.data() + at, uInt(8 + length)));
    for (int i = 0; i < 4; ++i) bytes[at + 8 + length + size_t(i)] = uint8_t(crc >> (8 * i));
    at += FrameBytes + length;
  }
}

void WriteRomSeed() {
  WriteSeed("tiny.rom", LoopingRom());
  SeedsWritten();
}

// The machine as EmulatorInit builds it, from a ROM file as the program reads it, without
// the RAM image file and the emulation thread.
void BuildMachine() {
  char path[] = "/tmp/tandemo-fuzz-rom-XXXXXX";
  int fd = ::mkstemp(path);
  std::vector<uint8_t> rom = LoopingRom();
  if (fd < 0 || ::write(fd, rom.data(), rom.size()) != ssize_t(rom.size())) std::abort();
  ::close(fd);
  MemoryInitBlank(RamKb * 1024);
  SetRomFileName(path);
  if (LoadRomImage() != MemoryOk) std::abort();
  ::unlink(path);
  SerialInit();
  HardwareReset();
  CpuReset();
  first_state = EncodeSnapshot();
  FUZZ_CHECK(EncodeSnapshot() == first_state);
}

void Prepare() {
  if (SeedFolder()) WriteRomSeed();
  DebugOutputHook = Discard;
  SetProfilePath("/nonexistent/tandemo-fuzz-profile.ini");
  BuildMachine();
}

}  // namespace

// Before the first input: the preparation is not an input's time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  RecomputeChecksums(bytes);
  std::string error;
  if (ApplySnapshot(bytes, &error)) {
    FUZZ_CHECK(ApplySnapshot(first_state, &error));
  } else {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(EncodeSnapshot() == first_state);  // a refusal changes nothing
  }
  return 0;
}
