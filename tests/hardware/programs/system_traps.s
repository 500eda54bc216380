| Palm OS calls made with TRAP #15: the host answers EvtGetEvent when a key waits and
| SndDoCmd command 1; otherwise the call reaches the system's TRAP #15 handler, here a stub
| that counts the calls and steps over the trap word.
|
| Results: +0 calls that reached the stub, +4 D0 after the answered call (set before it),
| +0x20 the event record (14 bytes, prefilled with 0xEE), +0x40 the sound command record.
        .include "device.inc"
        reset_header start

        .equ EVENT, RESULTS + 0x20
        .equ SOUND, RESULTS + 0x40

start:
        vector 47, trap15_stub
        lea EVENT, %a0
        moveq #6, %d0
fill:   move.w #0xEEEE, (%a0)+
        dbra %d0, fill

        | EvtGetEvent(&event, timeout) with one key waiting: answered on the host.
        move.l #0x12345678, %d0
        move.l #100, -(%sp)
        pea EVENT
        trap #15
        .word 0xA11D
        addq.l #8, %sp
        move.l %d0, RESULTS + 4

        | The queue is empty now: the system handles the call.
        move.l #100, -(%sp)
        pea EVENT
        trap #15
        .word 0xA11D
        addq.l #8, %sp

        | SndDoCmd(channel, &command, noWait): command 1 plays 440 Hz for 200 ms.
        move.w #0x0100, SOUND
        move.l #440, SOUND + 2
        move.w #200, SOUND + 6
        clr.w -(%sp)
        pea SOUND
        clr.l -(%sp)
        trap #15
        .word 0xA233
        | Command 2 is the system's.
        move.w #0x0200, SOUND
        trap #15
        .word 0xA233
        lea 10(%sp), %sp
        illegal

trap15_stub:
        addq.l #1, RESULTS
        addq.l #2, 2(%sp)               | step over the trap word
        rte
