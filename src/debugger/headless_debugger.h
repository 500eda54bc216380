// The debugger in headless mode.
#pragma once
#include "control/command_line.h"

// Installs the headless hooks: "--debug" opens the console at start-up with the CPU
// stopped, and from then on the console drives the CPU and sees every stop; at the end of
// the console's input the program ends normally. Without "--debug" no console is opened,
// so that unattended runs (installs, benchmarks, scripts) never wait for input. Ctrl-C
// while the console runs the CPU returns to the prompt.
void AttachDebuggerToHeadless();

// With --gdb: binds the server's socket and says on which port it waits (standard error).
// False, after printing why, when it cannot listen. The server itself starts with the
// emulation.
bool ListenForGdb(const CommandLine& cl);
