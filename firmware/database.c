/* The database manager: creation from a database image (78-byte header, then a list of
   10-byte resource entries: type, id, offset, or of 8-byte record entries: offset,
   attributes, 3-byte unique ID; the application and sort information blocks and the data
   follow), lookup, deletion and launch support. */
#include "database.h"

#include "database_access.h"
#include "storage.h"

/* Keeps a table of database headers in the store record and builds, finds, moves and frees the
   heap chunks they own. A header chunk carries the entry list, while the data of an entry sits in
   a chunk of its own behind a handle. DatabaseBoot has to run first, because it either accepts the
   table found in RAM or starts an empty one. Ids are computed from header addresses, so when a
   header moves its id must also be replaced in the running list and in the open databases.
   LaunchBegin and LaunchEnd work as a stack, and the ids on it block deletion. */
#define PRC_HEADER_BYTES 78
#define PRC_ENTRY_BYTES 10
#define PDB_ENTRY_BYTES 8
#define PRC_ATTRIBUTES 32
#define PRC_VERSION 34
#define PRC_CREATION_DATE 36
#define PRC_MODIFICATION_DATE 40
#define PRC_BACKUP_DATE 44
#define PRC_MODIFICATION_NUMBER 48
#define PRC_APP_INFO 52
#define PRC_SORT_INFO 56
#define PRC_TYPE 60
#define PRC_CREATOR 64
#define PRC_UNIQUE_ID_SEED 68
#define PRC_COUNT 76

#define MAX_NESTED_LAUNCHES 8
/* Entries a database created empty has room for before its header moves. */
#define EMPTY_DATABASE_ROOM 16

#define Databases (Store->databases)
#define DatabaseCount (Store->databaseCount)
static LocalID Running[MAX_NESTED_LAUNCHES];
/* The count may pass the size of Running, so every index into that array is also checked against
   MAX_NESTED_LAUNCHES. */
static unsigned RunningCount;
volatile uint16 DatabaseGeneration;
uint32 LaunchError;

/* Image fields are read byte by byte: the image may lie at any address. */
static uint16 Read16(const uint8 *p) { return (uint16)((p[0] << 8) | p[1]); }
static uint32 Read32(const uint8 *p) { return ((uint32)Read16(p) << 16) | Read16(p + 2); }

void *memcpy(void *to, const void *from, unsigned int n);

/* Checks a header left in RAM before its pointers are trusted. The order matters: the chunk must
   be in use and hold the fixed part before resourceCount is read, and hold the whole list before
   the entries are. The structure already contains one entry, so three entries need room for two
   more. */
static int ValidDatabase(const DatabaseHeader *h) {
  unsigned r, i;
  uint32 bytes;
  if (!ChunkInUse(h)) return 0;
  bytes = ChunkDataBytes(h);
  if (bytes < sizeof(DatabaseHeader) ||
      bytes < sizeof(DatabaseHeader) + (uint32)(h->resourceCount ? h->resourceCount - 1 : 0) *
                                           sizeof(ResourceEntry))
    return 0;
  for (i = 0; i < DB_NAME_BYTES && h->name[i]; ++i) {
  }
  /* i stops at the terminator: 0 means an empty name, and DB_NAME_BYTES means no terminator, which
     would let later copies run past the field. */
  if (i == 0 || i == DB_NAME_BYTES) return 0;
  for (r = 0; r < h->resourceCount; ++r) {
    void **handle = h->resources[r].handle;
    /* An entry may lack a handle only in a record database and only with size 0. */
    if (!handle && !(h->attributes & ATTR_RESOURCE_DB) && h->resources[r].size == 0) continue;
    /* The handle is validated before it is followed to compare the chunk's size with the size in
       the entry. */
    if (!ValidHandle(handle) || ChunkDataBytes(*handle) != h->resources[r].size) return 0;
  }
  if ((h->appInfo && !ValidHandle(h->appInfo)) || (h->sortInfo && !ValidHandle(h->sortInfo)))
    return 0;
  return 1;
}

/* The address is tested first, so that an arbitrary value is not read as a pointer. */
int ValidHandle(void **handle) { return IsMasterPointer(handle) && *handle; }

static int Restore(uint32 ramBytes) {
  unsigned i;
  /* A store with the older mark is upgraded in place. The added table slots are cleared before the
     new mark is written, so a reset in between just repeats the step. */
  if (Store->magic == STORE_MAGIC_WITHOUT_MORE_TABLES && Store->ramBytes == ramBytes) {
    for (i = 0; i < MORE_MASTER_TABLES; ++i) Store->moreMasterPointers[i] = 0;
    Store->magic = STORE_MAGIC;
  }
  if (Store->magic != STORE_MAGIC || Store->ramBytes != ramBytes) return 0;
  /* The heap comes first, because ValidDatabase asks it about chunks and handles. */
  if (!StorageRestore(STORAGE_BASE, RAM_BASE + ramBytes)) return 0;
  /* Checked before the loop, which could otherwise read past the table. */
  if (DatabaseCount > MAX_DATABASES) return 0;
  for (i = 0; i < DatabaseCount; ++i)
    if (!ValidDatabase(Databases[i])) return 0;
  return 1;
}

int DatabaseBoot(uint32 ramBytes) {
  int kept = Restore(ramBytes);
  if (!kept) {
    /* The mark is cleared first and written last, so a reset halfway through leaves a store that
       the next boot does not accept. */
    Store->magic = 0;
    StorageInit(STORAGE_BASE, RAM_BASE + ramBytes);
    DatabaseCount = 0;
    Store->ramBytes = ramBytes;
    Store->magic = STORE_MAGIC;
  }
  /* Running and open databases do not outlive a restart, even when the stored databases do. */
  RunningCount = 0;
  DatabaseAccessInit();
  ++DatabaseGeneration;
  return kept;
}

static LocalID IdOf(const DatabaseHeader *h) { return (uint32)h - RAM_BASE; }

static int IndexOfId(LocalID id) {
  unsigned i;
  if (id == 0) return -1;
  for (i = 0; i < DatabaseCount; ++i)
    if (IdOf(Databases[i]) == id) return (int)i;
  return -1;
}

/* Compares a stored name with a caller's text of at most DB_NAME_BYTES characters. */
static int SameName(const char *stored, const char *name) {
  unsigned i;
  for (i = 0; i < DB_NAME_BYTES; ++i) {
    if (stored[i] != name[i]) return 0;
    if (stored[i] == 0) return 1;
  }
  /* All the characters matched without a terminator, which counts as equal. */
  return 1;
}

LocalID DmFindDatabaseByName(const char *name) {
  unsigned i;
  if (!name) return 0;
  for (i = 0; i < DatabaseCount; ++i)
    if (SameName(Databases[i]->name, name)) return IdOf(Databases[i]);
  return 0;
}

const DatabaseHeader *DatabaseHeaderOf(LocalID id) {
  int i = IndexOfId(id);
  return i < 0 ? 0 : Databases[i];
}

LocalID DatabaseFirstApplication(void) {
  unsigned i;
  for (i = 0; i < DatabaseCount; ++i)
    if (Databases[i]->type == APPLICATION_TYPE) return IdOf(Databases[i]);
  return 0;
}

uint16 DatabaseCountOnCard(void) { return DatabaseCount; }

LocalID DatabaseIdAt(uint16 index) { return index < DatabaseCount ? IdOf(Databases[index]) : 0; }

/* Data goes before the header, since the handles are read from it. This also undoes a partly built
   database: resourceCount covers just the entries filled so far. */
static void FreeDatabase(DatabaseHeader *h) {
  unsigned r;
  for (r = 0; r < h->resourceCount; ++r) HandleFree(h->resources[r].handle);
  HandleFree(h->appInfo);
  HandleFree(h->sortInfo);
  ChunkFree(h);
}

/* Refuses while the database is running or open, before anything is freed, so a failed call
   changes nothing. */
Err DmDeleteDatabaseById(LocalID id) {
  int index = IndexOfId(id);
  unsigned i;
  if (index < 0) return DM_ERR_CANT_FIND;
  for (i = 0; i < RunningCount && i < MAX_NESTED_LAUNCHES; ++i)
    if (Running[i] == id) return DM_ERR_DATABASE_OPEN;
  if (DatabaseIsOpen(id)) return DM_ERR_DATABASE_OPEN;
  FreeDatabase(Databases[index]);
  /* Closes the gap and keeps installation order: deleting index 1 of 4 moves 2 to 1 and 3 to 2. */
  for (i = (unsigned)index; i + 1 < DatabaseCount; ++i) Databases[i] = Databases[i + 1];
  --DatabaseCount;
  ++DatabaseGeneration;
  return ERR_NONE;
}

/* The image's length from the chunk header in front of it. */
static uint32 ImageLength(const uint8 *image) {
  const uint8 *header = image - CHUNK_HEADER_BYTES;
  uint32 size = Read16(header);
  uint32 adjust = header[3] & CHUNK_SIZE_ADJUST_MASK;
  /* The stored size includes the header and the adjustment. A smaller value would make the
     unsigned subtraction below wrap to a huge length. */
  if (size < CHUNK_HEADER_BYTES + adjust) return 0;
  return size - CHUNK_HEADER_BYTES - adjust;
}

/* A copy of image bytes [from, to) in a new handle; *error is set when none is free. */
static void **CopyToHandle(const uint8 *image, uint32 from, uint32 to, Err *error) {
  /* The caller must have checked that from <= to, or the size would wrap. */
  uint32 size = to - from;
  void **handle = HandleNew(size);
  uint8 *p;
  if (!handle) {
    *error = MEM_ERR_NOT_ENOUGH_SPACE;
    return 0;
  }
  for (p = *handle; from < to; ++from) *p++ = image[from];
  return handle;
}

/* The whole image is checked before the first allocation, so a rejected image leaves the heap
   untouched. After that, running out of space is the one failure handled, and FreeDatabase undoes
   the partial work. */
Err DmCreateDatabaseFromImageAt(const uint8 *image) {
  uint32 length, count, listEnd, r, entryBytes, offsetField, appInfo, sortInfo, firstData;
  DatabaseHeader *h;
  unsigned i;
  char name[DB_NAME_BYTES];
  int terminated = 0, resources;
  Err error = ERR_NONE;

  if (!image) return DM_ERR_INVALID_PARAM;
  length = ImageLength(image);
  if (length < PRC_HEADER_BYTES) return DM_ERR_CORRUPT_DATABASE;
  resources = Read16(image + PRC_ATTRIBUTES) & ATTR_RESOURCE_DB;
  entryBytes = resources ? PRC_ENTRY_BYTES : PDB_ENTRY_BYTES;
  /* A resource entry has its data offset after the 4-byte type and 2-byte id; a record entry
     starts with it. */
  offsetField = resources ? 6 : 0;
  count = Read16(image + PRC_COUNT);
  /* Three resources end the list at 78 + 3 * 10 = 108. A 16-bit count cannot overflow this sum. */
  listEnd = PRC_HEADER_BYTES + count * entryBytes;
  if (listEnd > length) return DM_ERR_CORRUPT_DATABASE;
  /* Without entries the information blocks may reach to the end of the image. */
  firstData = count ? Read32(image + PRC_HEADER_BYTES + offsetField) : length;
  for (r = 0; r < count; ++r) {
    const uint8 *entry = image + PRC_HEADER_BYTES + r * entryBytes;
    uint32 offset = Read32(entry + offsetField);
    /* Entries store no length, so each one ends where the next begins and the last at the image's
       end: offsets 200 and 260 in a 300-byte image give 60 and 40 bytes. */
    uint32 end = r + 1 < count ? Read32(entry + entryBytes + offsetField) : length;
    /* This forces offsets to rise or stay equal, so end - offset cannot wrap; equal offsets give
       an entry of size 0. */
    if (offset < listEnd || offset > end || end > length) return DM_ERR_CORRUPT_DATABASE;
    if (end - offset > CHUNK_MAX_BYTES - CHUNK_HEADER_BYTES) return MEM_ERR_NOT_ENOUGH_SPACE;
  }
  /* The information blocks lie between the list and the first entry's data, in order. */
  appInfo = Read32(image + PRC_APP_INFO);
  sortInfo = Read32(image + PRC_SORT_INFO);
  if (sortInfo && (sortInfo < listEnd || sortInfo > firstData)) return DM_ERR_CORRUPT_DATABASE;
  /* The application block ends at the sort block, or at the first data without one. With blocks at
     120 and 180 and data at 200, they take 60 and 20 bytes. */
  if (appInfo && (appInfo < listEnd || appInfo > (sortInfo ? sortInfo : firstData)))
    return DM_ERR_CORRUPT_DATABASE;
  if ((appInfo && (sortInfo ? sortInfo : firstData) - appInfo > CHUNK_MAX_BYTES - CHUNK_HEADER_BYTES) ||
      (sortInfo && firstData - sortInfo > CHUNK_MAX_BYTES - CHUNK_HEADER_BYTES))
    return MEM_ERR_NOT_ENOUGH_SPACE;
  for (i = 0; i < DB_NAME_BYTES; ++i) {
    name[i] = (char)image[i];
    if (name[i] == 0) {
      terminated = 1;
      break;
    }
  }
  if (!terminated || name[0] == 0) return DM_ERR_INVALID_DATABASE_NAME;
  if (DmFindDatabaseByName(name)) return DM_ERR_ALREADY_EXISTS;
  if (DatabaseCount == MAX_DATABASES) return MEM_ERR_NOT_ENOUGH_SPACE;

  /* The structure includes one entry, so count - 1 more are added; a count of 0 is handled apart
     because the subtraction would wrap. */
  h = ChunkNew(sizeof(DatabaseHeader) + (count ? count - 1 : 0) * sizeof(ResourceEntry));
  if (!h) return MEM_ERR_NOT_ENOUGH_SPACE;
  /* The local name is filled only up to its terminator, so the field is zeroed first.
     DmDatabaseInfoCall copies out the full field. */
  for (i = 0; i < DB_NAME_BYTES; ++i) h->name[i] = 0;
  for (i = 0; name[i]; ++i) h->name[i] = name[i];
  h->attributes = Read16(image + PRC_ATTRIBUTES);
  h->version = Read16(image + PRC_VERSION);
  h->type = Read32(image + PRC_TYPE);
  h->creator = Read32(image + PRC_CREATOR);
  h->creationDate = Read32(image + PRC_CREATION_DATE);
  h->modificationDate = Read32(image + PRC_MODIFICATION_DATE);
  h->backupDate = Read32(image + PRC_BACKUP_DATE);
  h->modificationNumber = Read32(image + PRC_MODIFICATION_NUMBER);
  h->uniqueIDSeed = Read32(image + PRC_UNIQUE_ID_SEED);
  /* The count and both handles start at 0 so that FreeDatabase can work on the header at any point
     from here on. */
  h->resourceCount = 0;
  h->reserved = 0;
  h->appInfo = 0;
  h->sortInfo = 0;
  if (appInfo) h->appInfo = CopyToHandle(image, appInfo, sortInfo ? sortInfo : firstData, &error);
  if (sortInfo && !error) h->sortInfo = CopyToHandle(image, sortInfo, firstData, &error);
  for (r = 0; r < count && !error; ++r) {
    const uint8 *entry = image + PRC_HEADER_BYTES + r * entryBytes;
    uint32 offset = Read32(entry + offsetField);
    uint32 end = r + 1 < count ? Read32(entry + entryBytes + offsetField) : length;
    ResourceEntry *e = &h->resources[r];
    if (resources) {
      e->type = Read32(entry);
      e->id = Read16(entry + 4);
      e->attributes = 0;
    } else {
      /* The attribute byte shares this long with the 3-byte ID and is masked off: bytes 40 00 12
         34 give attribute 0x40 and ID 0x001234. */
      e->uniqueID = Read32(entry + 4) & 0x00FFFFFFUL;
      e->id = 0;
      e->attributes = entry[4];
    }
    e->size = end - offset;
    /* An empty resource still gets a handle, because ValidDatabase accepts a missing one only in
       record databases. */
    e->handle = 0;
    /* A record without data (a deleted one) keeps its entry but takes no chunk. */
    if (e->size || resources) e->handle = CopyToHandle(image, offset, end, &error);
    h->resourceCount = (uint16)(r + 1);
  }
  if (error) {
    FreeDatabase(h);
    return error;
  }
  /* The header enters the table only when complete, so lookups do not see a partly built database. */
  Databases[DatabaseCount++] = h;
  ++DatabaseGeneration;
  return ERR_NONE;
}

/* The entries a header chunk has room for. */
static uint32 EntryCapacity(const DatabaseHeader *h) {
  /* The final 1 is the entry inside the structure itself. Spare bytes too few for an entry are
     rounded away. */
  return (ChunkDataBytes(h) - sizeof(DatabaseHeader)) / sizeof(ResourceEntry) + 1;
}

Err DatabaseCreateEmpty(const char *name, uint32 type, uint32 creator, int resources) {
  DatabaseHeader *h;
  unsigned i;
  if (!name) return DM_ERR_INVALID_DATABASE_NAME;
  for (i = 0; i < DB_NAME_BYTES && name[i]; ++i) {
  }
  /* A name has 1 to 31 characters, which leaves a byte for the terminator. */
  if (i == 0 || i == DB_NAME_BYTES) return DM_ERR_INVALID_DATABASE_NAME;
  if (DmFindDatabaseByName(name)) return DM_ERR_ALREADY_EXISTS;
  if (DatabaseCount == MAX_DATABASES) return MEM_ERR_NOT_ENOUGH_SPACE;
  h = ChunkNew(sizeof(DatabaseHeader) + (EMPTY_DATABASE_ROOM - 1) * sizeof(ResourceEntry));
  if (!h) return MEM_ERR_NOT_ENOUGH_SPACE;
  for (i = 0; i < DB_NAME_BYTES; ++i) h->name[i] = 0;
  for (i = 0; name[i]; ++i) h->name[i] = name[i];
  h->attributes = resources ? ATTR_RESOURCE_DB : 0;
  h->version = 0;
  h->type = type;
  h->creator = creator;
  h->resourceCount = 0;
  h->reserved = 0;
  h->creationDate = h->modificationDate = h->backupDate = 0;
  h->modificationNumber = 0;
  h->uniqueIDSeed = 0;
  h->appInfo = h->sortInfo = 0;
  Databases[DatabaseCount++] = h;
  ++DatabaseGeneration;
  return ERR_NONE;
}

/* The entry count is left as it is: the caller fills the new entry and raises it. Header pointers
   obtained earlier must be dropped, since the old chunk may be freed here. */
DatabaseHeader *DatabaseWithRoom(LocalID *id) {
  int index = IndexOfId(*id);
  DatabaseHeader *h, *moved;
  uint32 capacity, bytes, i;
  if (index < 0) return 0;
  h = Databases[index];
  capacity = EntryCapacity(h);
  if (h->resourceCount < capacity) return h;
  if (h->resourceCount == 0xFFFF) return 0;
  /* Twice the room, as far as one chunk reaches. */
  capacity *= 2;
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  bytes = sizeof(DatabaseHeader) + (capacity - 1) * sizeof(ResourceEntry);
  /* When doubling does not fit in a chunk, ask for just one entry more: resourceCount entries on
     top of the one in the structure. */
  if (bytes > CHUNK_MAX_BYTES - CHUNK_HEADER_BYTES)
    bytes = sizeof(DatabaseHeader) + h->resourceCount * sizeof(ResourceEntry);
  if (bytes > CHUNK_MAX_BYTES - CHUNK_HEADER_BYTES) return 0;
  moved = ChunkNew(bytes);
  if (!moved) return 0;
  /* A full list has at least one entry, so the subtraction cannot wrap. The copied handles stay
     valid because the data chunks do not move. */
  memcpy(moved, h, sizeof(DatabaseHeader) + (h->resourceCount - 1) * sizeof(ResourceEntry));
  /* The table, the running list and the open databases switch to the new header before the old
     chunk is freed. *id keeps its old value until then, because the searches compare against it. */
  Databases[index] = moved;
  for (i = 0; i < RunningCount && i < MAX_NESTED_LAUNCHES; ++i)
    if (Running[i] == *id) Running[i] = IdOf(moved);
  DatabaseAccessMoved(*id, IdOf(moved));
  ChunkFree(h);
  *id = IdOf(moved);
  return moved;
}

/* Wants a non-empty code resource with id 1. The result points into the header, so it is stale
   once the header moves or is freed. LaunchError is written only on failure. */
const ResourceEntry *LaunchFindCode(LocalID id) {
  const DatabaseHeader *h = DatabaseHeaderOf(id);
  unsigned r;
  if (!h) {
    LaunchError = DM_ERR_CANT_FIND;
    return 0;
  }
  if (!(h->attributes & ATTR_RESOURCE_DB)) {
    LaunchError = DM_ERR_NOT_RESOURCE_DB;
    return 0;
  }
  for (r = 0; r < h->resourceCount; ++r)
    if (h->resources[r].type == CODE_RESOURCE && h->resources[r].id == 1 &&
        h->resources[r].size > 0)
      return &h->resources[r];
  LaunchError = DM_ERR_RESOURCE_NOT_FOUND;
  return 0;
}

void LaunchBegin(LocalID id) {
  const ResourceEntry *code = LaunchFindCode(id);
  if (RunningCount < MAX_NESTED_LAUNCHES) Running[RunningCount] = id;
  ++RunningCount;
  if (code) ChunkLock(*code->handle);
}

void LaunchEnd(void) {
  const ResourceEntry *code;
  /* An unmatched call does nothing, so the count cannot wrap below 0. */
  if (RunningCount == 0) return;
  --RunningCount;
  if (RunningCount < MAX_NESTED_LAUNCHES) {
    /* The code is looked up again by id instead of through a saved pointer, because
       DatabaseWithRoom may have moved the header and updated the id during the run. */
    code = LaunchFindCode(Running[RunningCount]);
    if (code) ChunkUnlock(*code->handle);
  }
}
