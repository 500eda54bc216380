/* 32-bit multiply and divide for the 68000, which has only 16-bit MULU/MULS and
   32/16-bit DIVU/DIVS. The compiler calls these by name; arguments are on the stack and
   the result returns in D0. Division by zero gives an all-ones quotient. */

	.text
	.globl	__mulsi3
__mulsi3:
	move.w	4(%sp),%d0		/* high(a) * low(b) */
	mulu.w	10(%sp),%d0
	move.w	6(%sp),%d1		/* low(a) * high(b) */
	mulu.w	8(%sp),%d1
	add.w	%d1,%d0
	swap	%d0
	clr.w	%d0
	move.w	6(%sp),%d1		/* + low(a) * low(b) */
	mulu.w	10(%sp),%d1
	add.l	%d1,%d0
	rts

/* D0 = D0 / D1, D1 = D0 % D1 (unsigned); uses D2 and D3. */
UnsignedDivide:
	moveq	#0,%d2
	moveq	#31,%d3
1:	add.l	%d0,%d0
	addx.l	%d2,%d2
	bcs.s	2f			/* the remainder overflowed: certainly >= divisor */
	cmp.l	%d1,%d2
	bcs.s	3f
2:	sub.l	%d1,%d2
	addq.l	#1,%d0
3:	dbra	%d3,1b
	move.l	%d2,%d1
	rts

	.globl	__udivsi3
__udivsi3:
	movem.l	%d2-%d3,-(%sp)
	move.l	12(%sp),%d0
	move.l	16(%sp),%d1
	bsr.s	UnsignedDivide
	movem.l	(%sp)+,%d2-%d3
	rts

	.globl	__umodsi3
__umodsi3:
	movem.l	%d2-%d3,-(%sp)
	move.l	12(%sp),%d0
	move.l	16(%sp),%d1
	bsr.s	UnsignedDivide
	move.l	%d1,%d0
	movem.l	(%sp)+,%d2-%d3
	rts

/* Signed: the quotient is negative when the signs differ, the remainder takes the sign
   of the dividend. D4 holds the two signs; the arguments lie 20 bytes up. */
SignedDivide:
	moveq	#0,%d4
	move.l	20(%sp),%d0
	bpl.s	1f
	neg.l	%d0
	moveq	#3,%d4			/* bit 0: negate quotient, bit 1: negate remainder */
1:	move.l	24(%sp),%d1
	bpl.s	2f
	neg.l	%d1
	eori.w	#1,%d4
2:	bsr.s	UnsignedDivide
	btst	#0,%d4
	beq.s	3f
	neg.l	%d0
3:	btst	#1,%d4
	beq.s	4f
	neg.l	%d1
4:	rts

	.globl	__divsi3
__divsi3:
	movem.l	%d2-%d4,-(%sp)
	bsr.s	SignedDivide
	movem.l	(%sp)+,%d2-%d4
	rts

	.globl	__modsi3
__modsi3:
	movem.l	%d2-%d4,-(%sp)
	bsr.s	SignedDivide
	move.l	%d1,%d0
	movem.l	(%sp)+,%d2-%d4
	rts
