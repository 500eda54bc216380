// Installing every Palm database inside a zip archive. Each .prc and .pdb entry (in any
// folder of the archive) is read into memory, checked and installed like a file of its
// own; other entries are listed as skipped. Nothing is written to disk, and the archive is
// read with limits (entries, sizes, compression ratio) so that a damaged or hostile one
// ends in a clear message: an entry that cannot be read whole and sound installs nothing.
//
// Operations: IsZipArchive, InstallArchive, ArchiveSummaryText.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Limits on what an archive may hold.
constexpr uint64_t MaxArchiveEntries = 10000;
constexpr uint64_t MaxArchiveBytes = 64u << 20;   // all entries read, uncompressed
constexpr uint64_t MaxCompressionRatio = 1000;    // beyond this an entry is taken for a bomb

// True for a path ending in ".zip" (any letter case).
bool IsZipArchive(const std::string& path);

struct ArchiveEntryOutcome {
  std::string name;    // its path inside the archive
  std::string reason;  // why it was skipped or failed (empty when installed)
};

struct ArchiveReport {
  bool opened = false;
  std::string message;  // why the archive could not be read at all
  std::vector<ArchiveEntryOutcome> installed, skipped, failed;
};

// Installs one database file's bytes; `name` names it in messages. Returns whether it was
// installed, with the message (the installer's own) in *message.
using InstallBytes = std::function<bool(const std::string& name, const std::vector<uint8_t>& bytes,
                                        std::string* message)>;
// Told before each entry is installed: its name, and its number and the count of entries.
using ArchiveProgress = std::function<void(const std::string& name, size_t index, size_t count)>;

ArchiveReport InstallArchive(const std::string& path, const InstallBytes& install,
                             const ArchiveProgress& progress = nullptr);

// The one summary at the end: how many were installed, then the skipped and the failed
// entries, one a line with the reason.
std::string ArchiveSummaryText(const std::string& path, const ArchiveReport& report);
