| An interrupt that becomes pending during an instruction is taken after the instruction
| that follows it. The pen is down before the program starts; unmasking it is the
| instruction that makes the interrupt pending.
|
| Results: +0 D1 and +4 D2 as the handler found them.
        .include "device.inc"
        reset_header start

start:
        move.b #VECTORS, IVR
        unexpected_levels
        vector VECTORS + 5, pen_handler
        moveq #0, %d1
        moveq #0, %d2
        move.w #0x2000, %sr             | the mask check this causes finds nothing
        nop
        nop
        move.l #0x00EFFFFF, IMR         | unmask the pen
        moveq #1, %d1
        moveq #2, %d2
        moveq #3, %d3
        illegal

pen_handler:
        move.l %d1, RESULTS
        move.l %d2, RESULTS + 4
        move.l #0x00FFFFFF, IMR
        rte

        unexpected_handlers
