// Installing a database too large for one image block: the device's own data manager
// creates it empty, then each record or resource in turn (its bytes shown to the device
// through the host window and copied in with DmWrite, then its attributes, category and
// unique ID), then the application and sort information blocks and the header fields
// (version, dates, modification number, attributes, type and creator). A database half
// made when the device runs out of memory, or when any step fails, is deleted again.
//
// Operations: OversizedEntry, InstallDatabaseInParts, DeviceFreeBytes, NotEnoughMemoryText.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "control/data_manager.h"
#include "control/database_file.h"

// Empty when every record, resource and information block fits one storage chunk, else
// the first that does not, in words ("record 12 holds 70000 bytes, but a record holds at
// most 65528").
std::string OversizedEntry(const DatabaseContents& db);

// Called after each part with the bytes installed so far and the bytes in all.
using InstallProgress = std::function<void(uint64_t done, uint64_t total)>;

struct PartsResult {
  bool installed = false;
  std::string message;  // why not, in words (empty when installed)
};

// Creates `db` on card 0. The device is held at a system call, and no database of the same
// name is left on it. `file_bytes` is the size of the file, told when memory runs out.
PartsResult InstallDatabaseInParts(DataManager& dm, const DatabaseContents& db, uint64_t file_bytes,
                                   const InstallProgress& progress = nullptr);

// The free bytes of the device's storage (MemCardInfo), or -1 when it does not say.
int64_t DeviceFreeBytes(DataManager& dm);

// "not enough memory on the device: 612 KB needed, 240 KB free" (without the free part
// when `free_bytes` is negative).
std::string NotEnoughMemoryText(uint64_t needed_bytes, int64_t free_bytes);
