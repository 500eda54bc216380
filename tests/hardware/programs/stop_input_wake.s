| With the timer off, STOP waits until the host presses the HotSync button; the program
| then clears IRQ1 through ISR and waits again for a button press on port D.
|
| Results: +0 IRQ1 entries, +4 port D entries, +8 PDDATA read by the button handler.
        .include "device.inc"
        reset_header start

start:
        move.b #VECTORS, IVR
        unexpected_levels
        vector VECTORS + 1, irq1_handler
        vector VECTORS + 4, button_handler
        move.w #0x8000, ICR
        move.b #0x01, PDIQEG            | line 0 edge-triggered
        move.b #0x01, PDIRQEN
        clr.l IMR
        move.b #1, RESULTS + 0xF0       | ready: the host may press now
        stop #0x2000
        move.b #2, RESULTS + 0xF0
        stop #0x2000
        illegal

irq1_handler:
        addq.l #1, RESULTS
        move.l #0x00010000, ISR
        rte

button_handler:
        addq.l #1, RESULTS + 4
        moveq #0, %d0
        move.b PDDATA, %d0
        move.l %d0, RESULTS + 8
        move.b #0x01, PDDATA            | acknowledge the latched press
        rte

        unexpected_handlers
