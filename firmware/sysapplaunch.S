/* SysAppLaunch(UInt16 cardNo, LocalID dbID, UInt16 launchFlags, UInt16 cmd, MemPtr cmdPBP,
   UInt32 *resultP): runs the first code resource of a database and returns an error code.
   Debuggers trace launches at fixed places of this routine, so its layout is fixed:
     +0x000  LINK A6 (the routine sits at 0x10C0C2BE in the ROM)
     +0x008  the frame is complete: the parameters lie at A6 + 8
     +0x2FA  D6 holds the start of the code, A2 the code resource's entry (handle at +12)
     +0x3A0  returning: D0 holds the result and A6 still addresses the frame
   The space between them is padding that execution jumps over. */

	.section .text.SysAppLaunch,"ax"
	.globl	SysAppLaunch
SysAppLaunch:
	link	%a6,#0
	movem.l	%d3-%d7/%a2-%a5,-(%sp)	/* 36 bytes below the frame */
	.globl	LaunchEntry, LaunchCode, LaunchReturn
LaunchEntry:
	move.l	10(%a6),-(%sp)		/* dbID */
	jsr	LaunchFindCode
	addq.l	#4,%sp
	tst.l	%d0
	beq.w	LaunchNoCode
	move.l	%d0,%a2
	move.l	12(%a2),%a0		/* the resource's handle */
	move.l	(%a0),%d6		/* its master pointer: the code */
	bra.w	LaunchCode
	.fill	(0x2FA - (. - SysAppLaunch)) / 2, 2, 0x4E71

LaunchCode:
	move.l	10(%a6),-(%sp)
	jsr	LaunchBegin
	addq.l	#4,%sp
	moveq	#0,%d0
	move.w	14(%a6),%d0
	move.l	%d0,-(%sp)		/* launchFlags */
	move.l	18(%a6),-(%sp)		/* cmdPBP */
	moveq	#0,%d0
	move.w	16(%a6),%d0
	move.l	%d0,-(%sp)		/* cmd */
	move.l	%d6,%a0
	jsr	(%a0)			/* UInt32 entry(cmd, cmdPBP, launchFlags) */
	lea	12(%sp),%sp
	move.l	22(%a6),%d1		/* resultP */
	beq.s	1f
	move.l	%d1,%a0
	move.l	%d0,(%a0)
1:	jsr	LaunchEnd
	moveq	#0,%d0
	bra.w	LaunchReturn

LaunchNoCode:
	move.l	LaunchError,%d0
	bra.w	LaunchReturn
	.fill	(0x3A0 - (. - SysAppLaunch)) / 2, 2, 0x4E71

LaunchReturn:
	movem.l	-36(%a6),%d3-%d7/%a2-%a5
	unlk	%a6
	rts
