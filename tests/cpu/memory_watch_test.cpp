// Data watchpoints as the CPU sees them: an instruction's read or write inside a watched
// range is reported at the boundary after it, with the first watched byte it touched;
// instruction fetches and the host's own accesses are not; and the direct data spans keep
// off the watched bytes, whichever side of them the span lies, only while a watch is set.
#include <vector>

#include "cpu_fixture.h"
#include "hardware/memory_watch.h"

namespace cputest {
namespace {

constexpr uint32_t Watched = 0x10030010;  // in a bank of its own, above the code

std::vector<WatchHit> hits;
std::vector<uint32_t> pcs_at_hit;

void Note(const WatchHit& hit) {
  hits.push_back(hit);
  pcs_at_hit.push_back(GetPc());
}

class MemoryWatchTest : public CpuTest {
 protected:
  void SetUp() override {
    CpuTest::SetUp();
    hits.clear();
    pcs_at_hit.clear();
    SetWatchHitHandler(WatchByScript, Note);
    // move.w d0,(a0); move.l (a1),d1; nop
    Load({0x3080, 0x2211, 0x4E71});
    StartAt(CodeBase);
    RegisterSnapshot r{};
    GetCpuRegisters(&r);
    r.d[0] = 0xBEEF;
    r.a[0] = Watched;
    r.a[1] = Watched - 2;
    SetCpuRegisters(&r);
  }
  void TearDown() override {
    ClearMemoryWatches(WatchByScript);
    SetWatchHitHandler(WatchByScript, nullptr);
    CpuTest::TearDown();
  }
};

TEST_F(MemoryWatchTest, AccessesInsideTheRangeAreReportedAfterTheirInstruction) {
  struct Case {
    const char* what;
    MemoryWatch watch;
    std::vector<uint32_t> addresses;  // of the hits, in order
    std::vector<bool> writes;
  };
  const Case cases[] = {
      {"a write watch sees the word store", {Watched, 2, WatchWrites, WatchByScript}, {Watched}, {true}},
      {"a read watch sees the long load that ends in it",
       {Watched, 1, WatchReads, WatchByScript}, {Watched}, {false}},
      {"an access watch sees both", {Watched - 2, 8, WatchAccesses, WatchByScript},
       {Watched, Watched - 2}, {true, false}},
      {"a range just past the store sees nothing of it", {Watched + 2, 4, WatchWrites, WatchByScript}, {}, {}},
      {"a read watch over the code sees no fetch", {CodeBase, 6, WatchReads, WatchByScript}, {}, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_TRUE(AddMemoryWatch(c.watch)) << c.what;
    Step(3);
    std::vector<uint32_t> addresses;
    std::vector<bool> writes;
    for (const WatchHit& h : hits) {
      addresses.push_back(h.address);
      writes.push_back(h.write);
    }
    EXPECT_EQ(addresses, c.addresses) << c.what;
    EXPECT_EQ(writes, c.writes) << c.what;
    // Each hit is told once its instruction is over: the PC is on the next one.
    for (size_t i = 0; i < pcs_at_hit.size(); ++i)
      EXPECT_EQ(pcs_at_hit[i], CodeBase + 2 * (c.writes[i] ? 1 : 2)) << c.what;
    EXPECT_EQ(DeviceGetWord(Watched), 0xBEEFu) << c.what;  // the store itself was made
    TearDown();
  }
}

TEST_F(MemoryWatchTest, HostAccessIsNotWatchedAndTheSpansComeBack) {
  const DirectSpans open = Direct;
  ASSERT_TRUE(AddMemoryWatch({Watched, 4, WatchAccesses, WatchByScript}));
  // The larger free stretch lies below the range; code fetches keep the whole block.
  EXPECT_EQ(Direct.ram_start, RamBase);
  EXPECT_EQ(Direct.ram_bytes, Watched - RamBase);
  EXPECT_EQ(Direct.ram_block_bytes, open.ram_block_bytes);
  DevicePutWord(Watched, 0x1234);
  EXPECT_EQ(DeviceGetWord(Watched), 0x1234u);
  EXPECT_TRUE(hits.empty());
  ASSERT_TRUE(RemoveMemoryWatch({Watched, 4, WatchAccesses, WatchByScript}));
  EXPECT_EQ(Direct.ram_start, open.ram_start);
  EXPECT_EQ(Direct.ram_bytes, open.ram_bytes);
  EXPECT_EQ(Direct.ram_long_bytes, open.ram_long_bytes);
  EXPECT_FALSE(AnyMemoryWatch);
}

// The span keeps to the larger free side of the watched bytes: accesses that touch them
// from either side are seen, and those next to them are not.
TEST_F(MemoryWatchTest, AccessesAtTheEdgesAreSeenWhicheverSideTheSpanLies) {
  constexpr uint16_t StoreLong = 0x2080, StoreWord = 0x3080, StoreByte = 0x1080;  // to (a0)
  struct Case {
    const char* what;
    uint32_t watched;  // 4 bytes
    uint16_t store;
    int32_t offset;  // of a0 from the watched range
    bool seen;
  };
  const Case cases[] = {
      {"span below: a long ending in the range", Watched, StoreLong, -2, true},
      {"span below: a long ending just before it", Watched, StoreLong, -4, false},
      {"span below: a word just past it", Watched, StoreWord, 4, false},
      {"span below: the last byte", Watched, StoreByte, 3, true},
      {"span above: a long from its last word", 0x10000100, StoreLong, 2, true},
      {"span above: a word just past it", 0x10000100, StoreWord, 4, false},
      {"span above: a byte just before it", 0x10000100, StoreByte, -1, false},
      {"span above: the first byte", 0x10000100, StoreByte, 0, true},
  };
  for (const Case& c : cases) {
    SetUp();
    Load({c.store, 0x4E71});
    StartAt(CodeBase);
    RegisterSnapshot r{};
    GetCpuRegisters(&r);
    r.a[0] = c.watched + c.offset;
    SetCpuRegisters(&r);
    ASSERT_TRUE(AddMemoryWatch({c.watched, 4, WatchWrites, WatchByScript})) << c.what;
    EXPECT_TRUE(Direct.ram_start >= c.watched + 4 || Direct.ram_start + Direct.ram_bytes <= c.watched)
        << c.what;
    Step(1);
    EXPECT_EQ(!hits.empty(), c.seen) << c.what;
    TearDown();
  }
}

TEST_F(MemoryWatchTest, RangesThatCannotBeWatchedAreRefused) {
  const MemoryWatch bad[] = {
      {Watched, 0, WatchWrites, WatchByScript},
      {Watched, MaxWatchLength + 1, WatchWrites, WatchByScript},
      {0xFFFFFFF0, 0x20, WatchWrites, WatchByScript},
  };
  for (const MemoryWatch& w : bad) EXPECT_FALSE(AddMemoryWatch(w)) << w.address << " " << w.length;
  EXPECT_FALSE(AnyMemoryWatch);
  // The largest range is fine, at the top of the map too.
  EXPECT_TRUE(AddMemoryWatch({0xFFFF0000, MaxWatchLength, WatchReads, WatchByScript}));
}

}  // namespace
}  // namespace cputest
