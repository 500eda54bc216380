| A byte sent through the UART in loopback comes back through the receive interrupt.
|
| Results: +0 URX as the interrupt handler read it, +4 IPR after that read, +8 UTX as read
| before sending, +12 interrupts taken.
        .include "device.inc"
        reset_header start

start:
        move.b #VECTORS, IVR
        unexpected_levels
        vector VECTORS + 4, uart_handler
        move.w #0x1000, UMISC
        move.w #0x8008, USTCNT
        move.l #0x00FFFFFB, IMR         | unmask the UART
        move.w #0x2000, %sr
        moveq #0, %d0
        move.w UTX, %d0
        move.l %d0, RESULTS + 8
        move.b #0x5A, UTX + 1
wait:   tst.l RESULTS + 12
        beq.s wait
        illegal

uart_handler:
        moveq #0, %d0
        move.w URX, %d0
        move.l %d0, RESULTS
        move.l IPR, RESULTS + 4
        addq.l #1, RESULTS + 12
        rte

        unexpected_handlers
