/* The data manager's writing calls: an empty database, new records and resources, writes
   into them and their information, the database's header fields, and the memory
   manager's card information a caller checks free space with. Meanings and error codes
   are those of the platform's first release; a record or resource is one storage chunk,
   so none is larger than a chunk. */
#include "database_access.h"

#include "storage.h"

#define RECORD_ATTR_DELETE 0x80
#define RECORD_ATTR_DIRTY 0x40
#define RECORD_ATTR_BUSY 0x20
#define UNIQUE_ID_MASK 0x00FFFFFFUL
#define ROM_BYTES 0x80000UL
#define CARD_TEXT_BYTES 32

void *memmove(void *to, const void *from, unsigned int n);

static LocalID HandleId(void **handle) { return handle ? (uint32)handle - RAM_BASE + 1 : 0; }

/* The header of an open database of the wanted kind, with room for one more entry. */
static DatabaseHeader *GrowableOf(DmOpenRef ref, int resources) {
  LocalID id = OpenDatabaseId(ref);
  const DatabaseHeader *h = id ? DatabaseHeaderOf(id) : 0;
  if (!h || !(h->attributes & ATTR_RESOURCE_DB) != !resources) return 0;
  return DatabaseWithRoom(&id);
}

Err DmCreateDatabaseCall(uint16 card, const char *name, uint32 creator, uint32 type,
                         int resources) {
  if (card != 0) return DM_ERR_INVALID_PARAM;
  return DatabaseCreateEmpty(name, type, creator, resources);
}

void **DmNewRecordCall(DmOpenRef ref, uint16 *at, uint32 size) {
  DatabaseHeader *h = GrowableOf(ref, 0);
  void **handle;
  uint32 index, i;
  /* Every new record has a chunk; DmDeleteRecord leaves one without. */
  if (!h || size == 0 || size > CHUNK_MAX_BYTES - CHUNK_HEADER_BYTES) return 0;
  handle = HandleNew(size);
  if (!handle) return 0;
  index = at && *at < h->resourceCount ? *at : h->resourceCount;
  for (i = h->resourceCount; i > index; --i) h->resources[i] = h->resources[i - 1];
  h->resources[index].uniqueID = ++h->uniqueIDSeed & UNIQUE_ID_MASK;
  h->resources[index].id = 0;
  h->resources[index].attributes = RECORD_ATTR_DIRTY | RECORD_ATTR_BUSY;
  h->resources[index].size = size;
  h->resources[index].handle = handle;
  ++h->resourceCount;
  ++h->modificationNumber;
  if (at) *at = (uint16)index;
  return handle;
}

void **DmNewResourceCall(DmOpenRef ref, uint32 type, int16 id, uint32 size) {
  DatabaseHeader *h = GrowableOf(ref, 1);
  ResourceEntry *e;
  void **handle;
  if (!h || size > CHUNK_MAX_BYTES - CHUNK_HEADER_BYTES) return 0;
  handle = HandleNew(size);
  if (!handle) return 0;
  e = &h->resources[h->resourceCount++];
  e->type = type;
  e->id = (uint16)id;
  e->attributes = 0;
  e->size = size;
  e->handle = handle;
  ++h->modificationNumber;
  return handle;
}

void **DmNewHandleCall(DmOpenRef ref, uint32 size) {
  if (!OpenDatabaseId(ref) || size > CHUNK_MAX_BYTES - CHUNK_HEADER_BYTES) return 0;
  return HandleNew(size);
}

Err DmWriteCall(void *record, uint32 offset, const void *source, uint32 bytes) {
  if (!record || !source || !ChunkInUse(record)) return DM_ERR_INVALID_PARAM;
  if (offset > ChunkDataBytes(record) || bytes > ChunkDataBytes(record) - offset)
    return DM_ERR_WRITE_OUT_OF_BOUNDS;
  memmove((uint8 *)record + offset, source, bytes);
  return ERR_NONE;
}

/* Record `index` of an open record database, or 0 with *error set. */
static ResourceEntry *RecordOf(DmOpenRef ref, uint16 index, Err *error) {
  LocalID id = OpenDatabaseId(ref);
  DatabaseHeader *h = (DatabaseHeader *)(id ? DatabaseHeaderOf(id) : 0);
  *error = DM_ERR_INVALID_PARAM;
  if (!h) return 0;
  *error = DM_ERR_NOT_RECORD_DB;
  if (h->attributes & ATTR_RESOURCE_DB) return 0;
  *error = DM_ERR_INDEX_OUT_OF_RANGE;
  if (index >= h->resourceCount) return 0;
  *error = ERR_NONE;
  return &h->resources[index];
}

Err DmReleaseRecordCall(DmOpenRef ref, uint16 index, int dirty) {
  Err error;
  ResourceEntry *e = RecordOf(ref, index, &error);
  if (!e) return error;
  e->attributes &= (uint16)~RECORD_ATTR_BUSY;
  if (dirty) e->attributes |= RECORD_ATTR_DIRTY;
  return ERR_NONE;
}

Err DmDeleteRecordCall(DmOpenRef ref, uint16 index) {
  Err error;
  ResourceEntry *e = RecordOf(ref, index, &error);
  if (!e) return error;
  HandleFree(e->handle);
  e->handle = 0;
  e->size = 0;
  e->attributes |= RECORD_ATTR_DELETE | RECORD_ATTR_DIRTY;
  return ERR_NONE;
}

Err DmSetRecordInfoCall(DmOpenRef ref, uint16 index, const uint16 *attributes,
                        const uint32 *uniqueId) {
  Err error;
  ResourceEntry *e = RecordOf(ref, index, &error);
  if (!e) return error;
  /* The busy bit belongs to the data manager alone. */
  if (attributes)
    e->attributes = (uint16)((*attributes & 0xFF & ~RECORD_ATTR_BUSY) |
                             (e->attributes & RECORD_ATTR_BUSY));
  if (uniqueId) e->uniqueID = *uniqueId & UNIQUE_ID_MASK;
  return ERR_NONE;
}

/* The handle a local id names when it is one of the storage heap's handles, else 0. */
static void **HandleOfId(LocalID id) {
  void **handle;
  if (!(id & 1)) return 0;
  handle = MemLocalIdToGlobalCall(id, 0);
  return ValidHandle(handle) ? handle : 0;
}

Err DmSetDatabaseInfoCall(uint16 card, LocalID id, const DatabaseInfoPointers *in) {
  DatabaseHeader *h = (DatabaseHeader *)(card == 0 ? DatabaseHeaderOf(id) : 0);
  unsigned i;
  if (!h) return DM_ERR_INVALID_PARAM;
  if ((in->appInfoId && *in->appInfoId && !HandleOfId(*in->appInfoId)) ||
      (in->sortInfoId && *in->sortInfoId && !HandleOfId(*in->sortInfoId)))
    return DM_ERR_INVALID_PARAM;
  if (in->name) {
    LocalID other = DmFindDatabaseByName(in->name);
    for (i = 0; i < DB_NAME_BYTES && in->name[i]; ++i) {
    }
    if (i == 0 || i == DB_NAME_BYTES) return DM_ERR_INVALID_DATABASE_NAME;
    if (other && other != id) return DM_ERR_ALREADY_EXISTS;
    for (i = 0; i < DB_NAME_BYTES; ++i) h->name[i] = 0;
    for (i = 0; in->name[i]; ++i) h->name[i] = in->name[i];
  }
  /* Whether it holds resources or records stays as it was created. */
  if (in->attributes)
    h->attributes = (uint16)((*in->attributes & ~ATTR_RESOURCE_DB) | (h->attributes & ATTR_RESOURCE_DB));
  if (in->version) h->version = *in->version;
  if (in->creationDate) h->creationDate = *in->creationDate;
  if (in->modificationDate) h->modificationDate = *in->modificationDate;
  if (in->backupDate) h->backupDate = *in->backupDate;
  if (in->modificationNumber) h->modificationNumber = *in->modificationNumber;
  if (in->appInfoId) h->appInfo = HandleOfId(*in->appInfoId);
  if (in->sortInfoId) h->sortInfo = HandleOfId(*in->sortInfoId);
  if (in->type) h->type = *in->type;
  if (in->creator) h->creator = *in->creator;
  ++DatabaseGeneration;
  return ERR_NONE;
}

LocalID MemHandleToLocalIdCall(void **handle) { return ValidHandle(handle) ? HandleId(handle) : 0; }

static void PutText(char *to, const char *text) {
  unsigned i;
  if (!to) return;
  for (i = 0; text[i] && i + 1 < CARD_TEXT_BYTES; ++i) to[i] = text[i];
  to[i] = 0;
}

Err MemCardInfoCall(uint16 card, char *name, char *manufacturer, uint16 *version,
                    uint32 *creationDate, uint32 *romBytes, uint32 *ramBytes, uint32 *freeBytes) {
  if (card != 0) return MEM_ERR_INVALID_PARAM;
  PutText(name, "Tandemo demo card");
  PutText(manufacturer, "Tandemo");
  if (version) *version = 1;
  if (creationDate) *creationDate = 0;
  if (romBytes) *romBytes = ROM_BYTES;
  if (ramBytes) *ramBytes = Store->ramBytes;
  if (freeBytes) *freeBytes = StorageFreeBytes();
  return ERR_NONE;
}
