| Five sources pending at once (pen, timer 2, UART, a port D button line and the HotSync
| button on IRQ1) are taken highest level first, each through its own vector, once the
| mask is lowered. IVR is written with low bits set, which the vectors ignore.
|
| Results: +0 number of entries, then from +4 one long per interrupt entry: the level in
| the high word and the low word of ISR as the handler saw it (level 5 and 1 keep ISR's
| high word instead).
        .include "device.inc"
        reset_header start

        .equ LOG, RESULTS + 4

start:
        move.b #VECTORS + 7, IVR
        unexpected_levels
        vector VECTORS + 5, pen_handler
        vector VECTORS + 4, level4_handler
        vector VECTORS + 1, irq1_handler
        lea LOG, %a5

        move.w #0x8000, ICR             | IRQ1 may be cleared through ISR
        move.b #0x08, PDIRQEN           | button line 3, level-triggered
        move.w #0x1000, UMISC           | loop the UART back
        move.w #0x8008, USTCNT          | receiver on, receive interrupt
        move.w #0x0041, UTX
        clr.w TCMP2
        move.w #0x0011, TCTL2           | compares at once
        nop
        clr.w TCTL2
        clr.l IMR                       | everything unmasked
        move.w #0x2000, %sr
        move.w #1000, %d2               | a bounded wait for all five entries
wait:   cmpa.l #LOG + 20, %a5
        dbeq %d2, wait
        move.w #0x2700, %sr
        move.l %a5, %d0
        subi.l #LOG, %d0
        lsr.l #2, %d0
        move.l %d0, RESULTS
        illegal

pen_handler:
        move.w #5, (%a5)+
        move.w ISR, (%a5)+
        ori.l #0x00100000, IMR          | pending while the pen is down: mask it
        rte

level4_handler:
        move.w #4, (%a5)+
        move.w ISR + 2, %d0
        move.w %d0, (%a5)+
        btst #1, %d0
        bne.s timer
        btst #2, %d0
        bne.s uart
        ori.l #0x0000FF00, IMR          | a held level line: mask port D
        rte
timer:  move.w TSTAT2, %d1
        clr.w TSTAT2
        rte
uart:   move.w URX, %d1
        rte

irq1_handler:
        move.w #1, (%a5)+
        move.w ISR, (%a5)+
        move.l #0x00010000, ISR
        rte

        unexpected_handlers
