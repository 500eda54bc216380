/* The data manager's reading calls: the list of databases, their header information and
   sizes, opening and closing, records and resources, and the memory manager's handle
   calls a caller needs to reach their bytes. Meanings and error codes are those of the
   platform's first release. */
#include "database_access.h"

#include "storage.h"

/* Answers read calls by checking the arguments, finding the database header and copying out what
   was asked for. An open reference is the address of a slot in Open that stores only an id, and
   the header is looked up again on each use because headers can move. DatabaseAccessMoved must
   therefore be told of every changed id, or open references would no longer find their database.
   DatabaseAccessInit clears the slots at boot. */
#define MAX_OPEN_DATABASES 8

typedef struct {
  LocalID id; /* 0: the slot is free */
  uint16 mode;
} OpenDatabase;

static OpenDatabase Open[MAX_OPEN_DATABASES];

/* Callers pass 0 for results they do not want, and those are skipped. */
static void Put16(uint16 *p, uint16 value) {
  if (p) *p = value;
}
static void Put32(uint32 *p, uint32 value) {
  if (p) *p = value;
}

/* A handle at offset 0x2000 gets id 0x2001; the odd value tells it from the even id of a header.
   No handle gives 0. */
static LocalID HandleId(void **handle) { return handle ? (uint32)handle - RAM_BASE + 1 : 0; }

/* The reference is compared with the slot addresses and not followed, so a closed or arbitrary one
   simply yields 0. */
static OpenDatabase *OpenOf(DmOpenRef ref) {
  unsigned i;
  for (i = 0; i < MAX_OPEN_DATABASES; ++i)
    if (ref == (DmOpenRef)&Open[i] && Open[i].id) return &Open[i];
  return 0;
}

LocalID OpenDatabaseId(DmOpenRef ref) {
  OpenDatabase *open = OpenOf(ref);
  return open ? open->id : 0;
}

/* The header of an open database that still exists, or 0. */
static const DatabaseHeader *HeaderOfRef(DmOpenRef ref) {
  OpenDatabase *open = OpenOf(ref);
  return open ? DatabaseHeaderOf(open->id) : 0;
}

/* The id must not be 0, because free slots hold 0 and would match. */
int DatabaseIsOpen(LocalID id) {
  unsigned i;
  for (i = 0; i < MAX_OPEN_DATABASES; ++i)
    if (Open[i].id == id) return 1;
  return 0;
}

uint16 DmNumDatabasesCall(uint16 card) { return card == 0 ? DatabaseCountOnCard() : 0; }

LocalID DmGetDatabaseCall(uint16 card, uint16 index) {
  return card == 0 ? DatabaseIdAt(index) : 0;
}

Err DmDatabaseInfoCall(uint16 card, LocalID id, const DatabaseInfoPointers *out) {
  const DatabaseHeader *h = card == 0 ? DatabaseHeaderOf(id) : 0;
  unsigned i;
  if (!h) return DM_ERR_INVALID_PARAM;
  /* Copies the full field whatever the name's length, so the caller's buffer must hold
     DB_NAME_BYTES. */
  if (out->name)
    for (i = 0; i < DB_NAME_BYTES; ++i) out->name[i] = h->name[i];
  Put16(out->attributes, h->attributes);
  Put16(out->version, h->version);
  Put32(out->creationDate, h->creationDate);
  Put32(out->modificationDate, h->modificationDate);
  Put32(out->backupDate, h->backupDate);
  Put32(out->modificationNumber, h->modificationNumber);
  Put32(out->appInfoId, HandleId(h->appInfo));
  Put32(out->sortInfoId, HandleId(h->sortInfo));
  Put32(out->type, h->type);
  Put32(out->creator, h->creator);
  return ERR_NONE;
}

/* Data means the entries plus both information blocks; the total adds the header chunk. Records of
   100 and 50 bytes with a 30-byte application block give 180 bytes of data. */
Err DmDatabaseSizeCall(uint16 card, LocalID id, uint32 *records, uint32 *totalBytes,
                       uint32 *dataBytes) {
  const DatabaseHeader *h = card == 0 ? DatabaseHeaderOf(id) : 0;
  uint32 data = 0;
  unsigned r;
  if (!h) return DM_ERR_INVALID_PARAM;
  /* Uses the sizes stored in the entries, so a record without a handle adds 0 and no handle is
     followed. */
  for (r = 0; r < h->resourceCount; ++r) data += h->resources[r].size;
  if (h->appInfo) data += ChunkDataBytes(*h->appInfo);
  if (h->sortInfo) data += ChunkDataBytes(*h->sortInfo);
  Put32(records, h->resourceCount);
  Put32(totalBytes, data + ChunkDataBytes(h));
  Put32(dataBytes, data);
  return ERR_NONE;
}

/* Each call takes a slot of its own, even for a database that is already open. The result is 0
   when no slot is free. */
DmOpenRef DmOpenDatabaseCall(uint16 card, LocalID id, uint16 mode) {
  unsigned i;
  if (card != 0 || !DatabaseHeaderOf(id)) return 0;
  for (i = 0; i < MAX_OPEN_DATABASES; ++i)
    if (!Open[i].id) {
      Open[i].id = id;
      Open[i].mode = mode;
      return (DmOpenRef)&Open[i];
    }
  return 0;
}

Err DmCloseDatabaseCall(DmOpenRef ref) {
  OpenDatabase *open = OpenOf(ref);
  if (!open) return DM_ERR_INVALID_PARAM;
  /* Clearing the id is what frees the slot and ends the reference. */
  open->id = 0;
  return ERR_NONE;
}

LocalID DmGetAppInfoIdCall(DmOpenRef ref) {
  const DatabaseHeader *h = HeaderOfRef(ref);
  return h ? HandleId(h->appInfo) : 0;
}

uint16 DmNumEntriesCall(DmOpenRef ref) {
  const DatabaseHeader *h = HeaderOfRef(ref);
  return h ? h->resourceCount : 0;
}

/* The entry `index` of an open database of the wanted kind, or 0 with *error set. */
static const ResourceEntry *EntryOf(DmOpenRef ref, uint32 index, int resources, Err *error) {
  const DatabaseHeader *h = HeaderOfRef(ref);
  if (!h) {
    *error = DM_ERR_INVALID_PARAM;
    return 0;
  }
  /* The negations reduce both sides to 0 or 1, so the attribute bit can be compared with any
     nonzero flag. */
  if (!(h->attributes & ATTR_RESOURCE_DB) != !resources) {
    *error = resources ? DM_ERR_NOT_RESOURCE_DB : DM_ERR_NOT_RECORD_DB;
    return 0;
  }
  if (index >= h->resourceCount) {
    *error = DM_ERR_INDEX_OUT_OF_RANGE;
    return 0;
  }
  *error = ERR_NONE;
  /* Points into the header, so it must not be kept across a call that may move or delete the
     database. */
  return &h->resources[index];
}

Err DmRecordInfoCall(DmOpenRef ref, uint16 index, uint16 *attributes, uint32 *uniqueId,
                     LocalID *chunkId) {
  Err error;
  const ResourceEntry *e = EntryOf(ref, index, 0, &error);
  if (!e) return error;
  Put16(attributes, e->attributes);
  Put32(uniqueId, e->uniqueID);
  Put32(chunkId, HandleId(e->handle));
  return ERR_NONE;
}

/* A result of 0 can mean an error or a record without data; DmRecordInfoCall tells them apart. */
void **DmQueryRecordCall(DmOpenRef ref, uint16 index) {
  Err error;
  const ResourceEntry *e = EntryOf(ref, index, 0, &error);
  return e ? e->handle : 0;
}

Err DmResourceInfoCall(DmOpenRef ref, int16 index, uint32 *type, int16 *id, LocalID *chunkId) {
  Err error;
  const ResourceEntry *e = index < 0 ? 0 : EntryOf(ref, (uint32)index, 1, &error);
  /* Must come before the next test: a negative index skips EntryOf, which leaves error unset. */
  if (index < 0) return DM_ERR_INDEX_OUT_OF_RANGE;
  if (!e) return error;
  Put32(type, e->type);
  if (id) *id = (int16)e->id;
  Put32(chunkId, HandleId(e->handle));
  return ERR_NONE;
}

void **DmGetResourceIndexCall(DmOpenRef ref, int16 index) {
  Err error;
  const ResourceEntry *e = index < 0 ? 0 : EntryOf(ref, (uint32)index, 1, &error);
  return e ? e->handle : 0;
}

/* Fetching a resource takes no lock, so there is none to undo and only the handle is checked. */
Err DmReleaseResourceCall(void **handle) {
  return ValidHandle(handle) ? ERR_NONE : DM_ERR_INVALID_PARAM;
}

uint32 MemHandleSizeCall(void **handle) { return ValidHandle(handle) ? ChunkDataBytes(*handle) : 0; }

void *MemHandleLockCall(void **handle) {
  if (!ValidHandle(handle)) return 0;
  /* Keeps the chunk locked until MemHandleUnlockCall, so that the returned address can be used. */
  ChunkLock(*handle);
  return *handle;
}

Err MemHandleUnlockCall(void **handle) {
  if (!ValidHandle(handle)) return MEM_ERR_INVALID_PARAM;
  ChunkUnlock(*handle);
  return ERR_NONE;
}

void *MemLocalIdToGlobalCall(LocalID id, uint16 card) {
  /* Ids are offsets into RAM, so one at or past its end is refused. An even header id passes the
     mask below unchanged and gives the header's address. */
  if (card != 0 || id == 0 || id >= Store->ramBytes) return 0;
  /* A handle's id is its master pointer's offset plus 1: the result is the handle. */
  return (void *)(RAM_BASE + (id & ~1UL));
}

/* Goes through all the slots, because one database may be open several times. */
void DatabaseAccessMoved(LocalID from, LocalID to) {
  unsigned i;
  for (i = 0; i < MAX_OPEN_DATABASES; ++i)
    if (Open[i].id == from) Open[i].id = to;
}

void DatabaseAccessInit(void) {
  unsigned i;
  for (i = 0; i < MAX_OPEN_DATABASES; ++i) Open[i].id = 0;
}
