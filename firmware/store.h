/* The record that describes the storage heap and its databases. It lives at a fixed
   place in RAM outside the zeroed data, so that installed databases survive a reset and
   a restart from the saved RAM image; at boot it is checked before it is trusted. */
#ifndef STORE_H
#define STORE_H
#include "device.h"

#define STORE_ADDRESS 0x10001100UL
#define STORE_MAGIC 0x54447333UL /* 'TDs3': changes with the layout of the database headers */
/* The record of the previous layout: the same, without the further master pointer tables,
   so a store left by it is taken over with none of them. */
#define STORE_MAGIC_WITHOUT_MORE_TABLES 0x54447332UL /* 'TDs2' */
#define MAX_DATABASES 32
#define MASTER_POINTER_COUNT 256
/* When the master pointers of the record are all in use, further tables of them are taken
   from the storage heap, one chunk each. */
#define MORE_MASTER_TABLES 63
#define MASTER_POINTERS_PER_TABLE 1024

struct DatabaseHeader;

typedef struct {
  uint32 magic;
  uint32 ramBytes;
  uint8 *heapStart;
  uint8 *heapEndMark; /* the zero size word that ends the chunk chain */
  uint16 databaseCount;
  uint16 reserved;
  struct DatabaseHeader *databases[MAX_DATABASES];
  void *masterPointers[MASTER_POINTER_COUNT];
  void **moreMasterPointers[MORE_MASTER_TABLES]; /* chunks of MASTER_POINTERS_PER_TABLE, or 0 */
} StoreRecord;

#define Store ((StoreRecord *)STORE_ADDRESS)

#endif
