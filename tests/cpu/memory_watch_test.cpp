// Data watchpoints as the CPU sees them: an instruction's read or write inside a watched
// range is reported at the boundary after it, with the first watched byte it touched;
// instruction fetches and the host's own accesses are not; and the direct spans stop short
// of the watched banks only while a watch is set.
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
  EXPECT_EQ(Direct.ram_bytes, (Watched - RamBase) & ~0xFFFFu);
  DevicePutWord(Watched, 0x1234);
  EXPECT_EQ(DeviceGetWord(Watched), 0x1234u);
  EXPECT_TRUE(hits.empty());
  ASSERT_TRUE(RemoveMemoryWatch({Watched, 4, WatchAccesses, WatchByScript}));
  EXPECT_EQ(Direct.ram_bytes, open.ram_bytes);
  EXPECT_EQ(Direct.ram_long_bytes, open.ram_long_bytes);
  EXPECT_FALSE(AnyMemoryWatch);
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
