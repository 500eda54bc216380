| Three ways to the instruction after a system call's selector word, for the GDB server's
| steps back: a jump there, the return of a call made from inside the call (a callback that
| runs the caller's code again, deeper in the stack), and the return of the call itself.
        .section .reset, "a"
        .long   0x10008000              | reset stack pointer
        .long   boot                    | reset program counter

        .text
        .globl  boot, jump, call, after, dispatcher
boot:
        lea     0x10008000, %sp
        move.l  #dispatcher, 0xBC.w     | vector 47: TRAP #15
        move.w  #0x2700, %sr
        moveq   #0, %d6                 | inside the dispatcher's callback: 1
        moveq   #0, %d7                 | passes
jump:   bra.s   after
call:   trap    #15
        .word   0xA0F7
after:  tst.w   %d6
        bne.s   back                    | the callback ends
        addq.l  #1, %d7
        bra.s   call
back:   rts

| The outer call runs the caller's code again (the same call, nested); the nested call
| returns at once. Both go on after the selector word.
dispatcher:
        tst.w   %d6
        bne.s   done
        addq.w  #1, %d6
        jsr     call
        subq.w  #1, %d6
done:   addq.l  #2, 2(%sp)
        rte
