/*
 * Unpacks the database entries of a zip archive into memory with libzip and passes each to the
 * caller's install function, gathering the outcomes in an ArchiveReport. InstallArchive makes two
 * passes: the first sorts the entries by name and declared size into skipped, failed and wanted,
 * the second reads and installs the wanted ones in archive order. ReadEntry holds an entry to its
 * declared size, so the limits applied in the first pass also bound what is unpacked. An entry's
 * failure is recorded and the next one is tried.
 */
#include "control/archive_install.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "control/application_image.h"

namespace {

struct ArchiveCloser {
  // Discarding frees the archive without writing anything back, as zip_close might.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  // Without this test the subtraction below would step in front of the text's first character.
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - long(suffix.size()),
                    [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

bool IsDatabaseName(const std::string& name) {
  return EndsWithNoCase(name, ".prc") || EndsWithNoCase(name, ".pdb");
}

// A name that climbs out of the archive's folder or starts at the root: nothing of the
// archive is written to disk, but such an entry is not what it claims to be.
bool LeadsOutside(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
  if (name.size() > 1 && name[1] == ':') return true;  // a drive letter
  // Whole path parts are compared, split at either kind of slash: "a/../b.prc" yields "a" and then
  // "..", which is refused, while "a..b/c.prc" passes.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string ZipErrorText(zip_error_t* error) {
  // Copied into a string because libzip's text belongs to the error and goes away with
  // zip_error_fini.
  std::string text = zip_error_strerror(error);
  // "No such file" reads on in a sentence as "no such file"; "CRC error" stays as it is.
  if (text.size() > 1 && std::islower(uint8_t(text[1]))) text[0] = char(std::tolower(uint8_t(text[0])));
  return text;
}

// Reads entry `index` whole, exactly `size` bytes; false with the reason.
bool ReadEntry(zip_t* archive, zip_uint64_t index, uint64_t size, std::vector<uint8_t>* bytes,
               std::string* reason) {
  std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) {
    *reason = ZipErrorText(zip_get_error(archive));
    return false;
  }
  bytes->assign(size_t(size), 0);
  uint64_t got = 0;
  // zip_fread may return fewer bytes than asked for, so reading goes on until the declared size is
  // reached or the data ends.
  while (got < size) {
    const zip_int64_t n = zip_fread(file.get(), bytes->data() + got, size - got);
    if (n < 0) {
      *reason = ZipErrorText(zip_file_get_error(file.get()));
      return false;
    }
    if (n == 0) break;
    got += uint64_t(n);
  }
  // A checksum is checked once the end is read: one more read finds it.
  uint8_t extra;
  // The same read also finds an entry longer than declared: with 100 bytes listed and 120 stored,
  // the loop stops at 100 and this read returns 1. It is left out when the data already ended
  // early.
  const zip_int64_t more = got == size ? zip_fread(file.get(), &extra, 1) : 0;
  if (more < 0) {
    *reason = ZipErrorText(zip_file_get_error(file.get()));
    return false;
  }
  if (got != size || more > 0) {
    *reason = "its size in the archive's list is wrong";
    return false;
  }
  return true;
}

}  // namespace

bool IsZipArchive(const std::string& path) { return EndsWithNoCase(path, ".zip"); }

ArchiveReport InstallArchive(const std::string& path, const InstallBytes& install,
                             const ArchiveProgress& progress) {
  ArchiveReport report;
  int code = 0;
  // ZIP_CHECKCONS makes libzip compare the archive's own records with each other and refuse to
  // open it when they disagree.
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    report.message = "Could not open the archive \"" + path + "\": " + ZipErrorText(&error) + ".";
    zip_error_fini(&error);
    return report;
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || uint64_t(count) > MaxArchiveEntries) {
    // The report's opened is still false here, so ArchiveSummaryText returns this message alone.
    report.message = "The archive \"" + path + "\" holds " + std::to_string(count) +
                     " entries; at most " + std::to_string(MaxArchiveEntries) + " are read, so nothing was installed.";
    return report;
  }
  report.opened = true;

  // First the list: what will be installed, what is skipped and why.
  struct Wanted {
    // The position in the archive, which differs from the position in wanted: after a skipped
    // readme.txt, the first database has index 1 but is wanted[0].
    zip_uint64_t index;
    std::string name;
    uint64_t size;
  };
  std::vector<Wanted> wanted;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      // Without a name the entry is identified by its number, counted from 1.
      report.failed.push_back({"entry " + std::to_string(i + 1), ZipErrorText(zip_get_error(archive.get()))});
      continue;
    }
    const std::string name = st.name;
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) continue;  // a folder
    if (!IsDatabaseName(name)) {
      report.skipped.push_back({name, "not a .prc or .pdb file"});
      continue;
    }
    // Tested after the file type, so "../readme.txt" is merely skipped, while "../a.prc" counts as
    // a failure.
    if (LeadsOutside(name)) {
      report.failed.push_back({name, "its path leads outside the archive's folder"});
      continue;
    }
    // A missing size counts as 0 and passes the limits below; ReadEntry then refuses the entry as
    // soon as one byte comes out of it.
    const uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    const uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    if (size > MaxDatabaseFileBytes) {
      report.failed.push_back({name, "it unpacks to " + std::to_string(size) + " bytes, more than any device holds"});
      continue;
    }
    // Entries up to 1 MB pass at any ratio. Above that, 2000000 bytes from 1000 give 2000 and are
    // refused. The maximum with 1 avoids a division by zero when the packed size is 0 or missing.
    if (size > (1u << 20) && size / std::max<uint64_t>(packed, 1) > MaxCompressionRatio) {
      report.failed.push_back({name, "it is compressed beyond any real database (" + std::to_string(size) +
                                         " bytes from " + std::to_string(packed) + ")"});
      continue;
    }
    // Only accepted entries add to the total, so a smaller one can still fit after a refusal: at
    // 60 MB an 8 MB entry fails, and a later 3 MB entry is taken. The sum cannot overflow, since
    // size was limited above.
    if (total + size > MaxArchiveBytes) {
      report.failed.push_back({name, "the archive unpacks to more than " + std::to_string(MaxArchiveBytes >> 20) +
                                         " MB of databases"});
      continue;
    }
    total += size;
    wanted.push_back({zip_uint64_t(i), name, size});
  }

  for (size_t k = 0; k < wanted.size(); ++k) {
    const Wanted& w = wanted[k];
    if (progress) progress(w.name, k, wanted.size());
    // A new buffer for each entry, so the unpacked data of only one is held here at a time.
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadEntry(archive.get(), w.index, w.size, &bytes, &reason)) {
      report.failed.push_back({w.name, reason});
      continue;
    }
    std::string message;
    // The installer's message is kept only for a failure, where it becomes the reason.
    if (install(w.name, bytes, &message)) report.installed.push_back({w.name, {}});
    else report.failed.push_back({w.name, message});
  }
  return report;
}

std::string ArchiveSummaryText(const std::string& path, const ArchiveReport& report) {
  if (!report.opened) return report.message;
  // Skipped entries are left out of this count: two installed, one failed and three skipped read
  // "Installed 2 of 3 databases", followed by "skipped 3" and "1 failed".
  const size_t all = report.installed.size() + report.failed.size();
  std::string text = "Installed " + std::to_string(report.installed.size()) + " of " + std::to_string(all) +
                     " database" + (all == 1 ? "" : "s") + " from \"" + path + "\"";
  if (!report.skipped.empty()) text += "; skipped " + std::to_string(report.skipped.size());
  if (!report.failed.empty()) text += "; " + std::to_string(report.failed.size()) + " failed";
  text += ".";
  for (const ArchiveEntryOutcome& e : report.installed) text += "\nInstalled: " + e.name;
  for (const ArchiveEntryOutcome& e : report.skipped) text += "\nSkipped: " + e.name + " (" + e.reason + ")";
  for (const ArchiveEntryOutcome& e : report.failed) text += "\nFailed: " + e.name + " (" + e.reason + ")";
  return text;
}
