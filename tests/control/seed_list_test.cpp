// The seeds of a monkey batch as the command line writes them, and the parts of them the
// machines of a sharded batch take.
#include "control/seed_list.h"

#include <gtest/gtest.h>

#include <numeric>

// Pins down how seed text is parsed, split into shards and written back. Tables give the accepted
// texts with their seeds and the refused ones with their exact messages. The shard tests join the
// parts again to prove that nothing is lost or doubled, and the last test sends formatted text
// back through the parser.
TEST(SeedList, RangesAndListsGiveTheirSeedsInOrder) {
  struct Case {
    const char* text;
    std::vector<uint64_t> seeds;
  };
  // Ranges include both ends, blanks around an item are ignored, and the written order is kept,
  // not sorted: "30-32 , 3" ends with 3. The largest 64-bit value is still a valid seed.
  const Case cases[] = {
      {"7", {7}},
      {"1-5", {1, 2, 3, 4, 5}},
      {"7,19,23", {7, 19, 23}},
      {" 30-32 , 3", {30, 31, 32, 3}},
      {"0-0", {0}},
      {"18446744073709551615", {18446744073709551615ull}},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> seeds;
    std::string error;
    EXPECT_TRUE(ParseSeedList(c.text, &seeds, &error)) << c.text << ": " << error;
    EXPECT_EQ(seeds, c.seeds) << c.text;
  }
}

TEST(SeedList, BadTextIsRefusedWithItsReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Messages quote only the faulty item, which is empty for "1,,2". The last range holds 2^64
  // seeds, a count that wraps to 0 in 64 bits, so the limit cannot rest on a plain last - first +
  // 1.
  const Case cases[] = {
      {"", "no seeds given"},
      {"1-", "'1-' is not a seed or a range of seeds (such as 7 or 1-5000)"},
      {"a-b", "'a-b' is not a seed or a range of seeds (such as 7 or 1-5000)"},
      {"1,,2", "'' is not a seed or a range of seeds (such as 7 or 1-5000)"},
      {"-3", "'-3' is not a seed or a range of seeds (such as 7 or 1-5000)"},
      {"1.5", "'1.5' is not a seed or a range of seeds (such as 7 or 1-5000)"},
      {"99999999999999999999", "'99999999999999999999' is not a seed or a range of seeds (such as 7 or 1-5000)"},
      {"9-3", "the range '9-3' runs backwards"},
      {"1-5,3", "the seed 3 is named twice"},
      {"0-18446744073709551615", "more than 10000000 seeds"},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> seeds;
    std::string error;
    EXPECT_FALSE(ParseSeedList(c.text, &seeds, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(SeedList, ShardsAreNearlyEqualPartsThatMakeTheWhole) {
  std::vector<uint64_t> seeds(10);
  std::iota(seeds.begin(), seeds.end(), 1);
  for (uint32_t parts : {1u, 3u, 4u, 10u, 13u}) {
    std::vector<uint64_t> joined;
    for (uint32_t i = 0; i < parts; ++i) {
      std::vector<uint64_t> part = ShardOfSeeds(seeds, i, parts);
      // Sizes differ by at most one: 10 seeds in 4 parts give 2 or 3 each, and in 13 parts 0 or 1,
      // so empty shards are allowed.
      EXPECT_LE(part.size(), (seeds.size() + parts - 1) / parts) << i << "/" << parts;
      EXPECT_GE(part.size(), seeds.size() / parts) << i << "/" << parts;
      joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, seeds) << parts << " parts";
  }
}

TEST(SeedList, ShardTextIsPartOfParts) {
  // Starting at 9 shows that the parser really stored the 0 and the 1.
  uint32_t index = 9, count = 9;
  std::string error;
  EXPECT_TRUE(ParseShard("0/1", &index, &count, &error));
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(ParseShard("3/4", &index, &count, &error));
  EXPECT_EQ(index, 3u);
  // The index counts from 0, so 3/4 is the last of four shards and 4/4 is out of range.
  for (const char* bad : {"4/4", "1/0", "1", "/2", "1/", "a/b", "-1/2", "1/99999999999"}) {
    EXPECT_FALSE(ParseShard(bad, &index, &count, &error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

TEST(SeedList, SeedsAreWrittenBackAsRanges) {
  EXPECT_EQ(FormatSeedList({5, 1, 2, 3, 7, 9, 10}), "1-3,5,7,9-10");
  EXPECT_EQ(FormatSeedList({}), "");
  std::vector<uint64_t> back;
  std::string error;
  ASSERT_TRUE(ParseSeedList(FormatSeedList({4, 8, 6, 5}), &back, &error));
  // Formatting sorts, so the round trip keeps the set but not the order: 4, 8, 6, 5 comes back
  // ascending.
  EXPECT_EQ(back, (std::vector<uint64_t>{4, 5, 6, 8}));
}
