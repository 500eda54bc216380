// The debugger's console when Tandemo was started from a desktop: standard input is then
// not a terminal, so the console is given a terminal window of its own.
#pragma once

// Before the debugger first reads its input: when standard input is not a terminal and a
// terminal program is at hand, opens a terminal window and connects standard input and
// output to it. Does nothing on later calls, nor when standard input is a terminal.
void OpenDebuggerConsoleWindow();
