/* The benchmark's own 68000 workload: sorting, a sieve, CRC-16, string handling, a linked
 * list and recursive calls. Compiled for the device (-m68000) and for the host, so the
 * benchmark can check the device's result against the host's. No 32-bit multiply or
 * divide (the 68000 has none), no library calls. */
#include "workload.h"

/* Runs several small integer kernels from one seed and folds their results into one 32-bit value.
   BenchWorkload owns the generator state and passes its address through the sorting, string and
   list parts in turn, so changing how many numbers one part draws changes the input of the later
   ones. The static buffers are refilled on each call before they are read, so the result depends
   on the seed alone, but two calls must not overlap. */
#define SORT_N 64
#define SIEVE_N 1024
#define TEXT_N 96
#define NODES 48

static uint16_t sort_buf[SORT_N];
static uint8_t sieve_buf[SIEVE_N];
static char text_a[TEXT_N], text_b[TEXT_N];
struct node {
  struct node* next;
  uint16_t key;
  uint16_t value;
};
static struct node nodes[NODES];

/* An xorshift step. The state must not be zero, because the shifts and XORs would then return zero
   forever. */
static uint32_t next_random(uint32_t* s) {
  uint32_t x = *s;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *s = x;
  return x;
}

static uint32_t sort_part(uint32_t* s) {
  int i, j;
  for (i = 0; i < SORT_N; ++i) sort_buf[i] = (uint16_t)next_random(s);
  for (i = 1; i < SORT_N; ++i) {
    uint16_t v = sort_buf[i];
    /* j must be signed: it reaches -1 when v is smaller than everything before it, and v then goes
       to index 0. */
    for (j = i - 1; j >= 0 && sort_buf[j] > v; --j) sort_buf[j + 1] = sort_buf[j];
    sort_buf[j + 1] = v;
  }
  uint32_t h = 0;
  for (i = 0; i < SORT_N; i += 7) h = (h << 3) + (h >> 29) + sort_buf[i];
  return h;
}

static uint32_t sieve_part(void) {
  int i, j;
  uint32_t count = 0;
  for (i = 0; i < SIEVE_N; ++i) sieve_buf[i] = 1;
  /* Counts the primes below 1024, which gives 172; multiples are reached by adding i, so no
     multiply is needed. */
  for (i = 2; i < SIEVE_N; ++i) {
    if (!sieve_buf[i]) continue;
    ++count;
    for (j = i + i; j < SIEVE_N; j += i) sieve_buf[j] = 0;
  }
  return count;
}

static uint16_t crc16(const uint8_t* p, int n, uint16_t crc) {
  int k;
  while (n-- > 0) {
    crc ^= (uint16_t)(*p++ << 8);
    for (k = 0; k < 8; ++k) crc = (crc & 0x8000) ? (uint16_t)((crc << 1) ^ 0x1021) : (uint16_t)(crc << 1);
  }
  return crc;
}

static int str_len(const char* s) {
  const char* p = s;
  while (*p) ++p;
  return (int)(p - s);
}

static uint32_t string_part(uint32_t* s) {
  int i, n = 0;
  for (i = 0; i < TEXT_N - 1; ++i) text_a[i] = (char)('a' + (next_random(s) & 15));
  text_a[TEXT_N - 1] = 0;
  for (i = 0; text_a[i]; ++i) text_b[i] = (char)(text_a[TEXT_N - 2 - i] - 32);
  text_b[i] = 0;
  for (i = 0; text_b[i]; ++i) n += text_b[i] == 'A' + (i & 15);
  return (uint32_t)(str_len(text_b) + (n << 8)) ^ crc16((const uint8_t*)text_b, TEXT_N - 1, 0xFFFF);
}

static uint32_t list_part(uint32_t* s) {
  struct node* head = 0;
  int i;
  for (i = 0; i < NODES; ++i) {
    struct node* n = &nodes[i];
    /* Following the link instead of the node lets one store insert at the head, in the middle or
       at the end. An equal key goes in front of the older one. */
    struct node** at = &head;
    n->key = (uint16_t)(next_random(s) & 0x3FF);
    n->value = (uint16_t)i;
    while (*at && (*at)->key < n->key) at = &(*at)->next;
    n->next = *at;
    *at = n;
  }
  uint32_t h = 0;
  for (struct node* n = head; n; n = n->next) h = ((h << 5) | (h >> 27)) ^ (uint32_t)(n->key * 3 + n->value);
  return h;
}

static uint32_t fib(uint16_t n) { return n < 2 ? n : fib((uint16_t)(n - 1)) + fib((uint16_t)(n - 2)); }

uint32_t BenchWorkload(uint32_t seed) {
  uint32_t s = seed * 2 + 0x9E3779B9u;
  if (!s) s = 1;
  uint32_t h = sort_part(&s);
  h = (h << 7) ^ (h >> 25) ^ sieve_part();
  h = (h << 7) ^ (h >> 25) ^ string_part(&s);
  h = (h << 7) ^ (h >> 25) ^ list_part(&s);
  /* The recursion depth follows the low two bits of the seed, from fib(12) = 144 to fib(15) = 610,
     so four consecutive seeds cover each depth once. */
  h = (h << 7) ^ (h >> 25) ^ fib((uint16_t)(12 + (seed & 3)));
  return h;
}
