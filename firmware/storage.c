/* The storage heap: a chain of chunks from the heap start, ended by a zero size word. */
#include "storage.h"

#define HeapStart (Store->heapStart)
#define MasterPointers (Store->masterPointers)
#define MoreTables (Store->moreMasterPointers)
/* This counts 256 + 63 * 1024 = 64768 slots. The highest index + 1 still fits the 16-bit hOffset
   of a chunk; one more table would give 65792 and overflow it. */
#define ALL_MASTER_POINTERS \
  (MASTER_POINTER_COUNT + (uint32)MORE_MASTER_TABLES * MASTER_POINTERS_PER_TABLE)
#define TABLE_BYTES (MASTER_POINTERS_PER_TABLE * sizeof(void *))

#define SIZE_AT(p) (*(uint16 *)(p))
#define LOCK_AT(p) ((p)[2])
#define FLAGS_AT(p) ((p)[3])
#define HOFFSET_AT(p) (*(uint16 *)((p) + 4))

static void MakeChunk(uint8 *p, uint32 size, uint8 flags) {
  SIZE_AT(p) = (uint16)size;
  LOCK_AT(p) = 0;
  FLAGS_AT(p) = flags;
  HOFFSET_AT(p) = 0;
}

void StorageInit(uint32 start, uint32 end) {
  uint8 *p = (uint8 *)start;
  uint8 *last = (uint8 *)end - 2; /* room for the end mark */
  unsigned i;
  HeapStart = p;
  while ((uint32)(last - p) >= 8) {
    /* With 0x10002 bytes left, a chunk of 0xFFFE would leave 4, so it shrinks to 0xFFF6 and leaves
       12, enough for the next chunk. */
    uint32 size = (uint32)(last - p);
    if (size > CHUNK_MAX_BYTES) size = CHUNK_MAX_BYTES;
    /* never leave a remainder too small to be a chunk */
    if ((uint32)(last - p) - size != 0 && (uint32)(last - p) - size < 8) size -= 8;
    MakeChunk(p, size, CHUNK_FREE);
    p += size;
  }
  /* The loops that walk the chain stop at this zero size. */
  SIZE_AT(p) = 0;
  Store->heapEndMark = p;
  for (i = 0; i < MASTER_POINTER_COUNT; ++i) MasterPointers[i] = 0;
  for (i = 0; i < MORE_MASTER_TABLES; ++i) MoreTables[i] = 0;
}

/* Master pointer `index` counted over the record's table and the further ones, or 0 when
   its table does not exist. Its handle's chunk holds index + 1 as hOffset. */
static void **MasterPointerAt(uint32 index) {
  void **table;
  if (index < MASTER_POINTER_COUNT) return &MasterPointers[index];
  index -= MASTER_POINTER_COUNT;
  if (index >= (uint32)MORE_MASTER_TABLES * MASTER_POINTERS_PER_TABLE) return 0;
  table = MoreTables[index / MASTER_POINTERS_PER_TABLE];
  return table ? &table[index % MASTER_POINTERS_PER_TABLE] : 0;
}

/* Tests the address range and not the contents, so an unused slot counts too. */
int IsMasterPointer(void **handle) {
  unsigned t;
  if (handle >= &MasterPointers[0] && handle < &MasterPointers[MASTER_POINTER_COUNT]) return 1;
  for (t = 0; t < MORE_MASTER_TABLES; ++t)
    if (MoreTables[t] && handle >= MoreTables[t] && handle < MoreTables[t] + MASTER_POINTERS_PER_TABLE)
      return 1;
  return 0;
}

int ChunkInUse(const void *data) {
  uint8 *p;
  for (p = HeapStart; SIZE_AT(p) != 0; p += SIZE_AT(p))
    if (p + CHUNK_HEADER_BYTES == data) return !(FLAGS_AT(p) & CHUNK_FREE);
  return 0;
}

int StorageRestore(uint32 start, uint32 end) {
  uint8 *p = (uint8 *)start;
  unsigned i;
  uint32 index;
  if (HeapStart != p || Store->heapEndMark >= (uint8 *)end || Store->heapEndMark < p) return 0;
  /* The chain is proved first, because the later checks walk it through ChunkInUse and would run
     astray on a wild size. Refusing sizes below 8 also keeps this loop from standing still on a
     zero. */
  while (p != Store->heapEndMark) {
    uint32 size = SIZE_AT(p);
    if (size < 8 || (size & 1) || size > (uint32)(Store->heapEndMark - p)) return 0;
    if (!(FLAGS_AT(p) & CHUNK_FREE) &&
        (FLAGS_AT(p) & CHUNK_SIZE_ADJUST_MASK) > size - CHUNK_HEADER_BYTES)
      return 0;
    p += size;
  }
  if (SIZE_AT(p) != 0) return 0;
  /* The tables come before the slots, since MasterPointerAt reads through them. */
  for (i = 0; i < MORE_MASTER_TABLES; ++i)
    if (MoreTables[i] && (!ChunkInUse(MoreTables[i]) || ChunkDataBytes(MoreTables[i]) != TABLE_BYTES))
      return 0;
  for (index = 0; index < ALL_MASTER_POINTERS; ++index) {
    void **slot = MasterPointerAt(index);
    uint8 *data = slot ? *slot : 0;
    if (!data) continue;
    if (!ChunkInUse(data) || HOFFSET_AT(data - CHUNK_HEADER_BYTES) != index + 1) return 0;
  }
  for (p = HeapStart; SIZE_AT(p) != 0; p += SIZE_AT(p)) LOCK_AT(p) = 0;
  return 1;
}

/* Joins neighbouring free chunks as far as the 16-bit size allows. */
static void Coalesce(void) {
  uint8 *p = HeapStart;
  while (SIZE_AT(p) != 0) {
    uint8 *next = p + SIZE_AT(p);
    if ((FLAGS_AT(p) & CHUNK_FREE) && SIZE_AT(next) != 0 && (FLAGS_AT(next) & CHUNK_FREE) &&
        (uint32)SIZE_AT(p) + SIZE_AT(next) <= CHUNK_MAX_BYTES) {
      /* p stays in place after a join, so a run of free chunks collapses into one: 20, 30 and 40
         bytes become 50, then 90. */
      SIZE_AT(p) = (uint16)(SIZE_AT(p) + SIZE_AT(next));
      continue;
    }
    p = next;
  }
}

void *ChunkNew(uint32 bytes) {
  uint32 need = (bytes + CHUNK_HEADER_BYTES + 1) & ~1UL;
  uint8 *p = HeapStart;
  /* This test must come before need is used, as a huge request wraps need around to a small
     number. */
  if (bytes > CHUNK_MAX_BYTES - CHUNK_HEADER_BYTES) return 0;
  if (need < 8) need = 8; /* the smallest chunk the heap check accepts */
  for (; SIZE_AT(p) != 0; p += SIZE_AT(p)) {
    uint32 size = SIZE_AT(p);
    if (!(FLAGS_AT(p) & CHUNK_FREE) || size < need) continue;
    /* A rest below 8 bytes cannot be a chunk, so it stays in this one and goes into the size
       adjustment. A request for 10 bytes needs 16; a free chunk of 22 is handed out whole with an
       adjustment of 22 - 6 - 10 = 6. The largest case is 8, for 0 bytes in a 14-byte chunk, so the
       value fits the low four bits and leaves CHUNK_FREE clear. */
    if (size - need >= 8) {
      MakeChunk(p + need, size - need, CHUNK_FREE);
      size = need;
    }
    MakeChunk(p, size, (uint8)(size - CHUNK_HEADER_BYTES - bytes));
    return p + CHUNK_HEADER_BYTES;
  }
  return 0;
}

void ChunkFree(void *data) {
  uint8 *p;
  if (!data) return;
  p = (uint8 *)data - CHUNK_HEADER_BYTES;
  /* Rebuilding the header also clears the lock count and hOffset; a lock does not prevent freeing. */
  MakeChunk(p, SIZE_AT(p), CHUNK_FREE);
  Coalesce();
}

/* A free master pointer and its index, taking a further table from the heap when every
   table in use is full; 0 when none can be had. */
static void **FreeMasterPointer(uint32 *index) {
  uint32 i;
  unsigned t;
  void **slot;
  for (i = 0; i < ALL_MASTER_POINTERS; ++i) {
    slot = MasterPointerAt(i);
    if (!slot) break;
    if (!*slot) {
      *index = i;
      return slot;
    }
  }
  /* Tables are added in order, so the first empty place is where the next one belongs. */
  for (t = 0; t < MORE_MASTER_TABLES && MoreTables[t]; ++t) {
  }
  if (t == MORE_MASTER_TABLES) return 0;
  MoreTables[t] = ChunkNew(TABLE_BYTES);
  if (!MoreTables[t]) return 0;
  for (i = 0; i < MASTER_POINTERS_PER_TABLE; ++i) MoreTables[t][i] = 0;
  *index = MASTER_POINTER_COUNT + (uint32)t * MASTER_POINTERS_PER_TABLE;
  /* The fresh table is empty, so its first slot is handed out: for t = 1 that is index 256 + 1024
     = 1280. */
  return MoreTables[t];
}

void **HandleNew(uint32 bytes) {
  uint32 index = 0;
  void **slot = FreeMasterPointer(&index);
  uint8 *data;
  if (!slot) return 0;
  data = ChunkNew(bytes);
  /* The slot has not been written yet, so it stays free when the heap is full. */
  if (!data) return 0;
  *slot = data;
  HOFFSET_AT(data - CHUNK_HEADER_BYTES) = (uint16)(index + 1);
  return slot;
}

void HandleFree(void **handle) {
  if (!handle) return;
  ChunkFree(*handle);
  *handle = 0;
}

uint32 ChunkDataBytes(const void *data) {
  const uint8 *p = (const uint8 *)data - CHUNK_HEADER_BYTES;
  return (uint32)SIZE_AT(p) - CHUNK_HEADER_BYTES - (FLAGS_AT(p) & CHUNK_SIZE_ADJUST_MASK);
}

void ChunkLock(void *data) {
  uint8 *p = (uint8 *)data - CHUNK_HEADER_BYTES;
  /* The count sits in the high four bits and stops at 14 (0xE0); the low four bits are left alone. */
  if ((LOCK_AT(p) & 0xF0) < 0xE0) LOCK_AT(p) = (uint8)(LOCK_AT(p) + 0x10);
}

void ChunkUnlock(void *data) {
  uint8 *p = (uint8 *)data - CHUNK_HEADER_BYTES;
  if ((LOCK_AT(p) & 0xF0) != 0) LOCK_AT(p) = (uint8)(LOCK_AT(p) - 0x10);
}

/* Headers are not counted. A single request for the total can still fail, because the bytes may be
   spread over several chunks. */
uint32 StorageFreeBytes(void) {
  uint32 total = 0;
  uint8 *p;
  for (p = HeapStart; SIZE_AT(p) != 0; p += SIZE_AT(p))
    if (FLAGS_AT(p) & CHUNK_FREE) total += SIZE_AT(p) - CHUNK_HEADER_BYTES;
  return total;
}
