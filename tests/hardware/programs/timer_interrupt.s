| Timer 2 as Palm OS runs its system tick: compare interrupts through IVR at level 4, the
| status read before it is cleared, a STOP woken by the timer, and a timer 1 status poll.
|
| Results (longs from RESULTS): +0 interrupts taken while running, +4 TSTAT2 as the handler
| read it, +8 IPR after the handler's clear, +12 interrupts taken by the STOP wait,
| +16 instructions counted while waiting for three interrupts, +20 TSTAT1 polls needed.
        .include "device.inc"
        reset_header start

start:
        move.b #VECTORS, IVR
        unexpected_levels
        vector VECTORS + 4, timer_handler
        clr.l %d7

        move.w #200, TCMP2
        move.w #0x0011, TCTL2           | enable, interrupt at compare
        move.l #0x00FFFFFD, IMR         | unmask timer 2
        move.w #0x2000, %sr             | supervisor, mask 0
wait:   addq.l #1, %d7
        cmpi.l #3, RESULTS
        blt.s wait
        move.l %d7, RESULTS + 16

        | Halted, the timer still advances: one compare per idle pass.
        move.w #0x2700, %sr
        move.w #0xFFFF, TCMP2
        clr.l RESULTS + 12
        move.l #stop_handler, (VECTORS + 4) * 4
        stop #0x2000
        move.w #0x2700, %sr
        clr.w TCTL2

        | Timer 1: a status poll ends at its first read.
        clr.l %d1
poll:   addq.l #1, %d1
        move.w TSTAT1, %d0
        btst #0, %d0
        beq.s poll
        move.l %d1, RESULTS + 20
        illegal

timer_handler:
        addq.l #1, RESULTS
        move.w TSTAT2, %d0              | reading it as 1 allows the clear
        move.l %d0, RESULTS + 4
        clr.w TSTAT2
        move.l IPR, RESULTS + 8
        rte

stop_handler:
        addq.l #1, RESULTS + 12
        move.w TSTAT2, %d0
        clr.w TSTAT2
        rte

        unexpected_handlers
