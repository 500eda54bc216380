/* The record that describes the storage heap and its databases. It lives at a fixed
   place in RAM outside the zeroed data, so that installed databases survive a reset and
   a restart from the saved RAM image; at boot it is checked before it is trusted. */
#ifndef STORE_H
#define STORE_H
#include "device.h"

#define STORE_ADDRESS 0x10001100UL
#define STORE_MAGIC 0x54447332UL /* 'TDs2': changes with the layout of the database headers */
#define MAX_DATABASES 32
#define MASTER_POINTER_COUNT 256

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
} StoreRecord;

#define Store ((StoreRecord *)STORE_ADDRESS)

#endif
