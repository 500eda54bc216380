/* The system calls behind TRAP #15. The dispatcher (in the start-up code) hands over the
   trap word and the caller's arguments as they lie on its stack. */
#include "database.h"
#include "input.h"
#include "palm.h"
#include "screen.h"

/* In the start-up code: copies `bytes` of arguments onto the stack and calls `routine`. */
uint32 CallWithArguments(void *routine, const void *arguments, uint32 bytes);
/* At its fixed place in the ROM. */
void SysAppLaunchRoutine(void) __asm__("SysAppLaunch");

#define SYS_APP_LAUNCH_ARGUMENT_BYTES 22

static uint16 ArgWord(const uint8 *args, int offset) { return *(const uint16 *)(args + offset); }
static uint32 ArgLong(const uint8 *args, int offset) {
  return ((uint32)ArgWord(args, offset) << 16) | ArgWord(args, offset + 2);
}

static Err SoundCommand(const SndCommand *command) {
  /* Without sound hardware the tone command succeeds silently. */
  if (!command) return SND_ERR_BAD_PARAM;
  return command->cmd == SND_CMD_FREQ_DURATION ? ERR_NONE : SND_ERR_BAD_PARAM;
}

/* Characters at a pixel position, rounded to the text cells of the firmware's font. */
static void DrawCharsAt(const char *chars, int16 length, int16 x, int16 y) {
  if (!chars || length <= 0) return;
  DrawChars((x - TEXT_LEFT + CELL_WIDTH / 2) / CELL_WIDTH, (y + CELL_HEIGHT / 2) / CELL_HEIGHT,
            chars, length, 0);
}

uint32 SystemCall(uint32 trap, const uint8 *args) {
  switch (trap) {
    case TRAP_EVT_GET_EVENT: {
      EventRecord *event = (EventRecord *)ArgLong(args, 0);
      if (event) EventGet(event, (int32)ArgLong(args, 4));
      return 0;
    }
    case TRAP_SND_DO_CMD:
      return SoundCommand((const SndCommand *)ArgLong(args, 4));
    case TRAP_DM_FIND_DATABASE:
      return DmFindDatabaseByName((const char *)ArgLong(args, 2));
    case TRAP_DM_DELETE_DATABASE:
      return DmDeleteDatabaseById(ArgLong(args, 2));
    case TRAP_DM_CREATE_DATABASE_FROM_IMAGE:
      return DmCreateDatabaseFromImageAt((const uint8 *)ArgLong(args, 0));
    case TRAP_SYS_APP_LAUNCH:
      return CallWithArguments((void *)SysAppLaunchRoutine, args, SYS_APP_LAUNCH_ARGUMENT_BYTES);
    case TRAP_TIM_GET_TICKS:
      return Ticks;
    case TRAP_WIN_DRAW_CHARS:
      DrawCharsAt((const char *)ArgLong(args, 0), (int16)ArgWord(args, 4),
                  (int16)ArgWord(args, 6), (int16)ArgWord(args, 8));
      return 0;
    default:
      return SYS_ERR_UNKNOWN_TRAP;
  }
}
