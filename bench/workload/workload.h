/* The benchmark workload, built for the device and for the host. */
#ifndef TANDEMO_BENCH_WORKLOAD_H
#define TANDEMO_BENCH_WORKLOAD_H
#ifdef __m68k__
typedef unsigned char uint8_t;
typedef unsigned short uint16_t;
typedef unsigned int uint32_t;
#else
#include <stdint.h>
#endif
#ifdef __cplusplus
extern "C" {
#endif
uint32_t BenchWorkload(uint32_t seed);
#ifdef __cplusplus
}
#endif
/* The mailbox in device RAM: iterations to run (written by the host), iterations done,
 * and the running hash (hash = hash * 33 ^ result, starting at 5381). */
#define BENCH_MAILBOX 0x10000400u
#endif
