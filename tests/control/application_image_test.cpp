// The application file on the host side: reading it, checking it and wrapping it in the
// image block the device sees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control/application_image.h"
#include "prc_fixture.h"
#include "temp_dir.h"

namespace {

// Pins down the block layout: a big-endian 16-bit block size, the byte 0xF0, the spare count, two
// zero bytes, then the file from offset 6. An odd file gets one zero byte behind it, so that the
// block size is even.
TEST(ImageBlock, HeaderSizeSpareByteAndContents) {
  struct Case {
    size_t file_bytes;
    uint32_t block_bytes;
    uint8_t spare;
  };
  // The block size is 6 plus the file size, rounded up to even: 5 bytes give 6 + 5 + 1 = 12 with
  // one spare, 6 bytes give 12 with none.
  const Case cases[] = {
      {0, 6, 0}, {1, 8, 1}, {5, 12, 1}, {6, 12, 0}, {300, 306, 0}, {301, 308, 1},
      {65527, 65534, 1}, {65528, 65534, 0},  // the largest block the 16-bit field holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_bytes);
    std::vector<uint8_t> file(c.file_bytes);
    // Steps of 7 run through all 256 byte values before repeating, so a copy shifted by a few
    // bytes does not compare equal.
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(0x80 + i * 7);
    std::vector<uint8_t> block = BuildImageBlock(file);
    // An assertion, because the checks below index into the block by this size.
    ASSERT_EQ(block.size(), c.block_bytes);
    EXPECT_EQ(block[0], uint8_t(c.block_bytes >> 8));
    EXPECT_EQ(block[1], uint8_t(c.block_bytes));
    EXPECT_EQ(block[2], 0xF0);
    EXPECT_EQ(block[3], c.spare);
    EXPECT_EQ(block[4], 0);
    EXPECT_EQ(block[5], 0);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), block.begin() + 6));
    if (c.spare) {
      EXPECT_EQ(block.back(), 0);
    }
  }
}

// 65534, the largest even 16-bit number, less the 6 header bytes.
TEST(ImageBlock, LargestFileFitsTheSixteenBitSize) {
  EXPECT_EQ(MaxApplicationFileBytes(), 65528u);
}

TEST(DatabaseImage, SoundImagesPass) {
  EXPECT_EQ(CheckDatabaseImage(MakeApp("Hello")), nullptr);
  EXPECT_EQ(CheckDatabaseImage(MakePrc("Empty", {})), nullptr);
  // A name using the whole field but its last byte, and a resource of no bytes at the end.
  EXPECT_EQ(CheckDatabaseImage(MakePrc(std::string(31, 'N'), {{1, 1, {1, 2}}, {2, 2, {}}})),
            nullptr);
  // A record database: 8-byte entries.
  std::vector<uint8_t> records = MakePrc("Records", {});
  records[33] = 0;  // not a resource database
  // The entry count is the big-endian word at 76, so its low byte makes this one entry.
  records[77] = 1;
  // 78 header bytes, one 8-byte entry, a gap of 2 and 4 data bytes make 92; the entry's offset
  // points at the data, at 88.
  records.resize(78 + 8 + 2 + 4, 0);
  PutBig(records, 78, 78 + 8 + 2, 4);
  EXPECT_EQ(CheckDatabaseImage(records), nullptr);
}

// Most cases copy one sound image and spoil a single field, so that the reason returned can come
// from that field alone.
TEST(DatabaseImage, DamagedImagesAreRefusedWithTheirReason) {
  const std::vector<uint8_t> good = MakePrc("Hello", {{1, 1, {1, 2, 3, 4}}, {2, 2, {5, 6}}});
  // A resource entry is 10 bytes with its data offset in the last 4, which puts the two offsets at
  // 84 and 94.
  const size_t first_offset = 78 + 6, second_offset = 78 + 10 + 6;
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    const char* reason;
  };
  std::vector<Case> cases;
  // One byte short of the 78-byte header.
  cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 77),
                   "it ends inside its database header"});
  cases.push_back({"empty file", {}, "it ends inside its database header"});
  {
    std::vector<uint8_t> b = good;
    // Fills the whole 32-byte name field, leaving no place for the terminator.
    std::fill(b.begin(), b.begin() + 32, 'A');
    cases.push_back({"name without zero byte", b, "its name has no terminating zero byte"});
  }
  {
    std::vector<uint8_t> b = good;
    b[0] = 0;
    cases.push_back({"empty name", b, "its name is empty"});
  }
  {
    std::vector<uint8_t> b = good;
    // 65535 entries of 10 bytes each need far more than the file holds.
    PutBig(b, 76, 0xFFFF, 2);
    cases.push_back({"list past the end", b, "its resource list runs past the end of the file"});
  }
  {
    std::vector<uint8_t> b = good;
    // An empty resource at the very end is accepted above, so the offset has to go one byte beyond
    // the file size.
    PutBig(b, second_offset, uint32_t(b.size() + 1), 4);
    cases.push_back({"offset past the end", b, "a resource lies outside the file"});
  }
  {
    std::vector<uint8_t> b = good;
    // A 32-bit sum of this offset and a length can wrap to a small number: 0xFFFFFFF0 + 0x20 is
    // 0x10, which looks as if it were inside the file.
    PutBig(b, first_offset, 0xFFFFFFF0u, 4);
    cases.push_back({"offset that wraps", b, "a resource lies outside the file"});
  }
  {
    std::vector<uint8_t> b = good;
    // Offset 10 is inside the file but also inside the 78-byte header, so a check against the file
    // size alone would accept it.
    PutBig(b, first_offset, 10, 4);
    cases.push_back({"offset into the header", b, "a resource lies outside the file"});
  }
  {
    std::vector<uint8_t> b = good;
    uint32_t first = (b[first_offset] << 24) | (b[first_offset + 1] << 16) |
                     (b[first_offset + 2] << 8) | b[first_offset + 3];
    // One below the first offset is the smallest change that breaks the ascending order.
    PutBig(b, second_offset, first - 1, 4);
    cases.push_back({"offsets out of order", b, "its resources are not in ascending order"});
  }
  {
    std::vector<uint8_t> b = good;
    PutBig(b, 52, uint32_t(b.size() + 100), 4);
    cases.push_back({"application information past the end", b,
                     "its application information lies outside the file"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* reason = CheckDatabaseImage(c.image);
    // Null is the answer for a sound image, so here it means the damage went unnoticed.
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, c.reason);
  }
}

// The name ends at the first zero byte, after 32 bytes, or where the input ends: 40 X's give 32,
// and a two-byte input gives both of its bytes.
TEST(DatabaseImage, NameStopsAtItsZeroByteOrTheField) {
  EXPECT_EQ(DatabaseImageName(MakeApp("Hello")), "Hello");
  std::vector<uint8_t> unterminated(40, 'X');
  EXPECT_EQ(DatabaseImageName(unterminated), std::string(32, 'X'));
  EXPECT_EQ(DatabaseImageName({'A', 'b'}), "Ab");
}

TEST(ApplicationFile, ReadsTheWholeFile) {
  TempDirectory dir;
  std::vector<uint8_t> app = MakeApp("Hello", 333);
  WriteFile("hello.prc", app);
  std::vector<uint8_t> bytes;
  std::string reason;
  ASSERT_TRUE(ReadApplicationFile("hello.prc", &bytes, &reason)) << reason;
  EXPECT_EQ(bytes, app);
}

TEST(ApplicationFile, UnreadableFilesGiveTheReason) {
  TempDirectory dir;
  std::filesystem::create_directory("folder.prc");
  // The sizes straddle the limits: 65528 bytes just fit an image block, 65529 do not, and 0x100001
  // is one byte over 1 MB.
  WriteFile("largest.prc", std::vector<uint8_t>(65528, 1));
  WriteFile("beyond-block.prc", std::vector<uint8_t>(65529, 1));
  WriteFile("beyond-window.prc", std::vector<uint8_t>(0x100001, 1));
  WriteFile("beyond-memory.prc", {});
  std::filesystem::resize_file("beyond-memory.prc", MaxDatabaseFileBytes + 1);  // sparse
  std::vector<uint8_t> bytes;
  std::string reason;

  EXPECT_FALSE(ReadApplicationFile("missing.prc", &bytes, &reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(ReadApplicationFile("folder.prc", &bytes, &reason));
  EXPECT_EQ(reason, "it is a folder, not a file");
  EXPECT_FALSE(ReadApplicationFile("/dev/null", &bytes, &reason));
  EXPECT_EQ(reason, "it is not a regular file");

  // Files beyond the image block are read whole too (they are installed record by record).
  for (auto [name, size] : {std::pair{"largest.prc", 65528u}, std::pair{"beyond-block.prc", 65529u},
                            std::pair{"beyond-window.prc", 0x100001u}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadApplicationFile(name, &bytes, &reason)) << reason;
    EXPECT_EQ(bytes.size(), size);
  }
  EXPECT_FALSE(ReadApplicationFile("beyond-memory.prc", &bytes, &reason));
  EXPECT_EQ(reason, "it is too large to install (16777217 bytes; no device has more than 16 MB of memory)");
  // The reads before left 0x100001 bytes in the vector, so this shows that a refused file empties
  // it.
  EXPECT_TRUE(bytes.empty());

  if (::geteuid() != 0) {  // the superuser reads everything
    WriteFile("locked.prc", MakeApp("Locked"));
    ::chmod("locked.prc", 0);
    EXPECT_FALSE(ReadApplicationFile("locked.prc", &bytes, &reason));
    EXPECT_EQ(reason, "Permission denied");
  }
}

}  // namespace
