/* The block operations the compiler may call by name. */
#include "device.h"

typedef unsigned int size_t;

void *memcpy(void *to, const void *from, size_t n) {
  uint8 *d = to;
  const uint8 *s = from;
  while (n--) *d++ = *s++;
  return to;
}

void *memmove(void *to, const void *from, size_t n) {
  uint8 *d = to;
  const uint8 *s = from;
  /* An upward copy suits a lower destination, since a shared byte is read before it is
     overwritten. Otherwise both pointers start past the end and the copy runs downward, for the
     same reason. */
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    d += n;
    s += n;
    while (n--) *--d = *--s;
  }
  return to;
}

void *memset(void *to, int value, size_t n) {
  uint8 *d = to;
  while (n--) *d++ = (uint8)value;
  return to;
}

int memcmp(const void *a, const void *b, size_t n) {
  const uint8 *x = a, *y = b;
  for (; n; --n, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}
