// The register-keeping entries of the handlers' far paths: the far memory functions and
// JumpFar, called from the handlers through TANDEMO_FAR (cpu_internal.h).
#include "cpu/cpu_internal.h"

#if defined(__x86_64__)
// The entries that keep the caller's registers (see TANDEMO_FAR in cpu_internal.h): each
// saves the general registers a C++ call may change, aligns the stack and calls its
// function. The address comes in %edi, a value to write in %esi; a value read goes back in
// %eax.
#define TANDEMO_KEEPING_ENTRY(entry, function)                                  \
  ".globl " #entry "\n"                                                         \
  ".hidden " #entry "\n"                                                        \
  ".type " #entry ", @function\n"                                               \
  ".p2align 4\n" #entry ":\n"                                                   \
  ".cfi_startproc\n"                                                            \
  "push %rbp\n"                                                                 \
  ".cfi_def_cfa_offset 16\n"                                                    \
  ".cfi_offset %rbp, -16\n"                                                     \
  "mov %rsp, %rbp\n"                                                            \
  ".cfi_def_cfa_register %rbp\n"                                                \
  "push %rcx\n push %rdx\n push %rsi\n push %rdi\n"                             \
  "push %r8\n push %r9\n push %r10\n push %r11\n"                               \
  "and $-16, %rsp\n"                                                            \
  "call " function "\n"                                                         \
  "lea -64(%rbp), %rsp\n"                                                       \
  "pop %r11\n pop %r10\n pop %r9\n pop %r8\n"                                   \
  "pop %rdi\n pop %rsi\n pop %rdx\n pop %rcx\n"                                 \
  "pop %rbp\n"                                                                  \
  ".cfi_def_cfa %rsp, 8\n"                                                      \
  "ret\n"                                                                       \
  ".cfi_endproc\n"                                                              \
  ".size " #entry ", .-" #entry "\n"

asm(".text\n"
    TANDEMO_KEEPING_ENTRY(ReadByteFarKeeping, "ReadByteFar")
    TANDEMO_KEEPING_ENTRY(ReadWordFarKeeping, "ReadWordFar")
    TANDEMO_KEEPING_ENTRY(ReadLongFarKeeping, "ReadLongFar")
    TANDEMO_KEEPING_ENTRY(WriteByteFarKeeping, "WriteByteFar")
    TANDEMO_KEEPING_ENTRY(WriteWordFarKeeping, "WriteWordFar")
    TANDEMO_KEEPING_ENTRY(WriteLongFarKeeping, "WriteLongFar")
    TANDEMO_KEEPING_ENTRY(JumpFarKeeping, "JumpFar"));
#endif
