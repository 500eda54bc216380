| A tiny system for the installation tests: it counts loop passes and makes one system
| call per pass; its TRAP #15 dispatcher answers the three database routines.
        .text
        .globl _start
_start:
        .long   0x10008000              | reset stack pointer
        .long   boot                    | reset program counter
boot:
        lea     0x10008000, %sp
        move.l  #dispatcher, 0xBC.w     | vector 47: TRAP #15
        move.l  #0x11111111, %d1
        move.l  #0x22222222, %d2
        move.l  #0x33333333, %d3
        move.l  #0x10004444, %a3
        move.l  #0x10005555, %a5
        move.w  #0x2700, %sr            | supervisor, interrupts masked
loop:
        addq.l  #1, 0x10000100          | loop passes
        trap    #15
        .word   0xA11D
        bra.s   loop

dispatcher:
        movem.l %d1-%d3/%a0-%a2, -(%sp)  | 24 bytes
        move.l  24+2(%sp), %a0          | stacked PC: the selector word
        move.w  (%a0)+, %d1
        move.l  %a0, 24+2(%sp)          | skip the selector on return
        lea     24+6(%sp), %a1          | the caller's arguments
        moveq   #0, %d0
        cmp.w   #0xA045, %d1
        beq.s   find
        cmp.w   #0xA042, %d1
        beq.s   delete
        cmp.w   #0xA07F, %d1
        beq.s   create
done:
        move.l  #0x0F0F0F0F, 0x2000.w   | leave marks a real routine could leave
        movem.l (%sp)+, %d1-%d3/%a0-%a2
        move.l  #0x55AA55AA, %d1
        rte

find:   move.l  2(%a1), %a0             | name
        lea     stored, %a2
1:      move.b  (%a0)+, %d1
        cmp.b   (%a2)+, %d1
        bne.s   done
        tst.b   %d1
        bne.s   1b
        move.l  #0x1234, %d0
        move.w  (%a1), 0x10000110        | card number seen
        bra.s   done

delete: move.l  #0x7FFF0207, %d0        | not found (the upper half is left over)
        cmp.l   #0x1234, 2(%a1)
        bne.s   done
        move.l  #0x7FFF0205, %d0        | open
        bra.s   done

create: move.l  (%a1), %a0              | the image
        cmp.b   #'H', (%a0)
        beq.s   hang
        move.w  -6(%a0), 0x10000200     | the block size from the header
        move.l  (%a0), 0x10000204        | the first bytes of the image
        move.l  #0x7FFF0000, %d0
        bra.s   done
hang:   bra.s   hang

stored: .asciz  "Stored"
        .even
