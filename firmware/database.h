/* The database manager: resource databases created from .prc images, kept in the
   storage heap. A database id is the offset of its header chunk from the start of RAM. */
#ifndef DATABASE_H
#define DATABASE_H
#include "palm.h"
#include "store.h"

#define DB_NAME_BYTES 32

typedef struct {
  uint32 type;
  uint16 id;
  uint16 attributes;
  uint32 size;
  void **handle; /* at +12: the launch code relies on it */
} ResourceEntry;

typedef struct DatabaseHeader {
  char name[DB_NAME_BYTES];
  uint16 attributes;
  uint16 version;
  uint32 type;
  uint32 creator;
  uint16 resourceCount;
  uint16 reserved;
  ResourceEntry resources[1]; /* resourceCount entries */
} DatabaseHeader;

/* Takes over the databases left in RAM by an earlier run when the store record and the
   heap are whole, and otherwise starts with an empty store. Returns 1 when it kept them. */
int DatabaseBoot(uint32 ramBytes);
LocalID DmFindDatabaseByName(const char *name);
Err DmDeleteDatabaseById(LocalID id);
/* `image` is a .prc image inside a storage chunk; its length comes from the chunk header. */
Err DmCreateDatabaseFromImageAt(const uint8 *image);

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
