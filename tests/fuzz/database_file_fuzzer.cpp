// libFuzzer target: any bytes as a .prc or .pdb file, taken the two ways the program takes
// such a file: checked and wrapped into the image block the device installs from (the
// install of --install and the window), and taken apart into a database's contents. What is
// taken apart must be built into a file that is taken apart into the same contents.
//
// Run with TANDEMO_FUZZ_SEEDS=FOLDER, the target writes there a record database (.pdb) built
// by the program's database file writer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "control/application_image.h"
#include "control/database_file.h"
#include "fuzz_support.h"

namespace {

uint32_t Code(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
         uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

void WriteRecordDatabaseSeed() {
  DatabaseContents db;
  db.name = "MemoDB";
  db.version = 1;
  db.creation_date = 0xB5A0C2E0;
  db.modification_date = 0xB5A0C2F0;
  db.modification_number = 3;
  db.type = Code("DATA");
  db.creator = Code("memo");
  db.unique_id_seed = 0x00500000;
  db.app_info = {0x00, 0x0C, 'U', 'n', 'f', 'i', 'l', 'e', 'd', 0};
  const char* memos[] = {"Shopping\nmilk", "Call Ann", ""};
  uint32_t id = 0x00500001;
  for (const char* memo : memos) {
    DatabaseEntry e;
    e.attributes = 0x40;
    e.unique_id = id++;
    e.data.assign(memo, memo + std::strlen(memo) + 1);
    db.entries.push_back(e);
  }
  WriteSeed("MemoDB.pdb", BuildDatabaseFile(db));
  SeedsWritten();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (SeedFolder()) WriteRecordDatabaseSeed();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);

  if (CheckDatabaseImage(file) == nullptr) {
    FUZZ_CHECK(DatabaseImageName(file).size() < DatabaseNameBytes);
    if (file.size() <= MaxApplicationFileBytes()) {
      std::vector<uint8_t> block = BuildImageBlock(file);
      FUZZ_CHECK(block.size() % 2 == 0 && block.size() <= ImageBlockMaxBytes);
      FUZZ_CHECK(block.size() >= ImageBlockFileOffset + file.size());
      FUZZ_CHECK(file.empty() ||
                 std::memcmp(block.data() + ImageBlockFileOffset, file.data(), file.size()) == 0);
    }
  }

  DatabaseContents db;
  std::string reason;
  if (!ParseDatabaseFile(file, &db, &reason)) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  DatabaseContents again;
  FUZZ_CHECK(ParseDatabaseFile(BuildDatabaseFile(db), &again, &reason));
  FUZZ_CHECK(again == db);
  const std::string name = DatabaseFileName(db.name, FileSuffixFor(db));
  FUZZ_CHECK(!name.empty() && name.find('/') == std::string::npos && name[0] != '.');
  return 0;
}
