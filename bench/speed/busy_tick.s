| The speed benchmark's device program: timer 2 gives the system tick, 100 a second (the
| system clock / 5, a compare every 33,160 counts), and the program counts ticks in a busy
| loop, as a game or an animation waits for the next frame. The tick count is the long at
| TICKS; the program never ends.
        .equ STACK, 0x10008000
        .equ TICKS, 0x10001000
        .equ IVR, 0xFFFFF300
        .equ IMR, 0xFFFFF304
        .equ TCTL2, 0xFFFFF60C
        .equ TPRER2, 0xFFFFF60E
        .equ TCMP2, 0xFFFFF610
        .equ TSTAT2, 0xFFFFF616
        .equ VECTORS, 0x40

        .section .header, "a"
        .long STACK
        .long start
        .text
start:
        move.b #VECTORS, IVR
        move.l #tick, (VECTORS + 4) * 4
        clr.l TICKS
        move.w #4, TPRER2
        move.w #33160, TCMP2
        move.w #0x0013, TCTL2           | enable, system clock, interrupt at compare
        move.l #0x00FFFFFD, IMR         | unmask timer 2
        move.w #0x2000, %sr
        clr.l %d1
wait:   move.l TICKS, %d0               | a busy wait for the next tick
        cmp.l %d0, %d1
        beq.s wait
        move.l %d0, %d1
        bra.s wait

tick:   addq.l #1, TICKS
        move.w TSTAT2, %d0
        clr.w TSTAT2
        rte
