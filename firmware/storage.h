/* The storage heap: memory chunks with a 6-byte header, reached directly or through
   handles (master pointers). Header, in front of a chunk's data:
     data - 6: size of the chunk including the header (16 bits, even)
     data - 4: lockOwner (lock count in the high four bits)
     data - 3: flags (CHUNK_FREE, and the size adjustment in the low four bits)
     data - 2: hOffset (1 + the index of the chunk's master pointer; 0 without handle) */
#ifndef STORAGE_H
#define STORAGE_H
#include "device.h"
#include "store.h"

#define CHUNK_HEADER_BYTES 6
#define CHUNK_MAX_BYTES 0xFFFEUL
#define CHUNK_FREE 0x80
#define CHUNK_SIZE_ADJUST_MASK 0x0F

/* Lays out an empty heap from `start` to `end` (both even). */
void StorageInit(uint32 start, uint32 end);
/* True when the heap left in RAM is whole: a chain of chunks from `start` that ends
   before `end`, every master pointer naming the data of a used chunk that points back to
   it. Lock counts are cleared (nothing runs after a reset). */
int StorageRestore(uint32 start, uint32 end);
/* True when `data` is the data address of a used chunk. */
int ChunkInUse(const void *data);
/* A chunk of `bytes` data bytes, or 0 when none is free. */
void *ChunkNew(uint32 bytes);
void ChunkFree(void *data);
/* A chunk reached through a new master pointer, or 0. */
void **HandleNew(uint32 bytes);
void HandleFree(void **handle);
/* True when `handle` is the address of a master pointer of one of the tables. */
int IsMasterPointer(void **handle);
/* Data bytes of a chunk (its size less the header and the size adjustment). */
uint32 ChunkDataBytes(const void *data);
void ChunkLock(void *data);
void ChunkUnlock(void *data);
/* Free bytes in the heap (for the home screen). */
uint32 StorageFreeBytes(void);

#endif
