// Whole-file writes with the flushes off, as a monkey batch's runs write their scratch
// files: still whole and renamed over, nothing left beside; and the folder flush that the
// batch gives the files it keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hardware/whole_file.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

TEST(WholeFile, ScratchWritesAreWholeAndAFolderOfThemCanBeFlushedLater) {
  TempDirectory dir;
  fs::create_directory("run");
  SetWholeFileFlush(false);
  const WholeFileResult first = WriteWholeFile("run/outcome.json", "first", 5);
  const WholeFileResult second = WriteWholeFile("run/outcome.json", "second!", 7);
  const WholeFileResult kept = WriteWholeFile("run/outcome.json", "x", 1, 0644, false);
  SetWholeFileFlush(true);
  EXPECT_TRUE(first.ok) << first.message;
  EXPECT_TRUE(second.ok) << second.message;
  EXPECT_FALSE(kept.ok) << "an existing file is replaced only when asked";
  EXPECT_EQ(kept.error, EEXIST);
  const std::vector<uint8_t> content = ReadFile("run/outcome.json");
  EXPECT_EQ(std::string(content.begin(), content.end()), "second!");
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator("run")) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "a new file was left beside";

  std::string error;
  EXPECT_TRUE(FlushFolder("run", &error)) << error;
  EXPECT_FALSE(FlushFolder("missing", &error));
  EXPECT_NE(error.find("cannot list missing"), std::string::npos) << error;
}
