| Start-up of the benchmark ROM at 0x10C00000: data and stack in RAM, then the workload
| for the number of iterations the host put in the mailbox, then the breakpoint word.
    .section .vectors,"ax"
    .globl _start
    .long   0x10080000          | initial SSP
    .long   _start              | initial PC
_start:
    move.w  #0x2700, %sr
    lea     0x10080000, %sp
    lea     __data_load, %a0    | copy initialised data into RAM
    lea     __data_start, %a1
    lea     __data_end, %a2
1:  cmpa.l  %a2, %a1
    bcc.s   2f
    move.b  (%a0)+, (%a1)+
    bra.s   1b
2:  lea     __bss_end, %a2      | clear bss
3:  cmpa.l  %a2, %a1
    bcc.s   4f
    clr.b   (%a1)+
    bra.s   3b
4:  clr.l   0x10000404
    move.l  #5381, 0x10000408
5:  move.l  0x10000404, %d0
    cmp.l   0x10000400, %d0
    bcc.s   6f
    move.l  %d0, -(%sp)         | seed = iteration number
    jsr     BenchWorkload
    addq.l  #4, %sp
    move.l  0x10000408, %d1     | hash = hash * 33 ^ result
    move.l  %d1, %d2
    lsl.l   #5, %d2
    add.l   %d2, %d1
    eor.l   %d0, %d1
    move.l  %d1, 0x10000408
    addq.l  #1, 0x10000404
    bra.s   5b
6:  .word   0x4AFC              | done: stop on the breakpoint word
    bra.s   6b
    .section .note.GNU-stack,"",@progbits
