/* Reset vectors, start-up, exception and interrupt entries and the TRAP #15 dispatcher. */
#include "device.h"

	.section .reset,"a"
	.long STACK_TOP			/* initial supervisor stack pointer */
	.long _start			/* initial program counter */

	.text
	.globl _start
_start:
	move.w	#0x2700,%sr
	lea	STACK_TOP,%sp
	/* initialised data from the ROM, then zeroed data */
	lea	_data_load,%a0
	lea	_data_start,%a1
	lea	_data_end,%a2
1:	cmp.l	%a2,%a1
	bcc.s	2f
	move.w	(%a0)+,(%a1)+
	bra.s	1b
2:	lea	_bss_start,%a1
	lea	_bss_end,%a2
3:	cmp.l	%a2,%a1
	bcc.s	4f
	clr.w	(%a1)+
	bra.s	3b
4:	jsr	Boot
5:	stop	#0x2700
	bra.s	5b

/* One entry per exception vector 0..63 that has no handler of its own: pushes the vector
   number and reports the fault. */
	.macro	exception_entry n
ExceptionEntry\n:
	move.w	#\n,-(%sp)
	bra.w	ExceptionCommon
	.endm

	.irp	n,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	exception_entry \n
	.endr
	.irp	n,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63
	exception_entry \n
	.endr

ExceptionCommon:
	move.w	#0x2700,%sr
	moveq	#0,%d0
	move.w	(%sp),%d0		/* vector number; then SR, then the PC */
	move.l	4(%sp),-(%sp)
	move.l	%d0,-(%sp)
	jsr	FatalException
6:	stop	#0x2700
	bra.s	6b

	.section .rodata
	.globl	ExceptionEntries
	.balign	4
ExceptionEntries:
	.irp	n,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	.long	ExceptionEntry\n
	.endr
	.irp	n,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63
	.long	ExceptionEntry\n
	.endr

	.text
/* Interrupt entries: the C handlers may change D0, D1, A0 and A1. */
	.macro	interrupt_entry name, handler
	.globl	\name
\name:
	movem.l	%d0-%d1/%a0-%a1,-(%sp)
	jsr	\handler
	movem.l	(%sp)+,%d0-%d1/%a0-%a1
	rte
	.endm

	interrupt_entry Level1Entry, Level1Interrupt
	interrupt_entry Level4Entry, Level4Interrupt
	interrupt_entry Level5Entry, Level5Interrupt

	.globl	IgnoreInterrupt
IgnoreInterrupt:
	rte

/* TRAP #15: the word after the TRAP names the call. The stacked PC is moved past it, so
   the caller continues after the trap word; the caller's arguments lie above the
   exception frame. D0 returns the result, and A0 too (calls that return a pointer or a
   handle return it in A0); D1, D2 and A1 are kept. */
	.globl	TrapDispatch
TrapDispatch:
	movem.l	%d1-%d2/%a0-%a1,-(%sp)
	move.l	16+2(%sp),%a0		/* stacked PC: the trap word */
	moveq	#0,%d0
	move.w	(%a0)+,%d0
	move.l	%a0,16+2(%sp)
	pea	16+6(%sp)		/* the caller's arguments */
	move.l	%d0,-(%sp)
	jsr	SystemCall
	addq.l	#8,%sp
	movem.l	(%sp)+,%d1-%d2/%a0-%a1
	move.l	%d0,%a0
	rte

/* uint32 CallWithArguments(void *routine, const void *arguments, uint32 bytes): calls a
   routine that takes its arguments in the stack layout of a system call. */
	.globl	CallWithArguments
CallWithArguments:
	link	%a6,#0
	move.l	16(%a6),%d0
	move.l	12(%a6),%a0
	add.l	%d0,%a0
	lsr.l	#1,%d0
	bra.s	8f
7:	move.w	-(%a0),-(%sp)
8:	dbra	%d0,7b
	move.l	8(%a6),%a0
	jsr	(%a0)
	unlk	%a6
	rts

	.section .ident.firmware,"a"
	.asciz	"Tandemo demo firmware"
	.balign	2
