/* "Faulty": a test application with a planted fault for the monkey tester. It shows its
   name and returns to the launcher on a hardware button other than the first application
   button, like the demo application; the third character typed into it makes it call a
   routine at an address where no memory is (0x20000000), which stops the CPU as a bus
   error. Built with PLANTED_HANG it is "Hangs" instead: the first character typed makes it
   loop for ever without asking the system for anything again. Built with
   PLANTED_FATAL_ALERT it is "Alerts": the second character typed makes it call
   SysFatalAlert, the system call that shows a fatal error and ends the application.
   Position-independent code in one code resource, no global variables. */
#include "palm.h"

#ifdef PLANTED_FATAL_ALERT
#define TYPED_TO_FAULT 2
#else
#define TYPED_TO_FAULT 3
#endif
#define NO_MEMORY 0x20000000UL

#ifdef PLANTED_FATAL_ALERT
static inline __attribute__((always_inline)) void SysFatalAlert(const char *message) {
  __asm__ volatile(
      "move.l %0,-(%%sp)\n\t"
      "trap #15\n\t"
      ".word 0xA0AD\n\t"
      "addq.l #4,%%sp"
      :
      : "r"(message)
      : TRAP_CLOBBERS);
}
#endif

static void DrawLine(int row, const char *text) {
  int length = 0;
  while (text[length]) ++length;
  WinDrawChars(text, (int16)length, 2, (int16)(row * 8));
}

uint32 FaultyMain(uint32 cmd, void *cmdPBP, uint32 launchFlags) {
  EventRecord event;
  int typed = 0;
  (void)cmdPBP;
  (void)launchFlags;
  if (cmd != SYS_APP_LAUNCH_CMD_NORMAL) return 0;
#if defined(PLANTED_HANG)
  DrawLine(1, "Hangs: type a key");
#elif defined(PLANTED_FATAL_ALERT)
  DrawLine(1, "Alerts: type two keys");
#else
  DrawLine(1, "Faulty: type three keys");
#endif
  for (;;) {
    EvtGetEvent(&event, 10);
    if (event.eType != KEY_DOWN_EVENT) continue;
    if (event.modifiers & COMMAND_KEY_MASK) {
      if (event.chr != CHR_HARD1) break;
      continue;
    }
#ifdef PLANTED_HANG
    for (;;) {
      __asm__ volatile("");
    }
#endif
#ifdef PLANTED_FATAL_ALERT
    if (++typed == TYPED_TO_FAULT) SysFatalAlert("Alerts: the planted fatal alert");
#else
    if (++typed == TYPED_TO_FAULT) ((void (*)(void))NO_MEMORY)();
#endif
    DrawLine(2 + typed, "typed");
  }
  return 0;
}
