// The standard Palm database file (.prc for resource databases, .pdb for record databases)
// as the host writes and reads it, and the file names it gets on the desktop.
//
// Layout, big-endian throughout: the 78-byte header (name, attributes, version, creation,
// modification and backup dates, modification number, application-information and
// sort-information offsets, type, creator, unique-ID seed, next list id, entry count), the
// resource list (type, id, offset: 10 bytes each) or the record list (offset, attribute
// byte, 3-byte unique ID: 8 bytes each), two placeholder bytes, the application-information
// and sort-information blocks, then the data of each entry in list order.
//
// Operations: BuildDatabaseFile, ParseDatabaseFile, DatabaseFileName, FileSuffixFor,
// UniqueFilePath.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t DatabaseAttributeResource = 0x0001;

struct DatabaseEntry {
  // Resources: type and id. Records: the attribute byte and the 24-bit unique ID.
  uint32_t type = 0;
  uint16_t id = 0;
  uint8_t attributes = 0;
  uint32_t unique_id = 0;
  std::vector<uint8_t> data;
  bool operator==(const DatabaseEntry&) const = default;
};

struct DatabaseContents {
  std::string name;  // at most 31 characters
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t creation_date = 0;  // seconds since 1904-01-01
  uint32_t modification_date = 0;
  uint32_t backup_date = 0;
  uint32_t modification_number = 0;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint32_t unique_id_seed = 0;
  std::vector<uint8_t> app_info;  // empty: none
  std::vector<uint8_t> sort_info;
  std::vector<DatabaseEntry> entries;
  bool resource() const { return attributes & DatabaseAttributeResource; }
  bool operator==(const DatabaseContents&) const = default;
};

std::vector<uint8_t> BuildDatabaseFile(const DatabaseContents& db);

// Takes a file apart; false with the reason in words when it is not a sound database file.
bool ParseDatabaseFile(const std::vector<uint8_t>& file, DatabaseContents* db,
                       std::string* reason);

// ".prc" for a resource database, ".pdb" for a record database.
const char* FileSuffixFor(const DatabaseContents& db);
const char* FileSuffixFor(uint16_t attributes);

// A desktop file name for a database name: characters unfit for a file name on common
// systems (control characters, / \ : * ? " < > |, and anything outside printable ASCII)
// become '_', leading dots and trailing dots and spaces are dropped; a name with nothing
// usable left is "database". The suffix is added.
std::string DatabaseFileName(const std::string& database_name, const char* suffix);

// `folder`/`file` when no such file exists, else the first of "name (2).pdb", "name (3).pdb"
// ... that does not.
std::string UniqueFilePath(const std::string& folder, const std::string& file);
