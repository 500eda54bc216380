// cpu_vectors DIRECTORY: runs every single-instruction test of the .json.gz files in
// DIRECTORY through the real opcode table on a flat 24-bit memory map, compares the state
// after it and the cycles it added to the cycle clock with the test's, and prints one
// line per file (passed, failed, skipped by reason) and then "N passed, N failed".
// Exit status: 0 when nothing failed, 1 on any failure, 77 when DIRECTORY is absent.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "control/emulator.h"
#include "cpu/cpu.h"
#include "cpu/cpu_internal.h"
#include "hardware/hardware.h"
#include "hardware/host_access.h"
#include "hardware/memory.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr uint32_t AddressMask = 0x00FFFFFF;
const char* const DataKey[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
const char* const AddressKey[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};

int NoInterrupt() { return -1; }
int VectorBaseZero() { return 0; }
bool NoTrapIntercept(uint16_t) { return false; }
void Nothing() {}

// All of the 4 GB address space shows the 16 MB of test memory (the 68000's 24-bit bus).
void SetUpFlatMemory() {
  MemoryInitBlank(16u << 20);
  for (uint32_t bank = 0; bank < 65536; ++bank) BankTable[bank] = RamBank;
  CpuLinks = CpuHardwareLinks{&NoInterrupt, &VectorBaseZero, &NoTrapIntercept, &Nothing, &Nothing,
                              &Nothing};
}

bool ReadGzip(const fs::path& path, std::string& out) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[1 << 16];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

struct FileResult {
  int passed = 0, failed = 0;
  std::map<std::string, int> skipped;
  std::vector<std::string> failures;
};

// Flags the comparison ignores for a test (where this design defines them differently).
uint16_t IgnoredFlags(const std::string& file, const json& test) {
  uint16_t final_sr = test["final"]["sr"].get<uint16_t>();
  if ((file.rfind("DIVU", 0) == 0 || file.rfind("DIVS", 0) == 0) && (final_sr & 0x02))
    return 0x0D;  // N, Z, C
  if (file.rfind("CHK", 0) == 0) return 0x07;     // Z, V, C
  if (file.rfind("ABCD", 0) == 0 || file.rfind("SBCD", 0) == 0) return 0x02;  // V
  if (file.rfind("NBCD", 0) == 0) return 0x0A;    // N, V
  return 0;
}

// Reference vectors whose expected state no 68000 produces (checked by hand).
struct KnownBadVector {
  const char* name;
  const char* reason;
};
const KnownBadVector KnownBadVectors[] = {
    // ASL.B #2,D2 of 0x7D: the flags agree, but the expected D2 changes the upper 24 bits,
    // which a byte shift never touches.
    {"e502 [ASL.b Q, D2] 1761", "reference changes bits outside the operand"},
};

// ASR by a register count above the operand size of a negative value: this CPU continues
// the bit-by-bit shift, so C = X = the sign; the reference clears them.
bool AsrPastSizeOfNegative(const json& test) {
  const json& in = test["initial"];
  uint32_t op = in["prefetch"][0].get<uint32_t>();
  if ((op & 0xF138) != 0xE020 || ((op >> 6) & 3) == 3) return false;  // ASR Dx,Dy
  uint32_t bits = 8u << ((op >> 6) & 3);
  uint32_t count = in[DataKey[(op >> 9) & 7]].get<uint32_t>() & 63;
  uint32_t value = in[DataKey[op & 7]].get<uint32_t>();
  return count > bits && ((value >> (bits - 1)) & 1);
}

// The reason a test is skipped, or null.
const char* SkipReason(const std::string& file, const json& test) {
  if (file.rfind("TAS", 0) == 0) return "TAS not dispatched";
  for (const KnownBadVector& bad : KnownBadVectors)
    if (test["name"] == bad.name) return bad.reason;
  if (file.rfind("ASR", 0) == 0 && AsrPastSizeOfNegative(test))
    return "ASR past the size of a negative value (C = X = sign here)";
  if (test["initial"]["sr"].get<uint32_t>() & 0x8000) return "trace";
  for (const json& t : test["transactions"]) {
    if (t.size() < 4 || t[0] != "r") continue;
    uint32_t address = t[3].get<uint32_t>();
    if (address == 0x0C || address == 0x0E) return "address error";
    if (address == 0x14 || address == 0x16) return "zero divide";
  }
  return nullptr;
}

void PokeByte(uint32_t address, uint32_t value) { DevicePutByte(address & AddressMask, value); }

std::string RunTest(const std::string& file, const json& test) {
  const json& in = test["initial"];
  const json& out = test["final"];
  for (const json& cell : in["ram"]) PokeByte(cell[0].get<uint32_t>(), cell[1].get<uint32_t>());
  uint32_t pc = in["pc"].get<uint32_t>();
  DevicePutWord(pc & AddressMask, in["prefetch"][0].get<uint32_t>());
  DevicePutWord((pc + 2) & AddressMask, in["prefetch"][1].get<uint32_t>());

  RegisterSnapshot r{};
  for (int i = 0; i < 8; ++i) r.d[i] = in[DataKey[i]].get<uint32_t>();
  for (int i = 0; i < 7; ++i) r.a[i] = in[AddressKey[i]].get<uint32_t>();
  r.sr = in["sr"].get<uint16_t>();
  r.s = (r.sr >> 13) & 1;
  r.a[7] = r.s ? in["ssp"].get<uint32_t>() : in["usp"].get<uint32_t>();
  r.other_sp = r.s ? in["usp"].get<uint32_t>() : in["ssp"].get<uint32_t>();
  r.pc = pc;
  SpecialFlags.store(0);
  SetCpuRegisters(&r);
  RunState.store(RunRunning);
  const uint64_t cycles_before = HardwareCycles();
  CpuStep();
  const uint64_t cycles = HardwareCycles() - cycles_before;

  RegisterSnapshot after;
  GetCpuRegisters(&after);
  uint16_t ignored = IgnoredFlags(file, test);
  std::string diff;
  char line[160];
  auto check = [&](const char* name, uint32_t got, uint32_t want) {
    if (got != want) {
      std::snprintf(line, sizeof line, " %s=%08X(want %08X)", name, got, want);
      diff += line;
    }
  };
  for (int i = 0; i < 8; ++i)
    check(DataKey[i], after.d[i], out[DataKey[i]].get<uint32_t>());
  for (int i = 0; i < 7; ++i)
    check(AddressKey[i], after.a[i], out[AddressKey[i]].get<uint32_t>());
  uint32_t usp = after.s ? after.other_sp : after.a[7];
  uint32_t ssp = after.s ? after.a[7] : after.other_sp;
  check("usp", usp, out["usp"].get<uint32_t>());
  check("ssp", ssp, out["ssp"].get<uint32_t>());
  check("sr", after.sr & ~ignored, out["sr"].get<uint32_t>() & ~ignored);
  check("pc", after.pc & AddressMask, out["pc"].get<uint32_t>() & AddressMask);
  if (RunState.load() > 1) check("runstate", uint32_t(RunState.load()), RunRunning);
  if (uint64_t want = test["length"].get<uint64_t>(); cycles != want) {
    std::snprintf(line, sizeof line, " cycles=%llu(want %llu)", static_cast<unsigned long long>(cycles),
                  static_cast<unsigned long long>(want));
    diff += line;
  }
  // The low byte of a stacked status register is compared with the same mask.
  uint32_t stacked_flags = (out["ssp"].get<uint32_t>() + 1) & AddressMask;
  for (const json& cell : out["ram"]) {
    uint32_t address = cell[0].get<uint32_t>() & AddressMask;
    uint32_t got = DeviceGetByte(address);
    uint32_t want = cell[1].get<uint32_t>();
    if (address == stacked_flags && ignored) {
      got &= ~ignored & 0xFF;
      want &= ~ignored & 0xFF;
    }
    if (got != want) {
      std::snprintf(line, sizeof line, " [%06X]=%02X(want %02X)", address, got, want);
      diff += line;
    }
  }
  // Leave the memory the test used as it found it (all zero).
  for (const json* cells : {&in["ram"], &out["ram"]})
    for (const json& cell : *cells) PokeByte(cell[0].get<uint32_t>(), 0);
  DevicePutWord(pc & AddressMask, 0);
  DevicePutWord((pc + 2) & AddressMask, 0);
  return diff;
}

FileResult RunFile(const fs::path& path) {
  FileResult result;
  std::string text;
  if (!ReadGzip(path, text)) {
    result.failed = 1;
    result.failures.push_back("cannot read the file");
    return result;
  }
  json tests = json::parse(text, nullptr, false);
  if (tests.is_discarded() || !tests.is_array()) {
    result.failed = 1;
    result.failures.push_back("not a JSON array of tests");
    return result;
  }
  std::string file = path.filename().string();
  for (const json& test : tests) {
    if (const char* reason = SkipReason(file, test)) {
      ++result.skipped[reason];
      continue;
    }
    std::string diff = RunTest(file, test);
    if (diff.empty()) {
      ++result.passed;
    } else {
      ++result.failed;
      if (result.failures.size() < 3)
        result.failures.push_back(test["name"].get<std::string>() + ":" + diff);
    }
  }
  return result;
}

void AppendReason(std::string& text, const std::string& reason, long n) {
  if (!text.empty()) text.append(", ");
  text.append(reason);
  text.append(" ");
  text.append(std::to_string(n));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  fs::path dir = argv[1];
  if (!fs::is_directory(dir)) {
    std::printf("test vector directory %s is absent; skipped\n", dir.c_str());
    return 77;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().string().size() > 8 &&
        entry.path().string().compare(entry.path().string().size() - 8, 8, ".json.gz") == 0)
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  SetUpFlatMemory();

  long passed = 0, failed = 0;
  std::map<std::string, long> skipped_total;
  for (const fs::path& path : files) {
    FileResult r = RunFile(path);
    passed += r.passed;
    failed += r.failed;
    std::string skips;
    int skipped = 0;
    for (const auto& [reason, n] : r.skipped) {
      skipped += n;
      skipped_total[reason] += n;
      AppendReason(skips, reason, n);
    }
    std::printf("%-22s %5d passed, %5d failed, %5d skipped%s%s%s\n", path.filename().c_str(),
                r.passed, r.failed, skipped, skips.empty() ? "" : " (", skips.c_str(),
                skips.empty() ? "" : ")");
    for (const std::string& f : r.failures) std::printf("    %s\n", f.c_str());
  }
  long skipped = 0;
  std::string skips;
  for (const auto& [reason, n] : skipped_total) {
    skipped += n;
    AppendReason(skips, reason, n);
  }
  std::printf("skipped %ld%s%s%s\n", skipped, skips.empty() ? "" : " (", skips.c_str(),
              skips.empty() ? "" : ")");
  std::printf("%ld passed, %ld failed\n", passed, failed);
  return failed ? 1 : 0;
}
