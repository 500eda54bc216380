| Timer 1 as another system's clock code programs it: the 32 kHz clock through a prescaler
| of 32, a compare at 10 in restart mode with its interrupt (22, at level 6), and TCN1 read
| as the time between ticks. The handler clears the status as that code does: a read, then
| 0 written.
|
| Results (longs from RESULTS): +0 ticks taken, +4 the highest TCN1 read, +8 the number of
| times TCN1 read differently from the read before.
        .include "device.inc"
        reset_header start

start:
        move.b #VECTORS, IVR
        unexpected_levels
        vector VECTORS + 6, tick_handler
        clr.l %d1
        clr.l %d2
        clr.l %d3

        move.w #31, TPRER1
        move.w #10, TCMP1
        move.w #0x0039, TCTL1           | enable, 32 kHz, interrupt, output mode, restart
        move.l #0xFFBFFFFF, IMR         | unmask timer 1
        move.w #0x2000, %sr             | supervisor, mask 0
wait:   move.w TCN1, %d0
        cmp.w %d0, %d1
        beq.s same
        addq.l #1, %d3
        move.w %d0, %d1
same:   cmp.w %d0, %d2
        bcc.s lower
        move.w %d0, %d2
lower:  cmpi.l #3, RESULTS
        blt.s wait
        move.l %d2, RESULTS + 4
        move.l %d3, RESULTS + 8
        illegal

tick_handler:
        addq.l #1, RESULTS
        andi.w #0, TSTAT1
        rte

        unexpected_handlers
