#include "control/database_install.h"

#include <cstdio>
#include <vector>

#include "control/application_image.h"
#include "control/application_loader.h"
#include "hardware/memory.h"

namespace {

constexpr uint16_t AppendRecord = 0xFFFF;  // DmNewRecord's index past every record: at the end
// A Boolean argument fills a word; callers differ in which byte holds it, so true sets both.
constexpr uint32_t BooleanTrue = 0x0101;
constexpr uint16_t DmErrorMemory = 0x0201;
constexpr uint16_t DmErrorWriteOutOfBounds = 0x0214;

std::string ErrorCodeText(uint32_t error) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", unsigned(error & 0xFFFF));
  return text;
}

bool IsMemoryError(uint32_t error) {
  error &= 0xFFFF;
  return error == DeviceErrorNotEnoughMemory || error == DmErrorMemory;
}

std::vector<uint8_t> Big16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
void Append32(std::vector<uint8_t>& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

// One installation in progress: the database is created, then filled; any failure after
// the creation deletes it again.
class PartInstaller {
 public:
  PartInstaller(DataManager& dm, const DatabaseContents& db, uint64_t file_bytes,
                const InstallProgress& progress)
      : dm_(dm), db_(db), file_bytes_(file_bytes), progress_(progress) {
    for (const DatabaseEntry& e : db.entries) total_ += e.data.size();
    total_ += db.app_info.size() + db.sort_info.size();
  }
  ~PartInstaller() { SetHostWindow(nullptr, 0); }

  PartsResult Run() {
    PartsResult result;
    if (!Create() || !Fill()) {
      Abandon();
      result.message = message_.empty() ? dm_.BrokenMessage() : message_;
      return result;
    }
    result.installed = true;
    return result;
  }

 private:
  // Records why the installation failed (the first reason wins); false.
  bool Fail(const std::string& why) {
    if (message_.empty()) message_ = why;
    return false;
  }
  bool FailWithError(const char* step, uint32_t error) {
    if (IsMemoryError(error)) {
      out_of_memory_ = true;
      return false;
    }
    return Fail("the device refused " + std::string(step) + " (error " + ErrorCodeText(error) + ")");
  }
  // A routine that returns a handle gives none: out of memory, as far as the host can tell.
  bool FailNoHandle() {
    out_of_memory_ = true;
    return false;
  }

  bool Create() {
    std::vector<uint8_t> name(db_.name.begin(), db_.name.end());
    name.resize(DatabaseNameBytes, 0);
    const uint32_t error = dm_.Run(TrapDmCreateDatabase,
                                   {{2, 0}, {4, 0, true}, {4, db_.creator}, {4, db_.type},
                                    {2, db_.resource() ? BooleanTrue : 0}},
                                   name).d0 & 0xFFFF;
    if (dm_.Broken()) return false;
    if (error) return FailWithError("to create it", error);
    created_ = true;
    id_ = dm_.Find(db_.name);
    if (dm_.Broken()) return false;
    if (!id_) return Fail("the device did not find the database it had just created");
    ref_ = dm_.Call(TrapDmOpenDatabase, {{2, 0}, {4, id_}, {2, DmModeReadWrite}}).a0;
    if (dm_.Broken()) return false;
    if (!ref_) return Fail("the device could not open the database it had just created");
    return true;
  }

  // Copies `data` into the chunk behind `handle` with DmWrite, through the host window.
  bool WriteChunk(uint32_t handle, const std::vector<uint8_t>& data) {
    if (data.empty()) return true;
    const uint32_t p = dm_.Call(TrapMemHandleLock, {{4, handle}}).a0;
    if (dm_.Broken()) return false;
    if (!p) return Fail("the device could not lock a new chunk");
    // The window may be written by the device: it gets a copy.
    window_.assign(data.begin(), data.end());
    SetHostWindow(window_.data(), window_.size());
    const uint32_t error =
        dm_.Call(TrapDmWrite, {{4, p}, {4, 0}, {4, HostWindowBase}, {4, uint32_t(data.size())}}).d0 & 0xFFFF;
    SetHostWindow(nullptr, 0);
    dm_.Call(TrapMemHandleUnlock, {{4, handle}});
    if (dm_.Broken()) return false;
    if (error) return FailWithError(error == DmErrorWriteOutOfBounds ? "a write" : "to write", error);
    return true;
  }

  bool AddRecord(uint16_t index, const DatabaseEntry& e) {
    // A record without data is made with one byte, whose chunk DmDeleteRecord frees.
    const uint32_t size = e.data.empty() ? 1 : uint32_t(e.data.size());
    const DataManager::Outcome made =
        dm_.Run(TrapDmNewRecord, {{4, ref_}, {4, 0, true}, {4, size}}, Big16(AppendRecord));
    if (dm_.Broken()) return false;
    const uint32_t handle = made.a0;
    if (!handle) return FailNoHandle();
    // Where the device put it: at the end, which is `index` unless it says otherwise.
    if (made.out.size() == 2) index = uint16_t(made.out[0] << 8 | made.out[1]);
    if (!WriteChunk(handle, e.data)) return false;
    uint32_t error = dm_.Call(TrapDmReleaseRecord, {{4, ref_}, {2, index}, {2, 0}}).d0 & 0xFFFF;
    if (!error && e.data.empty()) error = dm_.Call(TrapDmDeleteRecord, {{4, ref_}, {2, index}}).d0 & 0xFFFF;
    if (dm_.Broken()) return false;
    if (error) return FailWithError("a record", error);
    std::vector<uint8_t> info = Big16(e.attributes);
    Append32(info, e.unique_id & 0xFFFFFF);
    error = dm_.Run(TrapDmSetRecordInfo, {{4, ref_}, {2, index}, {4, 0, true}, {4, 2, true}}, info).d0 & 0xFFFF;
    if (dm_.Broken()) return false;
    if (error) return FailWithError("a record's attributes", error);
    return true;
  }

  bool AddResource(const DatabaseEntry& e) {
    const uint32_t handle = dm_.Call(TrapDmNewResource, {{4, ref_}, {4, e.type}, {2, e.id},
                                                         {4, uint32_t(e.data.size())}}).a0;
    if (dm_.Broken()) return false;
    if (!handle) return FailNoHandle();
    const bool written = WriteChunk(handle, e.data);
    dm_.Call(TrapDmReleaseResource, {{4, handle}});
    return written && !dm_.Broken();
  }

  // An information block: a new handle of the database, made its app-info (offset 0 in
  // DmSetDatabaseInfo's pointers) or sort-info block at once, so that a failure from here
  // on frees it with the database; then filled.
  bool AddBlock(const std::vector<uint8_t>& data, bool sort_info) {
    if (data.empty()) return true;
    const uint32_t handle = dm_.Call(TrapDmNewHandle, {{4, ref_}, {4, uint32_t(data.size())}}).a0;
    if (dm_.Broken()) return false;
    if (!handle) return FailNoHandle();
    const uint32_t local_id = dm_.Call(TrapMemHandleToLocalID, {{4, handle}}).d0;
    if (dm_.Broken()) return false;
    std::vector<uint8_t> room;
    Append32(room, local_id);
    std::vector<DeviceArg> args = {{2, 0}, {4, id_}};
    for (int i = 0; i < 11; ++i) {
      const bool wanted = i == (sort_info ? 8 : 7);
      args.push_back({4, wanted ? 0 : DataManager::NullPointer, true});
    }
    const uint32_t error = dm_.Run(TrapDmSetDatabaseInfo, args, room).d0 & 0xFFFF;
    if (dm_.Broken()) return false;
    if (error) return FailWithError("an information block", error);
    return WriteChunk(handle, data);
  }

  void Progress(uint64_t bytes) {
    done_ += bytes;
    if (progress_) progress_(done_, total_);
  }

  bool FindAgain() {
    id_ = dm_.Find(db_.name);
    if (dm_.Broken()) return false;
    if (!id_) return Fail("the device lost the database while it was being made");
    return true;
  }

  bool Fill() {
    for (size_t i = 0; i < db_.entries.size(); ++i) {
      const DatabaseEntry& e = db_.entries[i];
      if (!(db_.resource() ? AddResource(e) : AddRecord(uint16_t(i), e))) return false;
      Progress(e.data.size());
    }
    // The header may have moved while it grew; its id is asked for again.
    if (!FindAgain()) return false;
    if (!AddBlock(db_.app_info, false) || !AddBlock(db_.sort_info, true)) return false;
    Progress(db_.app_info.size() + db_.sort_info.size());
    dm_.Call(TrapDmCloseDatabase, {{4, ref_}});
    ref_ = 0;
    if (!FindAgain()) return false;
    // Header fields last: adding entries changes the modification number.
    std::vector<uint8_t> room = Big16(db_.attributes);
    const std::vector<uint8_t> version = Big16(db_.version);
    room.insert(room.end(), version.begin(), version.end());
    for (uint32_t v : {db_.creation_date, db_.modification_date, db_.backup_date,
                       db_.modification_number, db_.type, db_.creator})
      Append32(room, v);
    const uint32_t none = DataManager::NullPointer;
    const uint32_t error = dm_.Run(TrapDmSetDatabaseInfo,
                                   {{2, 0}, {4, id_}, {4, none, true}, {4, 0, true}, {4, 2, true},
                                    {4, 4, true}, {4, 8, true}, {4, 12, true}, {4, 16, true},
                                    {4, none, true}, {4, none, true}, {4, 20, true}, {4, 24, true}},
                                   room).d0 & 0xFFFF;
    if (dm_.Broken()) return false;
    if (error) return FailWithError("its header fields", error);
    return true;
  }

  // Closes and deletes what was made, then words an out-of-memory failure with the free
  // memory the device has again.
  void Abandon() {
    SetHostWindow(nullptr, 0);
    if (ref_) dm_.Call(TrapDmCloseDatabase, {{4, ref_}});
    ref_ = 0;
    if (created_ && !dm_.Broken()) {
      const uint32_t id = dm_.Find(db_.name);
      const uint32_t error = id ? dm_.Call(TrapDmDeleteDatabase, {{2, 0}, {4, id}}).d0 & 0xFFFF : 0;
      if (!dm_.Broken() && error)
        Fail("its half-made copy could not be deleted (error " + ErrorCodeText(error) + ")");
    }
    if (out_of_memory_ && !dm_.Broken() && message_.empty())
      message_ = NotEnoughMemoryText(file_bytes_, DeviceFreeBytes(dm_));
  }

  DataManager& dm_;
  const DatabaseContents& db_;
  uint64_t file_bytes_;
  const InstallProgress& progress_;
  uint64_t total_ = 0, done_ = 0;
  bool created_ = false, out_of_memory_ = false;
  uint32_t id_ = 0, ref_ = 0;
  std::vector<uint8_t> window_;
  std::string message_;
};

}  // namespace

std::string OversizedEntry(const DatabaseContents& db) {
  const char* kind = db.resource() ? "resource" : "record";
  auto too_large = [&](const std::string& what, size_t bytes) {
    return what + " holds " + std::to_string(bytes) + " bytes, but a " + kind + " holds at most " +
           std::to_string(ChunkMaxDataBytes);
  };
  for (size_t i = 0; i < db.entries.size(); ++i)
    if (db.entries[i].data.size() > ChunkMaxDataBytes)
      return too_large(std::string(kind) + " " + std::to_string(i), db.entries[i].data.size());
  if (db.app_info.size() > ChunkMaxDataBytes) return too_large("its application information", db.app_info.size());
  if (db.sort_info.size() > ChunkMaxDataBytes) return too_large("its sort information", db.sort_info.size());
  return {};
}

PartsResult InstallDatabaseInParts(DataManager& dm, const DatabaseContents& db, uint64_t file_bytes,
                                   const InstallProgress& progress) {
  return PartInstaller(dm, db, file_bytes, progress).Run();
}

int64_t DeviceFreeBytes(DataManager& dm) {
  // MemCardInfo(card, name, manufacturer, version, date, ROM size, RAM size, free bytes).
  const uint32_t none = DataManager::NullPointer;
  DataManager::Outcome o = dm.Run(TrapMemCardInfo,
                                  {{2, 0}, {4, none, true}, {4, none, true}, {4, none, true},
                                   {4, none, true}, {4, none, true}, {4, none, true}, {4, 0, true}},
                                  std::vector<uint8_t>(4, 0));
  if (dm.Broken() || (o.d0 & 0xFFFF) != 0 || o.out.size() != 4) return -1;
  return int64_t(uint32_t(o.out[0]) << 24 | o.out[1] << 16 | o.out[2] << 8 | o.out[3]);
}

std::string NotEnoughMemoryText(uint64_t needed_bytes, int64_t free_bytes) {
  std::string text = "not enough memory on the device: " + std::to_string((needed_bytes + 1023) / 1024) + " KB needed";
  if (free_bytes >= 0) text += ", " + std::to_string(uint64_t(free_bytes) / 1024) + " KB free";
  return text;
}
