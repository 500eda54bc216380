/* The data manager's reading calls and the memory manager's handle calls, as the system
   call dispatcher runs them. A DmOpenRef names a slot of the open-database table; a handle
   is the address of a master pointer. Every output pointer may be 0 (not wanted). */
#ifndef DATABASE_ACCESS_H
#define DATABASE_ACCESS_H
#include "database.h"

typedef void *DmOpenRef;

typedef struct {
  char *name;
  uint16 *attributes;
  uint16 *version;
  uint32 *creationDate;
  uint32 *modificationDate;
  uint32 *backupDate;
  uint32 *modificationNumber;
  LocalID *appInfoId;
  LocalID *sortInfoId;
  uint32 *type;
  uint32 *creator;
} DatabaseInfoPointers;

/* Closes every database left open (at boot). */
void DatabaseAccessInit(void);
/* The id of the database an open reference names, or 0. */
LocalID OpenDatabaseId(DmOpenRef ref);
/* A database's header moved: the open databases that named it by its old id follow. */
void DatabaseAccessMoved(LocalID from, LocalID to);

uint16 DmNumDatabasesCall(uint16 card);
LocalID DmGetDatabaseCall(uint16 card, uint16 index);
Err DmDatabaseInfoCall(uint16 card, LocalID id, const DatabaseInfoPointers *out);
Err DmDatabaseSizeCall(uint16 card, LocalID id, uint32 *records, uint32 *totalBytes,
                       uint32 *dataBytes);
DmOpenRef DmOpenDatabaseCall(uint16 card, LocalID id, uint16 mode);
Err DmCloseDatabaseCall(DmOpenRef ref);
LocalID DmGetAppInfoIdCall(DmOpenRef ref);
/* DmNumRecords and DmNumResources: the entries of the database. */
uint16 DmNumEntriesCall(DmOpenRef ref);
Err DmRecordInfoCall(DmOpenRef ref, uint16 index, uint16 *attributes, uint32 *uniqueId,
                     LocalID *chunkId);
void **DmQueryRecordCall(DmOpenRef ref, uint16 index);
Err DmResourceInfoCall(DmOpenRef ref, int16 index, uint32 *type, int16 *id, LocalID *chunkId);
void **DmGetResourceIndexCall(DmOpenRef ref, int16 index);
Err DmReleaseResourceCall(void **handle);
uint32 MemHandleSizeCall(void **handle);
void *MemHandleLockCall(void **handle);
Err MemHandleUnlockCall(void **handle);
void *MemLocalIdToGlobalCall(LocalID id, uint16 card);

/* The writing calls (database_write.c). */
Err DmCreateDatabaseCall(uint16 card, const char *name, uint32 creator, uint32 type,
                         int resources);
void **DmNewRecordCall(DmOpenRef ref, uint16 *at, uint32 size);
void **DmNewResourceCall(DmOpenRef ref, uint32 type, int16 id, uint32 size);
void **DmNewHandleCall(DmOpenRef ref, uint32 size);
Err DmWriteCall(void *record, uint32 offset, const void *source, uint32 bytes);
Err DmReleaseRecordCall(DmOpenRef ref, uint16 index, int dirty);
/* Frees the record's data and marks it deleted; its entry stays. */
Err DmDeleteRecordCall(DmOpenRef ref, uint16 index);
Err DmSetRecordInfoCall(DmOpenRef ref, uint16 index, const uint16 *attributes,
                        const uint32 *uniqueId);
/* DmSetDatabaseInfo: the same pointers as DmDatabaseInfo, read instead of written. */
Err DmSetDatabaseInfoCall(uint16 card, LocalID id, const DatabaseInfoPointers *in);
LocalID MemHandleToLocalIdCall(void **handle);
Err MemCardInfoCall(uint16 card, char *name, char *manufacturer, uint16 *version,
                    uint32 *creationDate, uint32 *romBytes, uint32 *ramBytes, uint32 *freeBytes);

#endif
