/* A device program for the recorded history's serial tests: it polls the UART's receiver and
   keeps every byte that arrives in RAM, with their count and a checksum that also takes in
   the number of polls made before each byte, so that a byte that arrives one instruction
   earlier or later leaves another checksum. Built with -g; runs from ROM with its variables
   in RAM. */

#include "start.h"

#define USTCNT (*(volatile unsigned short *)0xFFFFF900)
#define URX (*(volatile unsigned short *)0xFFFFF904)
#define URX_STATUS (*(volatile unsigned char *)0xFFFFF904) /* read without taking the byte */
#define UART_ENABLE 0x8000
#define TX_ENABLE 0x2000
#define EIGHT_BITS 0x0100
#define DATA_READY 0x20 /* in the status byte */

unsigned char received[256];
volatile unsigned long count;
volatile unsigned long checksum;
volatile unsigned long polls;

void __attribute__((noinline)) take(unsigned char byte) {
  received[count & 255] = byte;
  checksum = (checksum << 5) - checksum + byte + polls;
  ++count;
}

int main(void) {
  count = 0;
  checksum = 0;
  polls = 0;
  USTCNT = UART_ENABLE | TX_ENABLE | EIGHT_BITS;
  for (;;) {
    ++polls;
    if (URX_STATUS & DATA_READY) take((unsigned char)URX);
  }
}
