/* "Hello": the demo application. It shows its name and a counter of system ticks since it
   started, and returns to the launcher when a hardware button other than the first
   application button is pressed (that one restarts the counter).
   Built as position-independent code for one code resource. Every routine has a frame
   (LINK A6) and carries its name after its RTS: a length byte with the top bit set, the
   text and a zero byte, so that debuggers can name it. */
#include "../palm.h"

/* Emits the name of the routine just defined, right after its code. */
#define ROUTINE_NAME(name)                                          \
  __asm__(".pushsection .text\n"                                    \
          "__name_" #name ":\n\t"                                   \
          ".byte 0x80 + (2f - 1f)\n"                                \
          "1:\t.ascii \"" #name "\"\n"                              \
          "2:\t.byte 0\n\t"                                         \
          ".balign 2\n"                                             \
          ".popsection")

/* Routines stay separate functions, so that each name follows its own code. */
#define ROUTINE static __attribute__((noinline, noclone))

#define CELL_WIDTH 6
#define CELL_HEIGHT 8
#define LEFT 2

ROUTINE void DrawLine(int row, const char *text);
ROUTINE void DrawCounter(uint32 count);
ROUTINE int FormatNumber(char *out, uint32 value);
ROUTINE int IsExitKey(const EventRecord *event);

/* The entry point: the first routine of the code resource. */
uint32 HelloMain(uint32 cmd, void *cmdPBP, uint32 launchFlags) {
  EventRecord event;
  uint32 start;
  (void)cmdPBP;
  (void)launchFlags;
  if (cmd != SYS_APP_LAUNCH_CMD_NORMAL) return 0;
  DrawLine(1, "Hello from Tandemo!");
  DrawLine(3, "Press a button to");
  DrawLine(4, "return home.");
  start = TimGetTicks();
  for (;;) {
    DrawCounter(TimGetTicks() - start);
    EvtGetEvent(&event, 10);
    if (event.eType != KEY_DOWN_EVENT) continue;
    if (IsExitKey(&event)) break;
    if (event.chr == CHR_HARD1 && (event.modifiers & COMMAND_KEY_MASK)) start = TimGetTicks();
  }
  return 0;
}
ROUTINE_NAME(HelloMain);

ROUTINE void DrawLine(int row, const char *text) {
  int length = 0;
  while (text[length]) ++length;
  WinDrawChars(text, (int16)length, LEFT, (int16)(row * CELL_HEIGHT));
}
ROUTINE_NAME(DrawLine);

ROUTINE void DrawCounter(uint32 count) {
  static const char label[] = "Counter: ";
  char text[24];
  int n;
  for (n = 0; label[n]; ++n) text[n] = label[n];
  n += FormatNumber(text + n, count);
  while (n < 20) text[n++] = ' ';
  text[n] = 0;
  DrawLine(6, text);
}
ROUTINE_NAME(DrawCounter);

static const uint32 Powers[10] = {1000000000UL, 100000000UL, 10000000UL, 1000000UL, 100000UL,
                                  10000UL,      1000UL,      100UL,      10UL,      1UL};

ROUTINE int FormatNumber(char *out, uint32 value) {
  int n = 0, i;
  for (i = 0; i < 10; ++i) {
    char digit = '0';
    while (value >= Powers[i]) {
      value -= Powers[i];
      ++digit;
    }
    if (digit != '0' || n > 0 || i == 9) out[n++] = digit;
  }
  out[n] = 0;
  return n;
}
ROUTINE_NAME(FormatNumber);

ROUTINE int IsExitKey(const EventRecord *event) {
  if (!(event->modifiers & COMMAND_KEY_MASK)) return 0;
  return event->chr != CHR_HARD1;
}
ROUTINE_NAME(IsExitKey);
