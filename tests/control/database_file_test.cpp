// The Palm database file as the host writes it, the desktop names it gets, and the text
// conversion for typing into the device.
#include <gtest/gtest.h>

#include <filesystem>

#include "control/application_image.h"
#include "control/database_file.h"
#include "control/text_typing.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

DatabaseContents Records() {
  DatabaseContents db;
  db.name = "Memo DB";
  db.attributes = 0x0008;
  db.version = 2;
  db.creation_date = 0xB1234567;
  db.modification_date = 0xB2345678;
  db.backup_date = 0xB0000001;
  db.modification_number = 77;
  db.type = 0x44415441;
  db.creator = 0x6D656D6F;
  db.unique_id_seed = 0x300001;
  db.app_info = {1, 2, 3};
  db.sort_info = {4};
  DatabaseEntry a, b;
  a.attributes = 0x45;
  a.unique_id = 0x300000;
  a.data = {'h', 'i', 0};
  b.attributes = 0x80;  // deleted, no data
  b.unique_id = 7;
  db.entries = {a, b};
  return db;
}

TEST(DatabaseFile, RecordDatabaseLayout) {
  const std::vector<uint8_t> f = BuildDatabaseFile(Records());
  // Header, two 8-byte entries, two placeholder bytes, app info, sort info, data.
  ASSERT_EQ(f.size(), 78u + 16 + 2 + 3 + 1 + 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data())), "Memo DB");
  EXPECT_EQ(f[32], 0x00);
  EXPECT_EQ(f[33], 0x08);
  EXPECT_EQ((std::vector<uint8_t>(f.begin() + 36, f.begin() + 40)),
            (std::vector<uint8_t>{0xB1, 0x23, 0x45, 0x67}));
  EXPECT_EQ(f[55], 96);  // app info right after the placeholder bytes
  EXPECT_EQ(f[59], 99);  // sort info after it
  EXPECT_EQ(f[77], 2);   // entries
  // First record: offset 100, attributes 0x45, unique ID 0x300000.
  EXPECT_EQ((std::vector<uint8_t>(f.begin() + 78, f.begin() + 86)),
            (std::vector<uint8_t>{0, 0, 0, 100, 0x45, 0x30, 0x00, 0x00}));
  // The deleted record's data is empty: its offset is the end of the file.
  EXPECT_EQ(f[89], 103);
  EXPECT_EQ(CheckDatabaseImage(f), nullptr);
}

TEST(DatabaseFile, ResourceAndRecordDatabasesReadBackAsWritten) {
  DatabaseContents resources;
  resources.name = "Hello";
  resources.attributes = DatabaseAttributeResource;
  DatabaseEntry code, empty;
  code.type = 0x636F6465;
  code.id = 1;
  code.data = {0x4E, 0x75};
  empty.type = 0x74535452;
  empty.id = 1000;
  resources.entries = {code, empty};
  for (const DatabaseContents& db : {Records(), resources}) {
    SCOPED_TRACE(db.name);
    DatabaseContents back;
    std::string reason;
    ASSERT_TRUE(ParseDatabaseFile(BuildDatabaseFile(db), &back, &reason)) << reason;
    EXPECT_EQ(back, db);
  }
  EXPECT_STREQ(FileSuffixFor(resources), ".prc");
  EXPECT_STREQ(FileSuffixFor(Records()), ".pdb");
}

TEST(DatabaseFile, NamesFitForFiles) {
  const struct {
    std::string database;
    std::string file;
  } cases[] = {
      {"Memo DB", "Memo DB.pdb"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.pdb"},
      {"..hidden", "hidden.pdb"},
      {"trailing. ", "trailing.pdb"},
      {"tab\there", "tab_here.pdb"},
      {"Caf\xE9", "Caf_.pdb"},  // Latin-1 from the device
      {"/:*?", "database.pdb"},
      {"...", "database.pdb"},
      {"", "database.pdb"},
  };
  for (const auto& c : cases) EXPECT_EQ(DatabaseFileName(c.database, ".pdb"), c.file) << c.database;
}

TEST(DatabaseFile, UniquePathsNeverNameAnExistingFile) {
  TempDirectory dir;
  EXPECT_EQ(UniqueFilePath(".", "a.pdb"), "./a.pdb");
  WriteFile("a.pdb", {1});
  EXPECT_EQ(UniqueFilePath(".", "a.pdb"), "./a (2).pdb");
  WriteFile("a (2).pdb", {1});
  EXPECT_EQ(UniqueFilePath("./", "a.pdb"), "./a (3).pdb");
}

TEST(TextTyping, Utf8BecomesLatin1) {
  const struct {
    std::string utf8;
    std::string device;
    int replaced;
  } cases[] = {
      {"plain", "plain", 0},
      {"Caf\xC3\xA9 \xC3\x9C" "ber", "Caf\xE9 \xDC" "ber", 0},
      {"snow \xE2\x98\x83!", "snow ?!", 1},
      {"\xF0\x9F\x98\x80", "?", 1},                  // outside the basic plane: one character
      {"a\r\nb\rc\nd", "a\nb\nc\nd", 0},            // every line break is a line feed
      {"line\xE2\x80\xA8next", "line\nnext", 0},   // the line separator
      {"bad \xC3 byte", "bad ? byte", 1},            // a cut sequence
      {"\xC0\xAF", "??", 2},                          // an overlong form is not a '/'
      {"\xED\xA0\x80", "???", 3},                     // a UTF-16 surrogate
  };
  for (const auto& c : cases) {
    const DeviceText t = ToDeviceText(c.utf8);
    EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.end()), c.device) << c.utf8;
    EXPECT_EQ(t.replaced, c.replaced) << c.utf8;
  }
  EXPECT_EQ(TypingDoneMessage(ToDeviceText("ab")), "Typed 2 characters.");
  EXPECT_EQ(TypingDoneMessage(ToDeviceText("a\xE2\x98\x83")),
            "Typed 2 characters. 1 character has no equivalent on the device and was sent as \"?\".");
}

}  // namespace
