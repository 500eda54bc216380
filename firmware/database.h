/* The database manager: resource databases (.prc images) and record databases (.pdb
   images), kept in the storage heap. A database id is the offset of its header chunk from
   the start of RAM; the id of a handle is the offset of its master pointer plus 1. */
#ifndef DATABASE_H
#define DATABASE_H
#include "palm.h"
#include "store.h"

#define DB_NAME_BYTES 32
#define ATTR_RESOURCE_DB 0x0001

/* One resource, or one record of a record database: there `type` holds the record's
   unique ID and `attributes` its attribute byte. A record without data has no handle. */
typedef struct {
  uint32 type;
  uint16 id;
  uint16 attributes;
  uint32 size;
  void **handle; /* at +12: the launch code relies on it */
} ResourceEntry;
#define uniqueID type

typedef struct DatabaseHeader {
  char name[DB_NAME_BYTES];
  uint16 attributes;
  uint16 version;
  uint32 type;
  uint32 creator;
  uint16 resourceCount; /* resources or records */
  uint16 reserved;
  uint32 creationDate; /* seconds since 1904, as the image gave them */
  uint32 modificationDate;
  uint32 backupDate;
  uint32 modificationNumber;
  uint32 uniqueIDSeed;
  void **appInfo; /* handles, or 0 */
  void **sortInfo;
  ResourceEntry resources[1]; /* resourceCount entries */
} DatabaseHeader;

/* Takes over the databases left in RAM by an earlier run when the store record and the
   heap are whole, and otherwise starts with an empty store. Returns 1 when it kept them. */
int DatabaseBoot(uint32 ramBytes);
LocalID DmFindDatabaseByName(const char *name);
Err DmDeleteDatabaseById(LocalID id);
/* `image` is a .prc or .pdb image inside a storage chunk; its length comes from the chunk
   header. */
Err DmCreateDatabaseFromImageAt(const uint8 *image);

/* A new database without entries (DmCreateDatabase). */
Err DatabaseCreateEmpty(const char *name, uint32 type, uint32 creator, int resources);
/* The header of a database with room for one more entry. Making room may move the header,
   and with it change the database's id: *id follows, and so do the open databases and the
   running applications. 0 when there is no such database or no room. */
DatabaseHeader *DatabaseWithRoom(LocalID *id);

/* Database ids in installation order: the count and the id at an index (0 past the end). */
uint16 DatabaseCountOnCard(void);
LocalID DatabaseIdAt(uint16 index);
/* True while a host or an application has the database open. */
int DatabaseIsOpen(LocalID id);
/* True when `handle` is one of the storage heap's master pointers in use. */
int ValidHandle(void **handle);

/* The first database of type 'appl' in installation order, or 0. */
LocalID DatabaseFirstApplication(void);
/* The header of a database, or 0 for an id that names none. */
const DatabaseHeader *DatabaseHeaderOf(LocalID id);
/* Counts every creation and deletion, so that screens notice changes. */
extern volatile uint16 DatabaseGeneration;

/* Application launch: the first code resource of a database, or 0 with LaunchError set. */
const ResourceEntry *LaunchFindCode(LocalID id);
extern uint32 LaunchError;
/* Marks a database as running (it cannot be deleted) and locks its code, until LaunchEnd. */
void LaunchBegin(LocalID id);
void LaunchEnd(void);

#endif
