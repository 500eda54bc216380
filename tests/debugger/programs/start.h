/* The start of the debugger's C test programs: reset with interrupts masked, the stack
   at the top of the first 32 KB of RAM, then main, and a halt should main return. */
__asm__(".pushsection .text.start,\"ax\"\n"
        ".globl _start\n"
        "_start:\n"
        "\tmove.w #0x2700,%sr\n"
        "\tlea 0x10008000,%sp\n"
        "\tjsr main\n"
        "1:\tbra.s 1b\n"
        ".popsection\n");
