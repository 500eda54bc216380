/* hello.prc: a resource database in the .prc layout (all values big-endian):
   a 78-byte header, the resource list (type, id, offset), two bytes of padding and the
   resources. The code resource is the linked application.
   The name, creator and code file can be given on the command line (-D), so that the tests'
   applications are wrapped the same way. */
#ifndef DATABASE_NAME
#define DATABASE_NAME "Hello"
#endif
#ifndef CREATOR
#define CREATOR "TDHe"
#endif
#ifndef CODE_FILE
#define CODE_FILE "hello_code.bin"
#endif

	.data
Prc:
Name:	.ascii	DATABASE_NAME
	.fill	32 - (. - Name), 1, 0
	.word	0x0001			/* attributes: resource database */
	.word	1			/* version */
	.long	0xB7A4F2C0		/* created */
	.long	0xB7A4F2C0		/* modified */
	.long	0			/* last backup */
	.long	0			/* modification number */
	.long	0			/* application info */
	.long	0			/* sort info */
	.ascii	"appl"			/* type */
	.ascii	CREATOR			/* creator */
	.long	0			/* unique id seed */
	.long	0			/* next record list */
	.word	(ListEnd - List) / 10	/* resources */
List:
	.ascii	"code"
	.word	1
	.long	Code - Prc
	.ascii	"tAIN"
	.word	1000
	.long	AppName - Prc
ListEnd:
	.word	0
Code:
	.incbin	CODE_FILE
AppName:
	.asciz	DATABASE_NAME
