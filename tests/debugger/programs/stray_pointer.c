/* A device program with a planted fault for the debugger's tests: a table written through an
   index that one pass lets run past its end, so that the store lands on the variable after
   it. The program notices the damage some passes later and stops on an illegal
   instruction. Built with -g; runs from ROM with its variables in RAM. */

#include "start.h"

#define GUARD 0x600DF00Dul
#ifndef STRAY_PASS
#define STRAY_PASS 150000 /* the pass whose index runs past the table */
#endif
#ifndef CHECK_EVERY
#define CHECK_EVERY 16 /* passes between two looks at the victim (a power of two) */
#endif

struct state {
  unsigned short records[4];
  unsigned long guarded; /* the victim: right after the table */
};

struct state state;
volatile unsigned long passes;

/* No bounds check: the fault. */
void __attribute__((noinline)) record(unsigned n, unsigned short value) {
  state.records[n] = value; /* the stray store */
}

unsigned __attribute__((noinline)) next_slot(unsigned long pass) {
  return pass == STRAY_PASS ? 4 : (unsigned)(pass & 3);
}

int main(void) {
  state.guarded = GUARD;
  for (unsigned n = 0; n < 4; ++n) state.records[n] = 0;
  passes = 0;
  for (;;) {
    unsigned long pass = ++passes;
    record(next_slot(pass), (unsigned short)pass);
#ifndef KEEP_GOING
    if (pass % CHECK_EVERY == 0 && state.guarded != GUARD) __asm__ volatile("illegal"); /* damage found */
#endif
  }
}
