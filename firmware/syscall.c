/* The system calls behind TRAP #15. The dispatcher (in the start-up code) hands over the
   trap word and the caller's arguments as they lie on its stack. */
#include "database.h"
#include "database_access.h"
#include "input.h"
#include "palm.h"
#include "screen.h"

/* In the start-up code: copies `bytes` of arguments onto the stack and calls `routine`. */
uint32 CallWithArguments(void *routine, const void *arguments, uint32 bytes);
/* At its fixed place in the ROM. */
void SysAppLaunchRoutine(void) __asm__("SysAppLaunch");

#define SYS_APP_LAUNCH_ARGUMENT_BYTES 22

/* The first parameter is pushed last and so lies at offset 0. Offsets are in bytes and grow by 2
   for a word and by 4 for a long or a pointer. */
static uint16 ArgWord(const uint8 *args, int offset) { return *(const uint16 *)(args + offset); }
/* Built from two word reads, high word first, so an even address is enough: 0x1000 followed by
   0x1100 gives 0x10001100. */
static uint32 ArgLong(const uint8 *args, int offset) {
  return ((uint32)ArgWord(args, offset) << 16) | ArgWord(args, offset + 2);
}

static Err SoundCommand(const SndCommand *command) {
  /* Without sound hardware the tone command succeeds silently. */
  if (!command) return SND_ERR_BAD_PARAM;
  /* Frequency, duration and amplitude are not looked at, so odd values there still succeed. */
  return command->cmd == SND_CMD_FREQ_DURATION ? ERR_NONE : SND_ERR_BAD_PARAM;
}

/* Characters at a pixel position, rounded to the text cells of the firmware's font. */
static void DrawCharsAt(const char *chars, int16 length, int16 x, int16 y) {
  if (!chars || length <= 0) return;
  /* Adding half a cell before dividing picks the nearest cell. For x = 4 the column is (4 - 2 + 3)
     / 6 = 0, for x = 5 it is 6 / 6 = 1; y = 11 gives row 15 / 8 = 1 and y = 12 gives row 2.
     DrawChars then cuts what falls outside the screen. */
  DrawChars((x - TEXT_LEFT + CELL_WIDTH / 2) / CELL_WIDTH, (y + CELL_HEIGHT / 2) / CELL_HEIGHT,
            chars, length, 0);
}

static void *ArgPointer(const uint8 *args, int offset) { return (void *)ArgLong(args, offset); }

/* DmDatabaseInfo and DmSetDatabaseInfo: cardNo, dbID, then eleven pointers. */
static void InfoPointers(const uint8 *args, DatabaseInfoPointers *out) {
  /* cardNo takes bytes 0 and 1 and dbID bytes 2 to 5, so the pointers start at 6 and go up by 4 to
     46, 50 bytes of arguments in total. The offsets follow the caller's parameter order; a null
     pointer is passed on as it is. */
  out->name = ArgPointer(args, 6);
  out->attributes = ArgPointer(args, 10);
  out->version = ArgPointer(args, 14);
  out->creationDate = ArgPointer(args, 18);
  out->modificationDate = ArgPointer(args, 22);
  out->backupDate = ArgPointer(args, 26);
  out->modificationNumber = ArgPointer(args, 30);
  out->appInfoId = ArgPointer(args, 34);
  out->sortInfoId = ArgPointer(args, 38);
  out->type = ArgPointer(args, 42);
  out->creator = ArgPointer(args, 46);
}

static Err DatabaseInfo(const uint8 *args, int set) {
  DatabaseInfoPointers pointers;
  InfoPointers(args, &pointers);
  /* Reading and setting use the same argument list, so one decoder serves both traps and set picks
     the direction. */
  return set ? DmSetDatabaseInfoCall(ArgWord(args, 0), ArgLong(args, 2), &pointers)
             : DmDatabaseInfoCall(ArgWord(args, 0), ArgLong(args, 2), &pointers);
}

/* A Boolean argument takes a word; callers differ in which byte holds the value. */
static int ArgBoolean(const uint8 *args, int offset) { return ArgWord(args, offset) != 0; }

/* The data manager's writing calls; SYS_ERR_UNKNOWN_TRAP for others. */
static uint32 WriteCall(uint32 trap, const uint8 *args) {
  /* The last of the three switches: a trap that reaches the default here was unknown to SystemCall
     and DataCall as well. */
  switch (trap) {
    case TRAP_DM_CREATE_DATABASE:
      return DmCreateDatabaseCall(ArgWord(args, 0), ArgPointer(args, 2), ArgLong(args, 6),
                                  ArgLong(args, 10), ArgBoolean(args, 14));
    case TRAP_DM_SET_DATABASE_INFO:
      return DatabaseInfo(args, 1);
    case TRAP_DM_NEW_RECORD:
      /* Pointers and handles travel back as plain 32-bit numbers, because the dispatcher gets one
         result type for all calls. */
      return (uint32)DmNewRecordCall(ArgPointer(args, 0), ArgPointer(args, 4), ArgLong(args, 8));
    case TRAP_DM_NEW_RESOURCE:
      /* The cast keeps the sign of the resource id: the word 0xFFFF becomes -1, where a wider
         parameter would otherwise receive 65535. */
      return (uint32)DmNewResourceCall(ArgPointer(args, 0), ArgLong(args, 4),
                                       (int16)ArgWord(args, 8), ArgLong(args, 10));
    case TRAP_DM_NEW_HANDLE:
      return (uint32)DmNewHandleCall(ArgPointer(args, 0), ArgLong(args, 4));
    case TRAP_DM_WRITE:
      return DmWriteCall(ArgPointer(args, 0), ArgLong(args, 4), ArgPointer(args, 8),
                         ArgLong(args, 12));
    case TRAP_DM_RELEASE_RECORD:
      return DmReleaseRecordCall(ArgPointer(args, 0), ArgWord(args, 4), ArgBoolean(args, 6));
    case TRAP_DM_DELETE_RECORD:
      return DmDeleteRecordCall(ArgPointer(args, 0), ArgWord(args, 4));
    case TRAP_DM_SET_RECORD_INFO:
      return DmSetRecordInfoCall(ArgPointer(args, 0), ArgWord(args, 4), ArgPointer(args, 6),
                                 ArgPointer(args, 10));
    case TRAP_MEM_HANDLE_TO_LOCAL_ID:
      return MemHandleToLocalIdCall(ArgPointer(args, 0));
    case TRAP_MEM_CARD_INFO:
      /* Seven pointers follow the card number, at offsets 2 to 26 in steps of 4. */
      return MemCardInfoCall(ArgWord(args, 0), ArgPointer(args, 2), ArgPointer(args, 6),
                             ArgPointer(args, 10), ArgPointer(args, 14), ArgPointer(args, 18),
                             ArgPointer(args, 22), ArgPointer(args, 26));
    default:
      return SYS_ERR_UNKNOWN_TRAP;
  }
}

/* The data manager's reading calls and the handle calls; SYS_ERR_UNKNOWN_TRAP for others. */
static uint32 DataCall(uint32 trap, const uint8 *args) {
  switch (trap) {
    case TRAP_DM_NUM_DATABASES:
      return DmNumDatabasesCall(ArgWord(args, 0));
    case TRAP_DM_GET_DATABASE:
      return DmGetDatabaseCall(ArgWord(args, 0), ArgWord(args, 2));
    case TRAP_DM_DATABASE_INFO:
      return DatabaseInfo(args, 0);
    case TRAP_DM_DATABASE_SIZE:
      /* The word and the long in front take 6 bytes, so the three pointers lie at 6, 10 and 14. */
      return DmDatabaseSizeCall(ArgWord(args, 0), ArgLong(args, 2), ArgPointer(args, 6),
                                ArgPointer(args, 10), ArgPointer(args, 14));
    case TRAP_DM_OPEN_DATABASE:
      return (uint32)DmOpenDatabaseCall(ArgWord(args, 0), ArgLong(args, 2), ArgWord(args, 6));
    case TRAP_DM_CLOSE_DATABASE:
      return DmCloseDatabaseCall(ArgPointer(args, 0));
    case TRAP_DM_GET_APP_INFO_ID:
      return DmGetAppInfoIdCall(ArgPointer(args, 0));
    /* Records and resources are both entries of a database, so one function answers both traps. */
    case TRAP_DM_NUM_RECORDS:
    case TRAP_DM_NUM_RESOURCES:
      return DmNumEntriesCall(ArgPointer(args, 0));
    case TRAP_DM_RECORD_INFO:
      return DmRecordInfoCall(ArgPointer(args, 0), ArgWord(args, 4), ArgPointer(args, 6),
                              ArgPointer(args, 10), ArgPointer(args, 14));
    case TRAP_DM_QUERY_RECORD:
      return (uint32)DmQueryRecordCall(ArgPointer(args, 0), ArgWord(args, 4));
    case TRAP_DM_RESOURCE_INFO:
      return DmResourceInfoCall(ArgPointer(args, 0), (int16)ArgWord(args, 4), ArgPointer(args, 6),
                                ArgPointer(args, 10), ArgPointer(args, 14));
    case TRAP_DM_GET_RESOURCE_INDEX:
      return (uint32)DmGetResourceIndexCall(ArgPointer(args, 0), (int16)ArgWord(args, 4));
    case TRAP_DM_RELEASE_RESOURCE:
      return DmReleaseResourceCall(ArgPointer(args, 0));
    case TRAP_MEM_HANDLE_SIZE:
      return MemHandleSizeCall(ArgPointer(args, 0));
    case TRAP_MEM_HANDLE_LOCK:
      return (uint32)MemHandleLockCall(ArgPointer(args, 0));
    case TRAP_MEM_HANDLE_UNLOCK:
      return MemHandleUnlockCall(ArgPointer(args, 0));
    case TRAP_MEM_LOCAL_ID_TO_GLOBAL:
      return (uint32)MemLocalIdToGlobalCall(ArgLong(args, 0), ArgWord(args, 4));
    default:
      /* Unlisted traps go on to WriteCall. A new call may be added to whichever switch suits it,
         but a trap listed in an earlier one never reaches a later one. */
      return WriteCall(trap, args);
  }
}

/* Looks a trap up here, then in DataCall, then in WriteCall. Error codes are widened to 32 bits to
   share the result with ticks, ids and pointers. Nothing tells how many bytes the caller pushed,
   so the offsets used for a trap must match its parameter list exactly; one wrong width shifts
   every argument behind it. */
uint32 SystemCall(uint32 trap, const uint8 *args) {
  switch (trap) {
    case TRAP_EVT_GET_EVENT: {
      EventRecord *event = (EventRecord *)ArgLong(args, 0);
      /* A null event returns at once, without waiting even when a timeout was given. */
      if (event) EventGet(event, (int32)ArgLong(args, 4));
      return 0;
    }
    case TRAP_SND_DO_CMD:
      /* The command pointer follows the channel pointer, hence offset 4; channel and noWait are
         ignored. */
      return SoundCommand((const SndCommand *)ArgLong(args, 4));
    case TRAP_DM_FIND_DATABASE:
      /* The card number in the first word is skipped, so the name starts at offset 2, as does the
         id in the delete call below. */
      return DmFindDatabaseByName((const char *)ArgLong(args, 2));
    case TRAP_DM_DELETE_DATABASE:
      return DmDeleteDatabaseById(ArgLong(args, 2));
    case TRAP_DM_CREATE_DATABASE_FROM_IMAGE:
      return DmCreateDatabaseFromImageAt((const uint8 *)ArgLong(args, 0));
    case TRAP_SYS_APP_LAUNCH:
      /* This call is not decoded here: the routine takes its arguments from the stack in the
         layout the caller used, so the block is copied as it stands. */
      return CallWithArguments((void *)SysAppLaunchRoutine, args, SYS_APP_LAUNCH_ARGUMENT_BYTES);
    case TRAP_TIM_GET_TICKS:
      return Ticks;
    case TRAP_WIN_DRAW_CHARS:
      /* The casts restore the sign, so 0xFFFC stays the coordinate -4, and a negative length is
         caught by DrawCharsAt. */
      DrawCharsAt((const char *)ArgLong(args, 0), (int16)ArgWord(args, 4),
                  (int16)ArgWord(args, 6), (int16)ArgWord(args, 8));
      return 0;
    default:
      return DataCall(trap, args);
  }
}
