/*
 * Converts between a DatabaseContents in memory and the flat file image, and picks desktop names
 * for the result. The builder sets aside a zeroed header and entry list first, then appends each
 * block, recording the file's size just before appending as that block's offset. The parser
 * reverses this: no lengths are stored, so a block ends where the next begins or at the file's
 * end. The Put and Get helpers do no bounds checks, so the buffer must be sized or checked before
 * they are used.
 */
#include "control/database_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "control/application_image.h"

namespace {

constexpr size_t ResourceEntryBytes = 10;
constexpr size_t RecordEntryBytes = 8;
constexpr size_t PlaceholderBytes = 2;

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x >> 8);
  v[at + 1] = uint8_t(x);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  Put16(v, at, x >> 16);
  Put16(v, at + 2, x);
}
uint32_t Get16(const std::vector<uint8_t>& v, size_t at) { return uint32_t(v[at]) << 8 | v[at + 1]; }
uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  return Get16(v, at) << 16 | Get16(v, at + 2);
}

bool Exists(const std::string& path) {
  // lstat does not follow links, so a dangling symlink counts as a taken name.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

const char* FileSuffixFor(uint16_t attributes) {
  return attributes & DatabaseAttributeResource ? ".prc" : ".pdb";
}
const char* FileSuffixFor(const DatabaseContents& db) { return FileSuffixFor(db.attributes); }

std::vector<uint8_t> BuildDatabaseFile(const DatabaseContents& db) {
  const size_t entry_bytes = db.resource() ? ResourceEntryBytes : RecordEntryBytes;
  const size_t count = db.entries.size();
  // Two records give 78 + 2 * 8 + 2 = 96, the offset of the first block appended. Fields not set
  // below, such as the offsets of absent information blocks, stay zero.
  std::vector<uint8_t> file(DatabaseHeaderBytes + count * entry_bytes + PlaceholderBytes, 0);
  // Stops one short of the field, so the name keeps its zero terminator.
  for (size_t i = 0; i < db.name.size() && i < DatabaseNameBytes - 1; ++i)
    file[i] = uint8_t(db.name[i]);
  Put16(file, 32, db.attributes);
  Put16(file, 34, db.version);
  Put32(file, 36, db.creation_date);
  Put32(file, 40, db.modification_date);
  Put32(file, 44, db.backup_date);
  Put32(file, 48, db.modification_number);
  Put32(file, 60, db.type);
  Put32(file, 64, db.creator);
  Put32(file, 68, db.unique_id_seed);
  Put16(file, 76, uint32_t(count));
  if (!db.app_info.empty()) {
    Put32(file, 52, uint32_t(file.size()));
    file.insert(file.end(), db.app_info.begin(), db.app_info.end());
  }
  if (!db.sort_info.empty()) {
    Put32(file, 56, uint32_t(file.size()));
    file.insert(file.end(), db.sort_info.begin(), db.sort_info.end());
  }
  for (size_t i = 0; i < count; ++i) {
    const DatabaseEntry& e = db.entries[i];
    const size_t at = DatabaseHeaderBytes + i * entry_bytes;
    if (db.resource()) {
      Put32(file, at, e.type);
      Put16(file, at + 4, e.id);
      Put32(file, at + 6, uint32_t(file.size()));
    } else {
      Put32(file, at, uint32_t(file.size()));
      // Attribute byte 0x40 with unique ID 0x123 is stored as 0x40000123; the mask keeps larger
      // IDs out of the attribute byte.
      Put32(file, at + 4, (uint32_t(e.attributes) << 24) | (e.unique_id & 0xFFFFFF));
    }
    file.insert(file.end(), e.data.begin(), e.data.end());
  }
  return file;
}

bool ParseDatabaseFile(const std::vector<uint8_t>& file, DatabaseContents* db,
                       std::string* reason) {
  // Must come first: the reads below index the file without checks of their own. On this failure
  // *db is left unchanged.
  if (const char* damage = CheckDatabaseImage(file)) {
    *reason = damage;
    return false;
  }
  *db = DatabaseContents{};
  db->name = DatabaseImageName(file);
  db->attributes = uint16_t(Get16(file, 32));
  db->version = uint16_t(Get16(file, 34));
  db->creation_date = Get32(file, 36);
  db->modification_date = Get32(file, 40);
  db->backup_date = Get32(file, 44);
  db->modification_number = Get32(file, 48);
  db->type = Get32(file, 60);
  db->creator = Get32(file, 64);
  db->unique_id_seed = Get32(file, 68);
  const bool resources = db->resource();
  const size_t entry_bytes = resources ? ResourceEntryBytes : RecordEntryBytes;
  const size_t count = Get16(file, 76);
  auto offset_of = [&](size_t i) {
    return Get32(file, DatabaseHeaderBytes + i * entry_bytes + (resources ? 6 : 0));
  };
  const uint32_t first_data = count ? offset_of(0) : uint32_t(file.size());
  const uint32_t app_info = Get32(file, 52), sort_info = Get32(file, 56);
  // With app_info 96, sort_info 120 and first data 200, the blocks take 24 and 80 bytes. Without a
  // sort block the application block runs up to the first data; without entries the file's end
  // takes that place.
  const uint32_t app_info_end = sort_info ? sort_info : first_data;
  if ((app_info && app_info > app_info_end) || (sort_info && sort_info > first_data)) {
    *reason = "its information blocks overlap its data";
    return false;
  }
  if (app_info) db->app_info.assign(file.begin() + app_info, file.begin() + app_info_end);
  if (sort_info) db->sort_info.assign(file.begin() + sort_info, file.begin() + first_data);
  for (size_t i = 0; i < count; ++i) {
    DatabaseEntry e;
    const size_t at = DatabaseHeaderBytes + i * entry_bytes;
    if (resources) {
      e.type = Get32(file, at);
      e.id = uint16_t(Get16(file, at + 4));
    } else {
      e.attributes = file[at + 4];
      e.unique_id = Get32(file, at + 4) & 0xFFFFFF;
    }
    // Offsets 96 and 100 in a 110-byte file give 4 and 10 bytes; equal offsets give an empty
    // entry.
    const uint32_t end = i + 1 < count ? offset_of(i + 1) : uint32_t(file.size());
    e.data.assign(file.begin() + offset_of(i), file.begin() + end);
    db->entries.push_back(std::move(e));
  }
  return true;
}

std::string DatabaseFileName(const std::string& database_name, const char* suffix) {
  std::string name;
  bool usable = false;  // a character of the database name itself, not a dot or space
  // Unsigned, so bytes above 0x7F compare as large values and become '_'.
  for (unsigned char c : database_name) {
    const bool unfit = c < 0x20 || c >= 0x7F ||
                       std::string_view("/\\:*?\"<>|").find(char(c)) != std::string_view::npos;
    name += unfit ? '_' : char(c);
    if (!unfit && c != '.' && c != ' ') usable = true;
  }
  // A name of dots alone gives npos here, which erases everything.
  name.erase(0, name.find_first_not_of('.'));
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (!usable || name.empty()) name = "database";
  return name + suffix;
}

std::string UniqueFilePath(const std::string& folder, const std::string& file) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::string path = base + file;
  if (!Exists(path)) return path;
  // Splits at the last dot, so "a.b.pdb" becomes "a.b (2).pdb".
  const size_t dot = file.rfind('.');
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string suffix = dot == std::string::npos ? "" : file.substr(dot);
  for (int n = 2;; ++n) {
    path = base + stem + " (" + std::to_string(n) + ")" + suffix;
    if (!Exists(path)) return path;
  }
}
