// The debugger in headless mode.
#pragma once

// Installs the headless hooks: "--debug" opens the console at start-up with the CPU
// stopped; whenever the emulation stops by itself the console opens; at the end of the
// console's input the program ends normally. Also loads the ROM symbol map when present.
void AttachDebuggerToHeadless();
