/* The system-call interface shared by the firmware and the applications it runs: the
   event and sound records, the error codes and the TRAP #15 calls with the stack layout a
   Palm OS caller uses (arguments pushed last first, 16-bit values as words). */
#ifndef PALM_H
#define PALM_H
#include "device.h"

/* A trap word stands in the code right after TRAP #15, and the inline calls below write it as a
   plain .word literal. A number changed here must be changed in its inline call as well, or caller
   and dispatcher no longer agree. */
#define TRAP_MEM_CARD_INFO 0xA004
#define TRAP_MEM_HANDLE_TO_LOCAL_ID 0xA020
#define TRAP_MEM_HANDLE_LOCK 0xA021
#define TRAP_MEM_HANDLE_UNLOCK 0xA022
#define TRAP_MEM_LOCAL_ID_TO_GLOBAL 0xA023
#define TRAP_MEM_HANDLE_SIZE 0xA02D
#define TRAP_DM_CREATE_DATABASE 0xA041
#define TRAP_DM_DELETE_DATABASE 0xA042
#define TRAP_DM_NUM_DATABASES 0xA043
#define TRAP_DM_GET_DATABASE 0xA044
#define TRAP_DM_FIND_DATABASE 0xA045
#define TRAP_DM_DATABASE_INFO 0xA046
#define TRAP_DM_SET_DATABASE_INFO 0xA047
#define TRAP_DM_DATABASE_SIZE 0xA048
#define TRAP_DM_OPEN_DATABASE 0xA049
#define TRAP_DM_CLOSE_DATABASE 0xA04A
#define TRAP_DM_NUM_RECORDS 0xA04F
#define TRAP_DM_RECORD_INFO 0xA050
#define TRAP_DM_SET_RECORD_INFO 0xA051
#define TRAP_DM_NEW_RECORD 0xA055
#define TRAP_DM_DELETE_RECORD 0xA057
#define TRAP_DM_NEW_HANDLE 0xA059
#define TRAP_DM_QUERY_RECORD 0xA05B
#define TRAP_DM_RELEASE_RECORD 0xA05E
#define TRAP_DM_RELEASE_RESOURCE 0xA061
#define TRAP_DM_NUM_RESOURCES 0xA067
#define TRAP_DM_RESOURCE_INFO 0xA068
#define TRAP_DM_NEW_RESOURCE 0xA06C
#define TRAP_DM_GET_RESOURCE_INDEX 0xA06E
#define TRAP_DM_WRITE 0xA076
#define TRAP_DM_GET_APP_INFO_ID 0xA07C
#define TRAP_DM_CREATE_DATABASE_FROM_IMAGE 0xA07F
#define TRAP_SYS_APP_LAUNCH 0xA08E
#define TRAP_TIM_GET_TICKS 0xA0F7
#define TRAP_EVT_GET_EVENT 0xA11D
#define TRAP_WIN_DRAW_CHARS 0xA220
#define TRAP_SND_DO_CMD 0xA233

typedef uint16 Err;
typedef uint32 LocalID;

#define ERR_NONE 0
#define MEM_ERR_NOT_ENOUGH_SPACE 0x0102
#define MEM_ERR_INVALID_PARAM 0x0103
#define DM_ERR_INDEX_OUT_OF_RANGE 0x0202
#define DM_ERR_INVALID_PARAM 0x0203
#define DM_ERR_DATABASE_OPEN 0x0205
#define DM_ERR_CANT_FIND 0x0207
#define DM_ERR_CORRUPT_DATABASE 0x0209
#define DM_ERR_NOT_RECORD_DB 0x020C
#define DM_ERR_NOT_RESOURCE_DB 0x020D
#define DM_ERR_RESOURCE_NOT_FOUND 0x0210
#define DM_ERR_WRITE_OUT_OF_BOUNDS 0x0214
#define DM_ERR_ALREADY_EXISTS 0x0219
#define DM_ERR_INVALID_DATABASE_NAME 0x021A
#define SND_ERR_BAD_PARAM 0x0301
#define SYS_ERR_UNKNOWN_TRAP 0x0501 /* answer of every call the firmware does not have */

/* Events. */
#define NIL_EVENT 0
#define KEY_DOWN_EVENT 4
#define COMMAND_KEY_MASK 0x0008 /* modifiers: the key is a hardware button */
#define CHR_PAGE_UP 0x000B
#define CHR_PAGE_DOWN 0x000C
#define CHR_HARD1 0x0204
#define CHR_HARD2 0x0205
#define CHR_HARD3 0x0206
#define CHR_HARD4 0x0207
#define CHR_HARD_POWER 0x0208

/* Twelve 16-bit fields make 24 bytes without padding. Applications and firmware share this layout
   in memory, so moving a field breaks callers built against the old order. */
typedef struct {
  uint16 eType;
  uint16 penDown;
  int16 screenX;
  int16 screenY;
  uint16 chr; /* key events: character, key code and modifiers */
  uint16 keyCode;
  uint16 modifiers;
  uint16 data[5];
} EventRecord;

#define SND_CMD_FREQ_DURATION 1
/* With the 68000's customary two-byte alignment param1 lies at offset 2 and the record takes 10
   bytes; reserved fills the odd byte after cmd. */
typedef struct {
  uint8 cmd;
  uint8 reserved;
  int32 param1; /* frequency in Hz */
  uint16 param2; /* duration in milliseconds */
  uint16 param3; /* amplitude */
} SndCommand;

#define SYS_APP_LAUNCH_CMD_NORMAL 0
#define CODE_RESOURCE 0x636F6465UL /* 'code' */
#define APPLICATION_TYPE 0x6170706CUL /* 'appl' */

/* A system call clobbers D0 (the result) and nothing else the compiler relies on. */
#define TRAP_CLOBBERS "d0", "d1", "a0", "a1", "memory", "cc"

/* The timeout is pushed first, so event ends up at offset 0 and timeout at offset 4, where
   SystemCall reads them. The operands must be in registers, because a stack-relative operand would
   shift with the first push. The caller removes its 8 bytes afterwards. */
static inline __attribute__((always_inline)) void EvtGetEvent(EventRecord *event, int32 timeout) {
  __asm__ volatile(
      "move.l %1,-(%%sp)\n\t"
      "move.l %0,-(%%sp)\n\t"
      "trap #15\n\t"
      ".word 0xA11D\n\t"
      "addq.l #8,%%sp"
      :
      : "r"(event), "r"(timeout)
      : TRAP_CLOBBERS);
}

/* Pushes 2 + 4 + 4 = 10 bytes, which leaves channel at offset 0, command at 4 and noWait at 8. The
   result is tied to D0, so D0 is an output and cannot also be listed as clobbered; hence the
   separate list instead of TRAP_CLOBBERS. */
static inline __attribute__((always_inline)) Err SndDoCmd(void *channel, SndCommand *command, int noWait) {
  register uint32 result __asm__("d0");
  __asm__ volatile(
      "move.w %3,-(%%sp)\n\t"
      "move.l %2,-(%%sp)\n\t"
      "move.l %1,-(%%sp)\n\t"
      "trap #15\n\t"
      ".word 0xA233\n\t"
      "lea 10(%%sp),%%sp"
      : "=d"(result)
      : "r"(channel), "r"(command), "r"((uint16)noWait)
      : "d1", "a0", "a1", "memory", "cc");
  /* An error code is 16 bits wide, so the upper half of D0 is dropped. */
  return (Err)result;
}

/* Nothing is pushed, so there is no stack to restore. Being volatile, the call is repeated in a
   loop that waits for the tick to change, not merged into one. */
static inline __attribute__((always_inline)) uint32 TimGetTicks(void) {
  register uint32 result __asm__("d0");
  __asm__ volatile("trap #15\n\t.word 0xA0F7" : "=d"(result) : : "d1", "a0", "a1", "memory", "cc");
  return result;
}

/* Three words and a pointer take 10 bytes: chars at offset 0, length at 4, x at 6 and y at 8, as
   SystemCall decodes them. */
static inline __attribute__((always_inline)) void WinDrawChars(const char *chars, int16 length, int16 x, int16 y) {
  __asm__ volatile(
      "move.w %3,-(%%sp)\n\t"
      "move.w %2,-(%%sp)\n\t"
      "move.w %1,-(%%sp)\n\t"
      "move.l %0,-(%%sp)\n\t"
      "trap #15\n\t"
      ".word 0xA220\n\t"
      "lea 10(%%sp),%%sp"
      :
      : "r"(chars), "r"(length), "r"(x), "r"(y)
      : TRAP_CLOBBERS);
}

/* The pushes leave cardNo at offset 0, dbID at 2, launchFlags at 6, cmd at 8, cmdPBP at 10 and
   resultP at 14, 18 bytes in total. */
static inline __attribute__((always_inline)) Err SysAppLaunch(uint16 cardNo, LocalID dbID, uint16 launchFlags, uint16 cmd,
                               void *cmdPBP, uint32 *resultP) {
  register uint32 result __asm__("d0");
  __asm__ volatile(
      "move.l %6,-(%%sp)\n\t"
      "move.l %5,-(%%sp)\n\t"
      "move.w %4,-(%%sp)\n\t"
      "move.w %3,-(%%sp)\n\t"
      "move.l %2,-(%%sp)\n\t"
      "move.w %1,-(%%sp)\n\t"
      "trap #15\n\t"
      ".word 0xA08E\n\t"
      "lea 18(%%sp),%%sp"
      : "=d"(result)
      : "r"(cardNo), "r"(dbID), "r"(launchFlags), "r"(cmd), "r"(cmdPBP), "r"(resultP)
      : "d1", "a0", "a1", "memory", "cc");
  return (Err)result;
}

#endif
