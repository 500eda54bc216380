/*
 * Copies databases out of the emulated device by running its own data-manager routines, and saves
 * them as files on the host. ReadFromDevice holds the device, reads every wanted database into
 * memory and returns; only then does WriteFiles touch the disk. All device calls go through
 * DataManager::Call, whose first failure turns the later ones into no-ops, so callers test
 * Broken() before trusting a result. A database that merely cannot be read becomes one failure
 * line in the TransferReport, while a broken call ends the whole export. The headless hook at the
 * end runs the same operations from the command line.
 */
#include "control/database_transfer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>

#include "control/application_image.h"
#include "control/application_loader.h"
#include "control/device_call.h"
#include "control/headless.h"
#include "hardware/host_access.h"
#include "hardware/memory.h"
#include "hardware/whole_file.h"

namespace {

// Read-only (0x0001) together with show-secret (0x0010), so that private records are exported too.
constexpr uint16_t ModeReadOnlyShowSecret = 0x0011;
constexpr uint32_t HandleIdBit = 1;  // a local id with this bit names a handle
// Larger chunks than this do not exist on the device; a larger size means a confused ROM.
constexpr uint32_t MaxChunkBytes = 0x100000;
// Ends the message both for a refused hold and for a broken call. It holds true because no file is
// written until all reading has succeeded.
constexpr const char* NothingExported = "so nothing was exported";

// The size is given with each value because the device's stack mixes words and longs: a wrong size
// would shift the arguments behind it.
struct Arg {
  int bytes;  // 2 or 4
  uint32_t value;
};

// The data manager seen from the host, while the device is held at a system call. Each
// method runs one routine; after the first call that fails (as a call, not with an error
// code) every further method does nothing and Broken() holds the message.
class DataManager {
 public:
  bool Broken() const { return !broken_.empty(); }
  const std::string& BrokenMessage() const { return broken_; }

  // Runs `trap` with the arguments (first argument first) and `out_bytes` of room on the
  // device's stack; `pointers` lists, per output, its offset into that room, and those
  // pointers are pushed after (so in front of) `args`. Returns the words of the room.
  struct Outcome {
    // Both registers are kept because Palm OS routines return numbers and error codes in D0 but
    // pointers and handles in A0.
    uint32_t d0 = 0, a0 = 0;
    std::vector<uint8_t> out;
  };
  // After a failed call the outcome has zero registers and an empty `out`, so a caller must check
  // Broken(), or the size of `out`, before indexing it. `text` is placed at the start of the room
  // before the call, which lets the room carry input as well.
  Outcome Call(uint16_t trap, std::initializer_list<Arg> args, uint32_t out_bytes = 0,
               std::initializer_list<uint32_t> pointers = {}, const std::string& text = {}) {
    Outcome outcome;
    if (Broken()) return outcome;
    DeviceCall call;
    uint32_t room = 0;
    if (out_bytes) room = call.Reserve(out_bytes);
    for (size_t i = 0; i < text.size() && i < out_bytes; ++i) DevicePutByte(room + uint32_t(i), uint8_t(text[i]));
    std::vector<uint32_t> pointer_list(pointers);
    // Pushing runs from last to first, since the stack grows downwards and the routine expects its
    // first argument on top. The pointers go on before `args` and so follow them in the argument
    // list: DmDatabaseInfo sees the card, the id, then the name pointer.
    for (auto it = pointer_list.rbegin(); it != pointer_list.rend(); ++it)
      call.PushLong(*it == NullPointer ? 0 : room + *it);
    std::vector<Arg> arg_list(args);
    for (auto it = arg_list.rbegin(); it != arg_list.rend(); ++it) {
      if (it->bytes == 4) call.PushLong(it->value);
      else call.PushWord(uint16_t(it->value));
    }
    const DeviceCallStatus status = call.CallTrap(trap);
    if (status != DeviceCallStatus::Returned) {
      // Once this is set, Call returns at its first check, so sequences of calls need no test
      // after each one.
      broken_ = CallFailureMessage(status, "The export", NothingExported);
      return outcome;
    }
    outcome.d0 = call.CallResult();
    outcome.a0 = call.CallResultA0();
    outcome.out.resize(out_bytes);
    for (uint32_t i = 0; i < out_bytes; ++i) outcome.out[i] = uint8_t(DeviceGetByte(room + i));
    return outcome;
  }
  // Stands for an output that gets a null pointer. Offset 0 could not serve, as it names the start
  // of the room.
  static constexpr uint32_t NullPointer = 0xFFFFFFFF;

  // Reads the bytes behind a handle: size, lock, copy, unlock.
  std::optional<std::vector<uint8_t>> HandleBytes(uint32_t handle) {
    const uint32_t size = Call(TrapMemHandleSize, {{4, handle}}).d0;
    // Tested before locking, so that giving up here leaves no lock behind.
    if (size > MaxChunkBytes) return std::nullopt;
    const uint32_t p = Call(TrapMemHandleLock, {{4, handle}}).a0;
    // A null pointer is accepted only for an empty block; with bytes to copy, the loop would read
    // from address 0.
    if (Broken() || (p == 0 && size != 0)) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(DeviceGetByte(p + i));
    Call(TrapMemHandleUnlock, {{4, handle}});
    // A failed unlock discards the bytes as well, since the device can no longer be called.
    if (Broken()) return std::nullopt;
    return bytes;
  }

  // The bytes of a block named by a local id (a handle's id or a pointer's).
  std::optional<std::vector<uint8_t>> LocalIdBytes(uint32_t local_id) {
    const uint32_t global = Call(TrapMemLocalIDToGlobal, {{4, local_id}, {2, 0}}).a0;
    if (Broken() || global == 0) return std::nullopt;
    // For a handle's id the conversion yields the handle, which must be locked to reach the data;
    // for a pointer's id it yields the address of the data itself.
    if (local_id & HandleIdBit) return HandleBytes(global);
    const uint32_t size = Call(TrapMemPtrSize, {{4, global}}).d0;
    if (Broken() || size > MaxChunkBytes) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(DeviceGetByte(global + i));
    return bytes;
  }

  // DmDatabaseInfo into the header fields of `db`; false with *error on failure.
  bool Info(uint32_t id, DatabaseContents* db, uint32_t* app_info, uint32_t* sort_info,
            uint16_t* error) {
    // Room: name 32, attributes 2, version 2, then nine longs.
    Outcome o = Call(TrapDmDatabaseInfo, {{2, 0}, {4, id}}, 72,
                     {0, 32, 34, 36, 40, 44, 48, 52, 56, 60, 64});
    // Must come before the room is read, as `out` is empty after a failed call. `*error` is then
    // left alone, and the caller tells the two kinds of failure apart by Broken().
    if (Broken()) return false;
    *error = uint16_t(o.d0);
    if (*error) return false;
    // The device stores numbers high byte first: the bytes 61 70 70 6C at offset 60 make the words
    // 0x6170 and 0x706C, and so the type 0x6170706C.
    auto word = [&](size_t at) { return uint16_t(o.out[at] << 8 | o.out[at + 1]); };
    auto ulong = [&](size_t at) { return uint32_t(word(at)) << 16 | word(at + 2); };
    // The length is bounded, so a name without its closing zero does not run on into the
    // attributes.
    db->name.assign(reinterpret_cast<const char*>(o.out.data()),
                    strnlen(reinterpret_cast<const char*>(o.out.data()), DatabaseNameBytes - 1));
    db->attributes = word(32);
    db->version = word(34);
    db->creation_date = ulong(36);
    db->modification_date = ulong(40);
    db->backup_date = ulong(44);
    db->modification_number = ulong(48);
    *app_info = ulong(52);
    *sort_info = ulong(56);
    db->type = ulong(60);
    db->creator = ulong(64);
    return true;
  }

  // Tells by address: the local id is turned into a global address on card 0, which is then
  // compared with the ROM's range.
  bool InRom(uint32_t id) {
    const uint32_t global = Call(TrapMemLocalIDToGlobal, {{4, id}, {2, 0}}).a0;
    return global >= RomBase && global < RomBase + RomBytes;
  }

  // The room is input here: the name is written into it and its address passed as the second
  // argument. The result is 0 when the call fails, just as when no id is found.
  uint32_t Find(const std::string& name) {
    return Call(TrapDmFindDatabase, {{2, 0}}, DatabaseNameBytes, {0}, name).d0;
  }

 private:
  std::string broken_;
};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Error codes are 16-bit words, so the upper half of D0 is dropped: 0x00010202 is shown as
// "0x0202".
std::string ErrorCode(uint32_t error) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", unsigned(error & 0xFFFF));
  return text;
}

// Reads one database whole; on failure returns false with *message set.
bool ReadDatabase(DataManager& dm, uint32_t id, DatabaseContents* db, std::string* message) {
  uint32_t app_info = 0, sort_info = 0;
  uint16_t error = 0;
  if (!dm.Info(id, db, &app_info, &sort_info, &error)) {
    // `*message` is set only for an error of this database. After a broken call ReadFromDevice
    // reports BrokenMessage() instead.
    if (!dm.Broken()) *message = "its information could not be read (error " + ErrorCode(error) + ")";
    return false;
  }
  const uint32_t ref = dm.Call(TrapDmOpenDatabase, {{2, 0}, {4, id}, {2, ModeReadOnlyShowSecret}}).a0;
  if (dm.Broken()) return false;
  if (ref == 0) {
    *message = "the device could not open it";
    return false;
  }
  // From here on a failure clears `ok` and leaves the loop instead of returning, so that the close
  // at the end is still reached.
  bool ok = true;
  const bool resources = db->resource();
  const uint32_t count = dm.Call(resources ? TrapDmNumResources : TrapDmNumRecords, {{4, ref}}).d0 & 0xFFFF;
  uint32_t highest_unique_id = 0;
  for (uint32_t i = 0; i < count && ok && !dm.Broken(); ++i) {
    DatabaseEntry e;
    uint32_t handle = 0;
    if (resources) {
      // Each output has four bytes of room, though the id fills only the first two of its own. The
      // chunk id at offset 8 is not used, as the data is fetched through a handle below.
      DataManager::Outcome info =
          dm.Call(TrapDmResourceInfo, {{4, ref}, {2, i}}, 12, {0, 4, 8});  // type, id, chunk
      if (dm.Broken()) break;
      if ((info.d0 & 0xFFFF) != 0) {
        *message = "resource " + std::to_string(i) + " could not be read (error " + ErrorCode(info.d0) + ")";
        ok = false;
        break;
      }
      e.type = uint32_t(info.out[0]) << 24 | info.out[1] << 16 | info.out[2] << 8 | info.out[3];
      e.id = uint16_t(info.out[4] << 8 | info.out[5]);
      handle = dm.Call(TrapDmGetResourceIndex, {{4, ref}, {2, i}}).a0;
    } else {
      DataManager::Outcome info =
          dm.Call(TrapDmRecordInfo, {{4, ref}, {2, i}}, 12, {0, 4, 8});  // attributes, id, chunk
      if (dm.Broken()) break;
      if ((info.d0 & 0xFFFF) != 0) {
        *message = "record " + std::to_string(i) + " could not be read (error " + ErrorCode(info.d0) + ")";
        ok = false;
        break;
      }
      e.attributes = info.out[1];  // the attribute byte is the low half of the word
      // Unique IDs have 24 bits, so the top byte of the long at offset 4 is passed over: 00 12 34
      // 56 gives 0x123456.
      e.unique_id = (uint32_t(info.out[5]) << 16 | info.out[6] << 8 | info.out[7]);
      // Collected for the seed set at the end: the ids 5, 9 and 7 leave 9 here and give a seed of
      // 10.
      highest_unique_id = std::max(highest_unique_id, e.unique_id);
      handle = dm.Call(TrapDmQueryRecord, {{4, ref}, {2, i}}).a0;  // 0: deleted, no data
    }
    if (dm.Broken()) break;
    // A record without a handle is kept as an entry with no data, with its attributes and unique
    // ID; a resource without one is a failure.
    if (handle) {
      std::optional<std::vector<uint8_t>> bytes = dm.HandleBytes(handle);
      // Undoes DmGetResourceIndex. It comes before the test of `bytes` so that a resource whose
      // data could not be read is released too.
      if (resources) dm.Call(TrapDmReleaseResource, {{4, handle}});
      if (!bytes) {
        if (!dm.Broken()) *message = "the data of entry " + std::to_string(i) + " could not be read";
        ok = false;
        break;
      }
      e.data = std::move(*bytes);
    } else if (resources) {
      *message = "resource " + std::to_string(i) + " has no data";
      ok = false;
      break;
    }
    // Entries are added in index order, so the file keeps the order they have on the device.
    db->entries.push_back(std::move(e));
  }
  // Pairs each block's local id with the member of `db` that takes its bytes. An id of 0 means the
  // database has no such block, and a failure on the first block skips the second.
  for (auto [local_id, block] : {std::pair{app_info, &db->app_info}, std::pair{sort_info, &db->sort_info}}) {
    if (!ok || dm.Broken() || local_id == 0) continue;
    std::optional<std::vector<uint8_t>> bytes = dm.LocalIdBytes(local_id);
    if (!bytes) {
      if (!dm.Broken()) *message = "its information block could not be read";
      ok = false;
    } else {
      *block = std::move(*bytes);
    }
  }
  // Whatever happened above, the database is closed again (unless calls no longer work).
  dm.Call(TrapDmCloseDatabase, {{4, ref}});
  // A close that breaks makes the whole read fail, even when all the data had arrived.
  if (dm.Broken()) return false;
  // The seed is not among DmDatabaseInfo's answers: the next unique ID is beyond every one
  // in use, so that a database installed from the file hands out none twice.
  db->unique_id_seed = resources ? 0 : highest_unique_id + 1;
  return ok;
}

// One wanted database, read or not. `message` is a whole sentence for the report when `ok` is
// false.
struct ReadResult {
  std::string name;
  bool ok = false;
  std::string message;
  DatabaseContents contents;
};

// Reads the named databases (all RAM databases when `all_ram`) while the device is held;
// on a refusal or a broken call returns false with *message set.
bool ReadFromDevice(const std::vector<std::string>& names, bool all_ram,
                    std::vector<ReadResult>* results, std::string* message) {
  // The hold is local to this function, so it is over before the caller writes files: the device
  // does not wait for the disk or for an answer about an existing file.
  SystemCallHold hold(NothingExported, "exporting databases");
  if (!hold.Held()) {
    *message = hold.Refusal();
    return false;
  }
  DataManager dm;
  std::vector<std::pair<std::string, uint32_t>> wanted;  // name, id (0: not found)
  if (all_ram) {
    const uint32_t count = dm.Call(TrapDmNumDatabases, {{2, 0}}).d0 & 0xFFFF;
    for (uint32_t i = 0; i < count && !dm.Broken(); ++i) {
      const uint32_t id = dm.Call(TrapDmGetDatabase, {{2, 0}, {2, i}}).d0;
      // The name is left empty because only the id is known yet; it is taken from the header once
      // that is read.
      if (id && !dm.InRom(id)) wanted.push_back({"", id});
    }
  } else {
    // A database name has at most 31 characters: a longer one names none.
    for (const std::string& name : names)
      wanted.push_back({name, name.size() < DatabaseNameBytes ? dm.Find(name) : 0});
  }
  for (const auto& [name, id] : wanted) {
    if (dm.Broken()) break;
    ReadResult r;
    r.name = name;
    if (id == 0) {
      r.message = "The database " + Quoted(name) + " is not on the device.";
    } else {
      std::string why;
      r.ok = ReadDatabase(dm, id, &r.contents, &why);
      // The header is read first, so the name is usually known even when a later step failed. In a
      // backup this is the only source of the name.
      if (!r.contents.name.empty()) r.name = r.contents.name;
      if (!r.ok && !dm.Broken())
        r.message = "The database " + Quoted(r.name) + " could not be exported: " + why + ".";
    }
    // Failed databases are added too, so the report covers each wanted one in order.
    results->push_back(std::move(r));
  }
  // One broken call gives up the whole run: the callers then drop `results`, including databases
  // already read in full.
  if (dm.Broken()) {
    *message = dm.BrokenMessage();
    return false;
  }
  return true;
}

// Writes each database read into `folder`.
TransferReport WriteFiles(const std::vector<ReadResult>& results, const std::string& folder,
                          const ExistingFileChoice& existing) {
  TransferReport report;
  for (const ReadResult& r : results) {
    if (!r.ok) {
      report.Fail(r.message);
      continue;
    }
    const std::string file = DatabaseFileName(r.contents.name, FileSuffixFor(r.contents));
    // Avoids a doubled slash: "backup" and "backup/" both lead to "backup/" and the file name.
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string path = base + file;
    bool replace = false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link whose target is missing still counts as a
    // name in use.
    if (::lstat(path.c_str(), &info) == 0) {
      // Without a callback nothing is overwritten: the new file gets a numbered name.
      const ExistingFile choice = existing ? existing(path) : ExistingFile::NumberedName;
      if (choice == ExistingFile::Skip) {
        report.Note("Skipped " + Quoted(r.contents.name) + ": " + path + " exists.");
        continue;
      }
      if (choice == ExistingFile::Replace) replace = true;
      else path = UniqueFilePath(folder, file);
    }
    const std::vector<uint8_t> bytes = BuildDatabaseFile(r.contents);
    // `replace` is true only after an explicit choice. Otherwise a file that appeared since the
    // lstat comes back as EEXIST and is handled below.
    WholeFileResult written = WriteWholeFile(path, bytes.data(), bytes.size(), 0644, replace);
    if (!written.ok && written.error == EEXIST && !replace) {
      // Another program took the name meanwhile: the next free numbered name.
      path = UniqueFilePath(folder, file);
      // Tried once more only; a second clash is reported as a failure like any other write error.
      written = WriteWholeFile(path, bytes.data(), bytes.size(), 0644, false);
    }
    if (!written.ok) {
      report.Fail("The database " + Quoted(r.contents.name) + " could not be saved: " +
                  written.message + ".");
      continue;
    }
    report.files.push_back(path);
    report.Note("Exported " + Quoted(r.contents.name) + " to " + path + ".");
  }
  return report;
}

// False with a message when `folder` is not a folder that can be written to. With `create`,
// a folder that does not exist is made, with the folders above it that are missing too.
bool UsableFolder(const std::string& folder, bool create, std::string* message) {
  // stat follows links, so a symbolic link to a folder is accepted.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    // Saved at once, because later calls may change errno. Only a missing folder leads to creating
    // one; other errors go straight to the message.
    int error = errno;
    if (create && error == ENOENT) {
      std::error_code made;
      std::filesystem::create_directories(folder, made);
      if (!made) return true;
      error = made.value();
    }
    *message = "The folder " + folder + " cannot be used: " + std::strerror(error) + ".";
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    *message = "The folder " + folder + " cannot be used: it is not a folder.";
    return false;
  }
  return true;
}

// Turns an error that stopped the work early into a report with one failure line, so that ok() is
// false.
TransferReport Failed(const std::string& message) {
  TransferReport report;
  report.Fail(message);
  return report;
}

}  // namespace

std::string TransferReport::Text() const {
  std::string text;
  for (const std::string& m : messages) text += m + "\n";
  return text;
}

// Keeps the messages whose presence in `failure_lines` equals `failures`. With three messages and
// failure_lines {1}, true gives the middle one and false the other two.
std::string TransferReport::Text(bool failures) const {
  std::string text;
  for (size_t i = 0; i < messages.size(); ++i)
    if ((std::find(failure_lines.begin(), failure_lines.end(), i) != failure_lines.end()) == failures)
      text += messages[i] + "\n";
  return text;
}

std::string FourCharacterCode(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // Bytes from 0x80 up become '.' whether char is signed or not: as negative values they fail
    // the first test, as positive ones the second. 0x61707001 gives "app.".
    const char c = char((code >> shift) & 0xFF);
    text += c >= 0x20 && c < 0x7F ? c : '.';
  }
  return text;
}

DatabaseListing ListDeviceDatabases() {
  DatabaseListing listing;
  SystemCallHold hold("so no database was listed", "listing its databases");
  if (!hold.Held()) {
    listing.message = hold.Refusal();
    return listing;
  }
  DataManager dm;
  const uint32_t count = dm.Call(TrapDmNumDatabases, {{2, 0}}).d0 & 0xFFFF;
  for (uint32_t i = 0; i < count && !dm.Broken(); ++i) {
    const uint32_t id = dm.Call(TrapDmGetDatabase, {{2, 0}, {2, i}}).d0;
    if (dm.Broken() || id == 0) continue;
    DatabaseContents header;
    uint32_t app_info = 0, sort_info = 0;
    uint16_t error = 0;
    // A database whose header cannot be read is left out and the list goes on. After a broken call
    // the loop ends, and the check below reports it.
    if (!dm.Info(id, &header, &app_info, &sort_info, &error)) continue;
    DeviceDatabase d;
    d.name = header.name;
    d.id = id;
    d.attributes = header.attributes;
    d.type = header.type;
    d.creator = header.creator;
    // The three longs are the number of entries, the total bytes and the bytes of data alone; the
    // last is not used.
    DataManager::Outcome size = dm.Call(TrapDmDatabaseSize, {{2, 0}, {4, id}}, 12, {0, 4, 8});
    // The size test matters because a broken call also leaves d0 at 0, which alone would look like
    // success. On an error code the entry keeps zero for both numbers.
    if ((size.d0 & 0xFFFF) == 0 && size.out.size() == 12) {
      auto ulong = [&](size_t at) {
        return uint32_t(size.out[at]) << 24 | size.out[at + 1] << 16 | size.out[at + 2] << 8 |
               size.out[at + 3];
      };
      d.entries = ulong(0);
      d.total_bytes = ulong(4);
    }
    d.in_rom = dm.InRom(id);
    listing.databases.push_back(d);
  }
  if (dm.Broken()) {
    listing.message = dm.BrokenMessage();
    // A partial list is not handed out: the caller gets either `ok` or an empty list with the
    // message.
    listing.databases.clear();
    return listing;
  }
  listing.ok = true;
  return listing;
}

std::string DatabaseTableText(const std::vector<DeviceDatabase>& databases) {
  std::string text;
  char line[160];
  std::snprintf(line, sizeof line, "%-31s  %-4s  %-7s  %9s  %-15s  %s\n", "Name", "Type",
                "Creator", "Bytes", "Entries", "Where");
  text += line;
  for (const DeviceDatabase& d : databases) {
    // The column is 15 wide, which just fits "65535 resources"; the name column fits the longest
    // name, 31 characters.
    const std::string entries =
        std::to_string(d.entries) + (d.resource() ? " resources" : " records");
    std::snprintf(line, sizeof line, "%-31s  %-4s  %-7s  %9u  %-15s  %s\n", d.name.c_str(),
                  FourCharacterCode(d.type).c_str(), FourCharacterCode(d.creator).c_str(),
                  unsigned(d.total_bytes), entries.c_str(), d.in_rom ? "ROM" : "RAM");
    text += line;
  }
  return text;
}

TransferReport ExportDatabases(const std::vector<std::string>& names, const std::string& folder,
                               const ExistingFileChoice& existing) {
  std::string message;
  if (names.empty()) return Failed("No database was chosen.");
  // Checked before the device is held, so that an unusable folder is reported without reading
  // anything.
  if (!UsableFolder(folder, true, &message)) return Failed(message);
  std::vector<ReadResult> results;
  if (!ReadFromDevice(names, false, &results, &message)) return Failed(message);
  return WriteFiles(results, folder, existing);
}

TransferReport BackUpDevice(const std::string& folder, const ExistingFileChoice& existing) {
  std::string message;
  if (!UsableFolder(folder, true, &message)) return Failed(message);
  std::vector<ReadResult> results;
  if (!ReadFromDevice({}, true, &results, &message)) return Failed(message);
  if (results.empty()) {
    TransferReport report;
    report.Note("The device holds no databases in RAM, so there was nothing to back up.");
    return report;
  }
  TransferReport report = WriteFiles(results, folder, existing);
  // Failed and skipped databases count in the second number only: 12 read, of which one failed and
  // one was skipped, give "10 of 12".
  report.Note("Backed up " + std::to_string(report.files.size()) + " of " +
                            std::to_string(results.size()) + " databases to " + folder + ".");
  return report;
}

namespace {

// The hook that was installed before this one, or null. TransferFromCommandLine calls it first,
// which makes a chain.
bool (*headless_before)(const CommandLine&) = nullptr;

// What was done goes to standard output, what failed to standard error.
void Print(const std::string& text, FILE* stream = stdout) {
  std::fputs(text.c_str(), stream);
  // Flushed at once, so that the text keeps its place among lines written to standard error.
  std::fflush(stream);
}

void PrintReport(const TransferReport& report) {
  Print(report.Text(false));
  Print(report.Text(true), stderr);
}

bool TransferFromCommandLine(const CommandLine& cl) {
  // The earlier hook runs even when no transfer was asked for. Its failure makes the result false
  // but does not stop the work below.
  bool ok = !headless_before || headless_before(cl);
  if (!cl.list_databases && cl.exports.empty() && cl.backup.empty()) return ok;
  WaitForHeadlessBoot();
  if (cl.list_databases) {
    const DatabaseListing listing = ListDeviceDatabases();
    if (listing.ok) {
      Print(DatabaseTableText(listing.databases));
    } else {
      Print(listing.message + "\n", stderr);
      ok = false;
    }
  }
  for (const auto& [name, folder] : cl.exports) {
    // Each export has its own folder and holds the device anew. No callback is passed, so an
    // existing file leads to a numbered name.
    const TransferReport report = ExportDatabases({name}, folder);
    PrintReport(report);
    // The export has already run at this point, so an earlier failure is remembered without
    // keeping later exports from being done.
    ok = ok && report.ok();
  }
  if (!cl.backup.empty()) {
    const TransferReport report = BackUpDevice(cl.backup);
    PrintReport(report);
    ok = ok && report.ok();
  }
  if (EndsAfterWork(cl)) RequestHeadlessExit();
  return ok;
}

}  // namespace

void AttachDatabaseTransferToHeadless() {
  // A second attach would make this function its own predecessor, and it would then call itself
  // without end.
  if (HeadlessAfterStart == TransferFromCommandLine) return;
  headless_before = HeadlessAfterStart;
  HeadlessAfterStart = TransferFromCommandLine;
}
