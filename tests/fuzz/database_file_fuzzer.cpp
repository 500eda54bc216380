// libFuzzer target: any bytes as a .prc or .pdb file, taken the two ways the program takes
// such a file: checked and wrapped into the image block the device installs from (the
// install of --install and the window), and taken apart into a database's contents. What is
// taken apart must be built into a file that is taken apart into the same contents.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "control/application_image.h"
#include "control/database_file.h"
#include "fuzz_support.h"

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
