/*
 * Turns the state of the whole machine into one block of bytes and back, and carries that block to
 * and from a file. Both directions walk the Sections table, which pairs a saver with a loader for
 * each tag, so the table's order is the file's order. Encoding appends each payload and then fills
 * in its length and CRC. Applying checks the header, the frames and the identity, runs the loaders
 * once with false as a trial, and only then runs them with true.
 */
#include "control/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/machine_state.h"
#include "hardware/memory.h"
#include "hardware/whole_file.h"

namespace {

constexpr char Magic[8] = {'T', 'A', 'N', 'D', 'S', 'N', 'A', 'P'};
// What a section takes beyond its payload: 8 bytes before it and 4 after, so an empty payload
// still fills 12.
constexpr size_t FrameBytes = 4 + 4 + 4;  // tag, length, CRC-32
// Larger than any snapshot of the largest RAM; a bigger file is not read into memory.
constexpr uint64_t LargestFile = 64u << 20;

// The machine's identity: the ROM's hash, the RAM size and the timing model. Checked
// before anything else, with a message of its own.
struct Identity {
  uint32_t rom_hash = 0;
  uint32_t ram_bytes = 0;
  uint8_t timing = 0;
};

uint8_t TimingCode(TimingModel model) { return model == TimingModel::Classic ? 1 : 0; }
// Any code but 1 reads as "chip", so an odd value from a file still gives a printable name.
const char* TimingName(uint8_t code) { return code == 1 ? "classic" : "chip"; }

// One field list serves both the writer and the reader, so the stored order and widths cannot
// drift apart.
template <class Stream, class Id>
void IdentityFields(Stream& io, Id& id) {
  io(id.rom_hash);
  io(id.ram_bytes);
  io(id.timing);
}

void SaveIdentity(StateWriter& out) {
  Identity id{RomImageHash(), RamBytes, TimingCode(CurrentTimingModel())};
  IdentityFields(out, id);
}

// The flag has no use here: the identity is compared by ApplySnapshot, never put into the machine.
bool LoadIdentity(StateReader& in, bool) {
  Identity id;
  IdentityFields(in, id);
  return in.Finished();
}

struct Section {
  // Four characters and the terminating zero; only the four go into the file.
  char tag[5];
  SaveStateFunction save;
  LoadStateFunction load;
};

// Every section, in the order of the file. The identity comes first; the CPU comes after
// the devices, so that its pending interrupt checks are the ones that stand.
constexpr Section Sections[] = {
    {"MACH", SaveIdentity, LoadIdentity},
    {"REGS", SaveRegisterBlockState, LoadRegisterBlockState},
    {"TIME", SaveTimerState, LoadTimerState},
    {"LCD ", SaveLcdState, LoadLcdState},
    {"INPT", SaveInputState, LoadInputState},
    {"UART", SaveSerialState, LoadSerialState},
    {"RAM ", SaveRamState, LoadRamState},
    {"CPU ", SaveCpuState, LoadCpuState},
};
constexpr size_t SectionCount = sizeof Sections / sizeof Sections[0];

// Overwrites bytes already in `out` and never grows it, so the caller resizes first. 0x01020304 is
// stored as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string SectionName(const char* tag) {
  std::string name(tag, 4);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

std::vector<uint8_t> EncodeSnapshot() {
  std::vector<uint8_t> out(Magic, Magic + sizeof Magic);
  out.reserve(RamBytes + 4096);
  StateWriter header(out);
  header(SnapshotVersion);
  for (const Section& s : Sections) {
    size_t start = out.size();
    out.insert(out.end(), s.tag, s.tag + 4);
    // Room for the length, which is known only once the saver has appended its payload.
    out.resize(out.size() + 4);
    StateWriter w(out);
    s.save(w);
    // The 8 taken off are the tag and the length field: a payload of 100 bytes has grown `out` by
    // 108, and 100 is stored.
    PutU32(out, start + 4, uint32_t(out.size() - start - 8));
    // The CRC covers the tag and the length too, so a flipped byte anywhere is caught.
    uint32_t crc = uint32_t(crc32(0, out.data() + start, uInt(out.size() - start)));
    out.resize(out.size() + 4);
    PutU32(out, out.size() - 4, crc);
  }
  return out;
}

bool ApplySnapshot(const std::vector<uint8_t>& bytes, std::string* error) {
  auto refuse = [error](std::string reason) {
    *error = std::move(reason);
    return false;
  };
  // The size is tested first because memcmp would read past the end of a shorter buffer.
  if (bytes.size() < sizeof Magic || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0)
    return refuse("it is not a Tandemo snapshot");
  if (bytes.size() < sizeof Magic + 4) return refuse("the file is truncated");
  uint32_t version = GetU32(bytes.data() + sizeof Magic);
  if (version != SnapshotVersion)
    return refuse("it has format version " + std::to_string(version) +
                  "; this Tandemo reads version " + std::to_string(SnapshotVersion) +
                  (version < SnapshotVersion
                       ? " (snapshots from before device time was kept in 68000 cycles cannot be loaded)"
                       : ""));

  // Frame and check every section before reading any.
  struct Payload {
    // Points into `bytes` without copying, so it is good only while `bytes` stays unchanged.
    const uint8_t* data;
    size_t size;
  } payloads[SectionCount];
  size_t at = sizeof Magic + 4;
  for (size_t i = 0; i < SectionCount; ++i) {
    const Section& s = Sections[i];
    // `at` never passes the end, so this subtraction cannot wrap: it starts at 12, checked above,
    // and each step forward has been tested against what is left.
    if (bytes.size() - at < FrameBytes) return refuse("the file is truncated");
    const uint8_t* frame = bytes.data() + at;
    uint32_t length = GetU32(frame + 4);
    // Compared with the room left rather than added to `at`, so a huge length cannot overflow.
    // With 50 bytes left, the largest payload accepted is 38.
    if (length > bytes.size() - at - FrameBytes) return refuse("the file is truncated");
    uint32_t crc = uint32_t(crc32(0, frame, uInt(8 + length)));
    if (crc != GetU32(frame + 8 + length))
      return refuse("the file is damaged (a section fails its checksum)");
    if (std::memcmp(frame, s.tag, 4) != 0)
      return refuse("the file is damaged (section '" + SectionName(s.tag) + "' missing)");
    payloads[i] = {frame + 8, length};
    at += FrameBytes + length;
  }
  if (at != bytes.size()) return refuse("the file is damaged (bytes after its last section)");

  // Index 0 is the identity only because MACH stands first in Sections.
  StateReader machine(payloads[0].data, payloads[0].size);
  Identity id;
  IdentityFields(machine, id);
  if (!machine.Finished()) return refuse("the file is damaged (section 'MACH' malformed)");
  if (id.rom_hash != RomImageHash()) {
    char text[96];
    std::snprintf(text, sizeof text, "it belongs to another ROM (ROM hash %08x, this ROM %08x)",
                  id.rom_hash, RomImageHash());
    return refuse(text);
  }
  if (id.ram_bytes != RamBytes)
    return refuse("it holds " + std::to_string(id.ram_bytes / 1024) +
                  " KB of RAM; this device has " + std::to_string(RamBytes / 1024) + " KB");

  if (id.timing != TimingCode(CurrentTimingModel()))
    return refuse(std::string("it was saved with the ") + TimingName(id.timing) +
                  " timing; this Tandemo runs the " + TimingName(TimingCode(CurrentTimingModel())) +
                  " timing (--timing " + TimingName(id.timing) + " loads it)");
  // Trial pass: a section that is refused here ends the load before any loader has been called
  // with true.
  for (size_t i = 0; i < SectionCount; ++i) {
    StateReader in(payloads[i].data, payloads[i].size);
    if (!Sections[i].load(in, false))
      return refuse("the file is damaged (section '" + SectionName(Sections[i].tag) +
                    "' malformed)");
  }
  for (size_t i = 0; i < SectionCount; ++i) {
    // The trial pass used up its readers, so each payload is read again from its start.
    StateReader in(payloads[i].data, payloads[i].size);
    Sections[i].load(in, true);
  }
  return true;
}

bool SaveSnapshot(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes = EncodeSnapshot();
  WholeFileResult written = WriteWholeFile(path, bytes.data(), bytes.size());
  if (!written.ok) *error = "could not save the snapshot " + path + ": " + written.message;
  return written.ok;
}

bool LoadSnapshot(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st;
  std::vector<uint8_t> bytes;
  bool ok = false;
  // Asked of the open descriptor rather than the path, so the answer is about the very file that
  // is read below.
  if (::fstat(fd, &st) != 0) *error = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) *error = "it is a folder";
  else if (!S_ISREG(st.st_mode)) *error = "it is not a regular file";
  else if (uint64_t(st.st_size) > LargestFile) *error = "it is too large for a snapshot";
  else {
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      // A read may return less than was asked for, so the loop goes on from `done`; an interrupted
      // call is repeated, and end of file stops it.
      ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    // When fewer bytes came than fstat promised, this cuts off the zero-filled tail, and
    // ApplySnapshot judges only what was read.
    bytes.resize(done);
    ok = true;
  }
  ::close(fd);
  return ok && ApplySnapshot(bytes, error);
}
